// The window projections of the picking commands, which read the viewport
// and matrices that the camera and transforms left in OpenGL. (The object
// collision queries are shared with the handheld, in
// graphics3d/commands/prismel3d_shared.cpp.)
#include "prismel3d_queries.h"

#include <GL/gl.h>

#include "prismel3d.h"

namespace {

// Multiplies projection by modelview into pm, which takes object coordinates straight to clip
// coordinates. The viewport comes back as x, y, width and height.
void ReadViewState(GLint viewport[4], float pm[16]) {
  float projection[16], modelview[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  MultiplyMatrices(pm, projection, modelview);
}

// Treats m as column-major, as OpenGL stores matrices: row r of column c is m[4 * c + r]. The
// matrix multiplies the column vector in.
void Apply(const float m[16], const float in[4], float out[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

// The inverse by cofactors; false when the determinant is exactly 0.
bool Invert(const float m[16], float out[16]) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The determinant reuses the four cofactors already in inv, and dividing that adjugate by it
  // gives the inverse. Only an exact zero is rejected; a nearly singular matrix passes and yields
  // very large entries.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0) return false;
  for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
  return true;
}

}  // namespace

int ProjectToWindow(float x, float y, float z, float& windowX, float& windowY, float& depth) {
  GLint v[4];
  float pm[16];
  ReadViewState(v, pm);
  const float in[4] = {x, y, z, 1};
  float c[4];
  Apply(pm, in, c);
  // A clip w of 0 means the point lies in the eye's plane and has no window position. The outputs
  // are then left untouched.
  if (c[3] == 0) return 0;
  const float nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
  // Maps the normalized range -1..1 across the viewport. With a viewport of 0, 0, 640, 480 and nx
  // = 0.5: 0 + 1.5 * 640 * 0.5 = 480.
  windowX = static_cast<float>(v[0]) + (nx + 1) * static_cast<float>(v[2]) * 0.5f;
  windowY = static_cast<float>(v[1]) + (ny + 1) * static_cast<float>(v[3]) * 0.5f;
  // Normalized depth -1 maps to 0 and +1 maps to 1.
  depth = (nz + 1) * 0.5f;
  return 1;
}

int UnprojectFromWindow(float windowX, float windowY, float depth, float& x, float& y, float& z) {
  GLint v[4];
  float pm[16], inverse[16];
  ReadViewState(v, pm);
  // A singular matrix falls back to the identity, so the result is then the normalized coordinates
  // themselves rather than a failure.
  if (!Invert(pm, inverse)) SetIdentityMatrix(inverse);
  // A zero-width or zero-height viewport would divide by zero in the mapping below.
  if (v[2] == 0 || v[3] == 0) return 0;
  // Reverses ProjectToWindow's mapping. In a 640-wide viewport at 0, window x 480 gives 2 * 480 /
  // 640 - 1 = 0.5.
  const float in[4] = {2 * (windowX - static_cast<float>(v[0])) / static_cast<float>(v[2]) - 1,
                       2 * (windowY - static_cast<float>(v[1])) / static_cast<float>(v[3]) - 1, 2 * depth - 1, 1};
  float o[4];
  Apply(inverse, in, o);
  // Dividing by w undoes the perspective division. A zero w leaves the outputs unchanged.
  if (o[3] == 0) return 0;
  x = o[0] / o[3];
  y = o[1] / o[3];
  z = o[2] / o[3];
  return 1;
}
