/*
 * Implements the column-major matrix helpers and ModelTransformStack. Setting and queueing only
 * record parts of the current level and clear its composed flag; Compose later multiplies them
 * onto that level's result in a fixed order. Push composes the level before copying its result
 * into the next one, so a child starts from its parent's full matrix, which RestartLevel also
 * copies back in.
 */
#include "transform_stack.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

void SetIdentityMatrix(float m[16]) { std::memcpy(m, kIdentity, sizeof(kIdentity)); }

void MultiplyMatrices(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      // Entry (row, col) dots row `row` of a, whose elements lie 4 apart in column-major storage,
      // with column col of b, which is four consecutive floats.
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      r[col * 4 + row] = sum;
    }
  // Building in r first lets out be a or b, as Compose and MultiplyByAxes pass result twice.
  std::memcpy(out, r, sizeof(r));
}

void RotationMatrix(float out[16], float angleDegrees, float x, float y, float z) {
  SetIdentityMatrix(out);
  // A caller's NaN or infinity would spread through every later product of
  // the level: such a rotation is skipped like a zero axis.
  if (!AllFinite({angleDegrees, x, y, z})) return;
  const float length = std::sqrt(x * x + y * y + z * z);
  // Axes 0.0001 long or shorter keep the identity, so the normalising division below never uses a
  // tiny length.
  if (!(length > 0.0001f)) return;
  const float radians = angleDegrees * 0.017453292f;
  const float co = std::cos(radians);
  const float si = std::sin(radians);
  // About a coordinate axis the matrix is written directly: the same matrix
  // without the rounding of the general form (exact 1s and 0s).
  const int nonZero = (x != 0) + (y != 0) + (z != 0);
  if (nonZero == 1) {
    // Only the sign of the one nonzero component counts, not its size: axis (0, -3, 0) by 30
    // degrees gives the matrix of (0, 1, 0) by -30, since only sin changes sign.
    const float sign = (x + y + z) < 0 ? -1.0f : 1.0f;
    const float s = sign * si;
    if (x != 0) {
      out[5] = co, out[6] = s, out[9] = -s, out[10] = co;
    } else if (y != 0) {
      out[0] = co, out[2] = -s, out[8] = s, out[10] = co;
    } else {
      out[0] = co, out[1] = s, out[4] = -s, out[5] = co;
    }
    return;
  }
  x /= length;
  y /= length;
  z /= length;
  const float ic = 1.0f - co;
  // Column-major: out[col * 4 + row].
  out[0] = x * x * ic + co;
  out[1] = y * x * ic + z * si;
  out[2] = x * z * ic - y * si;
  out[4] = x * y * ic - z * si;
  out[5] = y * y * ic + co;
  out[6] = y * z * ic + x * si;
  out[8] = x * z * ic + y * si;
  out[9] = y * z * ic - x * si;
  out[10] = z * z * ic + co;
}

