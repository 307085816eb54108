// The window projections of the picking commands. The handheld's
// rasterizer keeps its matrices in fixed point and offers no read-back, so
// neither projection succeeds: both answer 0 and leave their outputs
// unchanged.
#pragma once

int ProjectToWindow(float x, float y, float z, float& windowX, float& windowY, float& depth);
int UnprojectFromWindow(float windowX, float windowY, float depth, float& x, float& y, float& z);
