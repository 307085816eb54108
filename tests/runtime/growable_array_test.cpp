/*
 * Checks GrowableArray's sizing rule and how it treats elements. Reserve and Add take capacity to
 * firstSize first and then to multiples of growthStep. Copies are deep and moves empty the source.
 * Clear keeps the block, Release frees it, and a size the array cannot hold ends the process with
 * status 7.
 */
#include "growable_array.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine_string.h"

using testing::ExitedWithCode;

TEST(GrowableArrayGrowth, ReserveFollowsTheArraysOwnRule) {
  struct Case {
    int step, first, startCapacity;
    int64_t n;
    int expected;
  };
  // Each row is step, first size, starting capacity, requested count and expected capacity. A
  // request up to the first size gives the first size. Above it, the capacity becomes the next
  // multiple of the step beyond n: 513 gives 640 and 640 gives 768. A capacity already large
  // enough is kept, as 511 against 512 shows.
  const Case cases[] = {
      {128, 512, 0, 1, 512},      {128, 512, 0, 512, 512},    {128, 512, 0, 513, 640},
      {128, 512, 512, 511, 512},  {128, 512, 512, 513, 640},  {128, 512, 640, 700, 768},
      {128, 512, 0, 640, 768},    {16, 8, 0, 8, 8},           {16, 8, 8, 9, 16},
      {16, 8, 0, 20, 32},         {1, 1, 0, 1, 1},            {1, 1, 1, 2, 3},
      {1, 1, 0, 5, 6},            {0, 0, 0, 3, 4},  // a step of 0 counts as 1
  };
  for (const Case& c : cases) {
    GrowableArray<int> a(c.step, c.first);
    // Reserving one less than the wanted start lands exactly on it under the same rule: 639 with
    // step 128 gives 640.
    if (c.startCapacity) {
      a.Reserve(c.startCapacity - 1);
      ASSERT_EQ(a.capacity, c.startCapacity) << "setup";
    }
    a.Reserve(c.n);
    EXPECT_EQ(a.capacity, c.expected) << "step " << c.step << " first " << c.first << " n " << c.n;
  }
}

TEST(GrowableArrayGrowth, AddingGrowsWhenTheElementWouldTakeTheLastPlace) {
  GrowableArray<int> a;
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.growthStep, 128);
  EXPECT_EQ(a.firstSize, 512);
  a.Add(0);
  EXPECT_EQ(a.capacity, 512);
  for (int i = 1; i < 512; ++i) EXPECT_EQ(a.Add(i), i);
  EXPECT_EQ(a.capacity, 512);  // the first size still holds 512
  // With all 512 places used, the 513th element moves the block to 640, the next step above 512.
  a.Add(512);
  EXPECT_EQ(a.capacity, 640);
  for (int i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i], i);
}

TEST(GrowableArrayElements, OwnsAndMovesNonTrivialElements) {
  GrowableArray<EngineString> a(2, 2);
  for (int i = 0; i < 9; ++i) a.Add(EngineString(i * 11));
  ASSERT_EQ(a.Count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(a[i].CStr(), std::to_string(i * 11).c_str());

  // Adding one of its own elements while the block moves.
  while (a.count + 1 < a.capacity) a.Add(EngineString("x"));
  // a[1] lies in the block that this Add replaces, so the expected "11" requires the argument to
  // be copied before the old elements go.
  a.Add(a[1]);
  EXPECT_STREQ(a[a.Count() - 1].CStr(), "11");

  GrowableArray<EngineString> copy(a);
  copy[0] = "changed";
  EXPECT_STREQ(a[0].CStr(), "0");
  EXPECT_EQ(copy.Count(), a.Count());

  GrowableArray<EngineString> moved(std::move(copy));
  EXPECT_EQ(copy.data, nullptr);
  EXPECT_STREQ(moved[0].CStr(), "changed");

  moved.Resize(3);
  EXPECT_EQ(moved.Count(), 3);
  moved.Resize(5);
  EXPECT_STREQ(moved[4].CStr(), "");
  moved.Clear();
  EXPECT_EQ(moved.Count(), 0);
  // Clear drops the elements but keeps the block; Release frees it and resets capacity.
  EXPECT_NE(moved.data, nullptr);
  moved.Release();
  EXPECT_EQ(moved.data, nullptr);
  EXPECT_EQ(moved.capacity, 0);
}

TEST(GrowableArrayElements, EmptyingAnArrayWithoutStorageTakesNone) {
  // Meshes empty many arrays that never held anything; none may get a block.
  GrowableArray<int> a;
  a.Clear();
  a.Resize(0);
  a.Resize(-3);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity, 0);
  a.Release();
  EXPECT_EQ(a.data, nullptr);
  a.Resize(1);  // a first element still takes the first block
  EXPECT_EQ(a.capacity, 512);
}

TEST(GrowableArrayElements, MoveOnlyElementsSurviveGrowth) {
  // A step and first size of 1 make almost every Add relocate, so the elements must be moved,
  // since unique_ptr cannot be copied.
  GrowableArray<std::unique_ptr<int>> a(1, 1);
  for (int i = 0; i < 20; ++i) a.Add(std::make_unique<int>(i));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(*a[i], i);
}

TEST(GrowableArrayErrors, SizesThatCannotBeStoredEndWithSeven) {
  EXPECT_EXIT(
      {
        GrowableArray<double> a;
        a.Reserve(int64_t{1} << 40);
      },
      ExitedWithCode(7), "");
  // 2147483647 is the largest int, and the next multiple of 128 above it, 2147483648, no longer
  // fits in an int.
  EXPECT_EXIT(
      {
        GrowableArray<double> a(128, 512);
        a.Reserve(2147483647);
      },
      ExitedWithCode(7), "");
}
