/*
 * These tests check ModelTransformStack, which folds a position, a scale, queued rotations and
 * queued matrices into one 4x4 matrix, nests that work in levels through Push and Pop, and has
 * fixed limits on queue length and depth. The file-local helpers run points through the composed
 * matrix with TransformPoint and compare the results within 1e-5. The last test checks that
 * RigidInverseTransformPoint sends a transformed point back to where it started.
 */
#include "transform_stack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void Apply(const float m[16], float x, float y, float z, float out[3]) {
  const float in[3] = {x, y, z};
  TransformPoint(m, in, out);
}

void ExpectPoint(const float p[3], float x, float y, float z, const char* what) {
  EXPECT_NEAR(p[0], x, 1e-5f) << what;
  EXPECT_NEAR(p[1], y, 1e-5f) << what;
  EXPECT_NEAR(p[2], z, 1e-5f) << what;
}

// Indices 0, 5, 10 and 15 are the diagonal of the 16 floats. The comparison is exact, so identity
// results must be exactly 1 and 0, not just close.
bool IsIdentity(const float m[16]) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
  return true;
}

TEST(ModelTransformStack, NothingQueuedComposesToTheIdentity) {
  ModelTransformStack stack;
  stack.SetPosition(0, 0, 0);
  stack.SetScale(1, 1, 1);
  EXPECT_TRUE(IsIdentity(stack.ComposedMatrix()));
  EXPECT_EQ(stack.currentLevel, 0);
}

// Each case turns the point (1, 0, 0). The axis length never changes the result, and a zero, tiny
// or non-finite axis or a NaN angle leaves the point where it was.
TEST(ModelTransformStack, RotationsAboutAxes) {
  struct Case {
    float angle, x, y, z;
    float expected[3];  // where (1, 0, 0) goes
    const char* what;
  } cases[] = {
      {90, 0, 1, 0, {0, 0, -1}, "y axis"},
      {90, 0, 2, 0, {0, 0, -1}, "a longer y axis turns the same"},
      {90, 0, -1, 0, {0, 0, 1}, "the negative axis turns the other way"},
      {90, 0, 0, 1, {0, 1, 0}, "z axis"},
      {90, 0, 0, 0, {1, 0, 0}, "no axis"},
      {90, 0, 0.00005f, 0, {1, 0, 0}, "an axis of 0.0001 or less"},
      {NAN, 0, 1, 0, {1, 0, 0}, "an angle that is not a number"},
      {90, INFINITY, 1, 0, {1, 0, 0}, "an axis that is not finite"},
      {120, 1, 1, 1, {0, 1, 0}, "the diagonal"},
  };
  for (const Case& c : cases) {
    ModelTransformStack stack;
    stack.QueueRotation(c.angle, c.x, c.y, c.z);
    float p[3];
    Apply(stack.ComposedMatrix(), 1, 0, 0, p);
    ExpectPoint(p, c.expected[0], c.expected[1], c.expected[2], c.what);
    // Degenerate inputs must still give a fully finite matrix, not just a right answer at this one
    // point.
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(stack.ComposedMatrix()[i])) << c.what;
  }
}

TEST(ModelTransformStack, OrderScaleThenRotationsInQueueOrderThenTranslationThenMatrices) {
  ModelTransformStack stack;
  stack.SetPosition(10, 0, 0);
  stack.Current().scale[0] = 2;  // scale (2, 1, 1) acts first
  stack.QueueRotation(90, 0, 0, 1);  // first queued: x -> y
  stack.QueueRotation(90, 1, 0, 0);  // then y -> z
  const float moveUp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 100, 0, 1};
  stack.QueueMatrix(moveUp);
  float p[3];
  // Traced: scale gives (2,0,0), the z turn gives (0,2,0), the x turn gives (0,0,2), the position
  // gives (10,0,2), and element 13 of moveUp adds 100 to y.
  Apply(stack.ComposedMatrix(), 1, 0, 0, p);
  ExpectPoint(p, 10, 100, 2, "scaled, turned twice, moved, then the matrix");
}

TEST(ModelTransformStack, QueuesHoldSixteenAndRecomposingAddsTheQueueAgain) {
  ModelTransformStack stack;
  // The first sixteen rotations are zero degrees, so only the ignored seventeenth would break the
  // identity.
  for (int i = 0; i < 17; ++i) stack.QueueRotation(i == 16 ? 90.0f : 0.0f, 0, 0, 1);
  EXPECT_EQ(stack.Current().rotationCount, 16);
  EXPECT_TRUE(IsIdentity(stack.ComposedMatrix()));  // the 17th (90 degrees) was ignored

  stack.SetPosition(1, 0, 0);
  float p[3];
  Apply(stack.ComposedMatrix(), 0, 0, 0, p);
  ExpectPoint(p, 1, 0, 0, "once");
  // Composed once: a second read does not translate again.
  Apply(stack.ComposedMatrix(), 0, 0, 0, p);
  ExpectPoint(p, 1, 0, 0, "read twice");
  // Queuing after a composition applies translation and queue on top.
  stack.QueueRotation(0, 0, 0, 1);
  Apply(stack.ComposedMatrix(), 0, 0, 0, p);
  // The position is applied again on top of the first result: 1 + 1 = 2.
  ExpectPoint(p, 2, 0, 0, "composed again");
}

TEST(ModelTransformStack, PushAndPopNestLevels) {
  ModelTransformStack stack;
  stack.SetPosition(5, 0, 0);
  stack.Push();
  EXPECT_EQ(stack.currentLevel, 1);
  stack.SetPosition(0, 3, 0);  // restarts from the parent's result
  float p[3];
  Apply(stack.ComposedMatrix(), 0, 0, 0, p);
  ExpectPoint(p, 5, 3, 0, "child placed relative to its parent");
  stack.Pop();
  Apply(stack.ComposedMatrix(), 0, 0, 0, p);
  ExpectPoint(p, 5, 0, 0, "back at the parent");
  stack.Pop();  // at level 0: reset
  EXPECT_TRUE(IsIdentity(stack.ComposedMatrix()));

  // Depth stops at level 15, so there are sixteen levels, 0 through 15.
  for (int i = 0; i < 20; ++i) stack.Push();
  EXPECT_EQ(stack.currentLevel, 15);
  stack.QueueRotation(90, 0, 0, 1);
  stack.Push();  // full: composes level 15 and stays
  EXPECT_EQ(stack.currentLevel, 15);
  EXPECT_EQ(stack.Current().composed, 1);
}

// Only position and rotation are set, with scale left at its default, because the inverse undoes
// only those two.
TEST(MatrixHelpers, RigidInverseUndoesRotationAndTranslationOnly) {
  ModelTransformStack stack;
  stack.SetPosition(1, 2, 3);
  stack.QueueRotation(37, 0.3f, -1, 0.5f);
  const float* m = stack.ComposedMatrix();
  float world[3], back[3];
  Apply(m, 4, -5, 6, world);
  RigidInverseTransformPoint(m, world, back);
  ExpectPoint(back, 4, -5, 6, "round trip");
}

}  // namespace