void TransformPoint(const float m[16], const float in[3], float out[3]) {
  float r[3];
  // Each output row dots row `row` of m with (x, y, z, 1); m[12 + row] supplies the translation,
  // and the fourth row of m is never read.
  for (int row = 0; row < 3; ++row) r[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row];
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

void RigidInverseTransformPoint(const float m[16], const float in[3], float out[3]) {
  const float p[3] = {in[0] - m[12], in[1] - m[13], in[2] - m[14]};
  float r[3];
  // Each output dots a column of m with p, which applies the transpose of the upper 3 x 3.
  for (int col = 0; col < 3; ++col) r[col] = m[col * 4] * p[0] + m[col * 4 + 1] * p[1] + m[col * 4 + 2] * p[2];
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

namespace {

// result := result x M, M the identity with v on its diagonal (first = 0)
// or in its translation column (first = 12).
void MultiplyByAxes(float result[16], int first, const float v[3]) {
  float m[16];
  SetIdentityMatrix(m);
  const int step = first == 0 ? 5 : 1;
  for (int i = 0; i < 3; ++i) m[first + i * step] = v[i];
  // Right-multiplying makes this matrix act on a vertex before every factor already in result.
  MultiplyMatrices(result, result, m);
}

}  // namespace

void ModelTransformStack::Reset() {
  currentLevel = 0;
  TransformLevel& level = levels[0];
  level.matrixCount = 0;
  level.rotationCount = 0;
  level.scale[0] = level.scale[1] = level.scale[2] = 1;
  level.translation[0] = level.translation[1] = level.translation[2] = 0;
  SetIdentityMatrix(level.result);
  level.composed = 1;
}

void ModelTransformStack::RestartLevel() {
  TransformLevel& level = levels[currentLevel];
  if (currentLevel > 0)
    std::memcpy(level.result, levels[currentLevel - 1].result, sizeof(level.result));
  else
    SetIdentityMatrix(level.result);
  // Clearing composed makes the next Compose reapply translation and scale to the parent's copy;
  // otherwise the level would keep showing only the parent's matrix.
  level.composed = 0;
  level.matrixCount = 0;
  level.rotationCount = 0;
}

void ModelTransformStack::SetPosition(float x, float y, float z) {
  RestartLevel();
  const float v[3] = {x, y, z};
  std::memcpy(levels[currentLevel].translation, v, sizeof(v));
}

void ModelTransformStack::SetScale(float x, float y, float z) {
  RestartLevel();
  const float v[3] = {x, y, z};
  std::memcpy(levels[currentLevel].scale, v, sizeof(v));
}

void ModelTransformStack::QueueRotation(float angleDegrees, float x, float y, float z) {
  TransformLevel& level = levels[currentLevel];
  level.composed = 0;
  if (level.rotationCount >= TransformLevel::kQueueSize) return;
  level.rotations[level.rotationCount++] = {angleDegrees, x, y, z};
}

void ModelTransformStack::QueueMatrix(const float m[16]) {
  TransformLevel& level = levels[currentLevel];
  level.composed = 0;
  if (level.matrixCount >= TransformLevel::kQueueSize) return;
  std::memcpy(level.matrices[level.matrixCount++], m, sizeof(float) * 16);
}

void ModelTransformStack::Push() {
  Compose();
  // At level 15 Push only composes and stays there, so a following Pop returns to level 14.
  if (currentLevel >= kLevelCount - 1) return;
  const TransformLevel& parent = levels[currentLevel];
  ++currentLevel;
  TransformLevel& level = levels[currentLevel];
  level.matrixCount = 0;
  level.rotationCount = 0;
  level.scale[0] = level.scale[1] = level.scale[2] = 1;
  level.translation[0] = level.translation[1] = level.translation[2] = 0;
  level.composed = 1;
  // The new level's parts are neutral and it is marked composed, so ComposedMatrix returns the
  // parent's matrix until something is set or queued.
  std::memcpy(level.result, parent.result, sizeof(level.result));
}

void ModelTransformStack::Pop() {
  if (currentLevel > 0)
    --currentLevel;
  else
    Reset();
}

void ModelTransformStack::Compose() {
  TransformLevel& level = levels[currentLevel];
  if (level.composed) return;
  // The counts are clamped again because levels and Current() are public, so a count can be
  // changed directly.
  const int matrixCount = level.matrixCount < TransformLevel::kQueueSize ? level.matrixCount : TransformLevel::kQueueSize;
  for (int i = 0; i < matrixCount; ++i) MultiplyMatrices(level.result, level.result, level.matrices[i]);
  const float* t = level.translation;
  if (t[0] != 0 || t[1] != 0 || t[2] != 0) MultiplyByAxes(level.result, 12, t);
  const int rotationCount =
      level.rotationCount < TransformLevel::kQueueSize ? level.rotationCount : TransformLevel::kQueueSize;
  // Walking the queue backwards puts R0 rightmost, so the first queued rotation acts on the vertex
  // right after the scale.
  for (int i = rotationCount - 1; i >= 0; --i) {
    const TransformRotation& r = level.rotations[i];
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (!(length > 0.0001f)) continue;
    float rotation[16];
    RotationMatrix(rotation, r.angle, r.x, r.y, r.z);
    MultiplyMatrices(level.result, level.result, rotation);
  }
  const float* s = level.scale;
  if (s[0] != 1 || s[1] != 1 || s[2] != 1) MultiplyByAxes(level.result, 0, s);
  level.composed = 1;
}
