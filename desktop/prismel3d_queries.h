// The window projections of the picking commands: a point in object
// coordinates to window coordinates (x from the left, y from the bottom as
// OpenGL counts, depth 0..1) and back, with the viewport and matrices
// current in OpenGL, so the two are inverses of each other for any viewport.
// The commands turn y to count from the top. 1 on success; 0 leaves the
// outputs unchanged.
#pragma once

int ProjectToWindow(float x, float y, float z, float& windowX, float& windowY, float& depth);
int UnprojectFromWindow(float windowX, float windowY, float depth, float& x, float& y, float& z);
