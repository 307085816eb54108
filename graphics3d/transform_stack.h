// The model transform stack: 16 nested levels, each a position, a scale, a
// queue of rotations and a queue of free 4 x 4 matrices, composed on demand
// into one matrix on top of the parent level's.
//
// Matrices are 16 floats in column-major order; in A x B the matrix B acts on
// a vertex first. All arithmetic is single precision. A vertex ends up as
// parent x M0 x ... x M(n-1) x T x R(k-1) x ... x R0 x S x v.
//
// Applying the result to a renderer (GPU or software modelview) is the
// renderer's business; this is the arithmetic only. Plain portable C++.
#pragma once

#include <cstdint>

// ---- 4 x 4 matrix helpers (column-major) ----
void SetIdentityMatrix(float m[16]);
// out := a x b; out may be a or b.
void MultiplyMatrices(float out[16], const float a[16], const float b[16]);
// The rotation about the axis (x, y, z) by angle degrees; the identity when
// the axis is 0.0001 long or less or any input is not finite.
void RotationMatrix(float out[16], float angleDegrees, float x, float y, float z);
// m x (x, y, z, 1), the w component dropped.
void TransformPoint(const float m[16], const float in[3], float out[3]);
// The rigid inverse of m applied to p: the transposed upper 3 x 3 of m
// applied to (p - translation column). Undoes rotation and translation only.
void RigidInverseTransformPoint(const float m[16], const float in[3], float out[3]);

struct TransformRotation {
  float angle;  // degrees
  float x, y, z;
};

struct TransformLevel {
  static constexpr int kQueueSize = 16;
  int32_t matrixCount = 0;
  int32_t rotationCount = 0;
  TransformRotation rotations[kQueueSize] = {};
  float scale[3] = {1, 1, 1};
  float translation[3] = {0, 0, 0};
  float matrices[kQueueSize][16] = {};
  float result[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t composed = 1;
};

class ModelTransformStack {
 public:
  static constexpr int kLevelCount = 16;

  ModelTransformStack() { Reset(); }

  // Level 0 with the identity, nothing queued; currentLevel 0.
  void Reset();
  // Restarts the current level from its parent's result (the identity at
  // level 0), empties both queues and leaves translation and scale as they
  // are; SetPosition and SetScale restart and then set their part.
  void RestartLevel();
  void SetPosition(float x, float y, float z);
  void SetScale(float x, float y, float z);
  // Queues a rotation (a 17th on a level is ignored).
  void QueueRotation(float angleDegrees, float x, float y, float z);
  // Queues a matrix (a 17th on a level is ignored).
  void QueueMatrix(const float m[16]);
  // Composes the current level and opens the next (no further effect at
  // level 15).
  void Push();
  // Back to the previous level; at level 0 resets level 0.
  void Pop();
  // Composes the current level once (nothing when already composed).
  void Compose();
  // The current level's composed matrix.
  const float* ComposedMatrix() {
    Compose();
    return levels[currentLevel].result;
  }

  TransformLevel& Current() { return levels[currentLevel]; }
  const TransformLevel& Current() const { return levels[currentLevel]; }

  TransformLevel levels[kLevelCount];
  int32_t currentLevel = 0;
};
