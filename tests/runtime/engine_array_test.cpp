/*
 * Tests EngineArray, a container of up to four dimensions sized from double arguments, holding
 * doubles, bytes, strings or 20-double records. Dimension sets the extents and the strides with
 * the first index varying fastest, picks inline or heap storage from a capacity that rounds up in
 * steps set by the element type, and clears every element. Redimension keeps the elements that fit
 * both shapes, while RemoveAt and Append work along the first dimension and At checks every index.
 * Misuse ends the process with exit code 9, 8 or 7, so those cases run as gtest death tests.
 */
#include "engine_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// A record of the game's shape: 20 doubles copied as a whole.
struct Record {
  // Copied as one unit by CopyRecordElement and by the array's own moves; its capacity steps match
  // those of doubles.
  double field[20];
};

using testing::ExitedWithCode;

template <class T>
std::vector<std::string> Texts(EngineArray<T>& a) {
  std::vector<std::string> out;
  for (int i = 0; i < a.extent1; ++i) out.emplace_back(a.At(i).CStr());
  return out;
}

std::vector<double> Values(EngineArray<double>& a) {
  std::vector<double> out;
  for (int i = 0; i < a.extent1; ++i) out.push_back(a.At(i));
  return out;
}

}  // namespace

TEST(EngineArrayDimension, NewArrayHasNoStorage) {
  EngineArray<double> d;
  EngineArray<EngineString> s;
  EXPECT_EQ(d.data, nullptr);
  EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(d.capacity, 0);
  EXPECT_EQ(d.dimensions, 0);
  EXPECT_EQ(d.extent1, 0);
}

TEST(EngineArrayDimension, DoublesLiveInlineUpToSixteenThenMoveToTheHeap) {
  EngineArray<double> a;
  // Ten doubles fit the inline buffer, and the capacity already rounds up to 16.
  a.Dimension(10, 0, 0, 0);
  EXPECT_EQ(a.capacity, 16);
  EXPECT_EQ(a.data, a.inlineBuffer);
  EXPECT_EQ(a.dimensions, 1);
  EXPECT_EQ(a.extent1, 10);
  for (int i = 0; i < 10; ++i) a.At(i) = i + 1;

  // 17 elements need (17 / 8) × 8 + 8 = 24 places, more than the inline buffer holds, so storage
  // moves to the heap and every element reads 0.
  a.Dimension(17, 0, 0, 0);
  EXPECT_EQ(a.capacity, 24);
  EXPECT_NE(a.data, a.inlineBuffer);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(a.At(i), 0.0) << i;

  // Storage that is large enough is kept, and cleared.
  double* heap = a.data;
  for (int i = 0; i < 17; ++i) a.At(i) = 5;
  // Unlike Redimension down to a small size, Dimension does not go back to the inline buffer here.
  a.Dimension(3, 0, 0, 0);
  EXPECT_EQ(a.data, heap);
  EXPECT_EQ(a.capacity, 24);
  EXPECT_EQ(Values(a), (std::vector<double>{0, 0, 0}));
}

TEST(EngineArrayDimension, CapacityFollowsEachElementTypesStep) {
  struct Case {
    double d1, d2;
    int doubles, records, bytes, strings;
  };
  // Doubles and records round up as (n / 8) × 8 + 8, bytes and strings as (n / 64) × 64 + 64: 64
  // doubles need 72 places, 64 bytes need 128, and 100 × 2 = 200 gives 208 or 256. 2.9 × 2.9 lands
  // where nine elements would, at 16, while 0.5 yields no elements and the minimum block.
  const Case cases[] = {
      {10, 0, 16, 16, 64, 64},    {17, 0, 24, 24, 64, 64},   {8, 0, 16, 16, 64, 64},
      {64, 0, 72, 72, 128, 128},  {5, 3, 16, 16, 64, 64},    {0.5, 0, 8, 8, 64, 64},
      {0, 0, 8, 8, 64, 64},       {2.9, 2.9, 16, 16, 64, 64}, {100, 2, 208, 208, 256, 256},
  };
  for (const Case& c : cases) {
    EngineArray<double> d;
    EngineArray<Record> r;
    EngineArray<unsigned char> b;
    EngineArray<EngineString> s;
    d.Dimension(c.d1, c.d2, 0, 0);
    r.Dimension(c.d1, c.d2, 0, 0);
    b.Dimension(c.d1, c.d2, 0, 0);
    s.Dimension(c.d1, c.d2, 0, 0);
    EXPECT_EQ(d.capacity, c.doubles) << c.d1 << "x" << c.d2;
    EXPECT_EQ(r.capacity, c.records) << c.d1 << "x" << c.d2;
    EXPECT_EQ(b.capacity, c.bytes) << c.d1 << "x" << c.d2;
    EXPECT_EQ(s.capacity, c.strings) << c.d1 << "x" << c.d2;
  }
}

TEST(EngineArrayDimension, DimensionsCountsTheLastUsedExtent) {
  struct Case {
    double d1, d2, d3, d4;
    int dimensions;
  };
  // Trailing zero extents do not count, but a later nonzero one does, so 4,0,0,2 has four
  // dimensions. A negative extent counts as used; NaN does not.
  const Case cases[] = {{0, 0, 0, 0, 0}, {4, 0, 0, 0, 1}, {4, 2, 0, 0, 2}, {4, 2, 3, 0, 3},
                        {4, 2, 3, 2, 4}, {4, 0, 0, 2, 4}, {4, -1, 0, 0, 2}, {4, NAN, 0, 0, 1}};
  for (const Case& c : cases) {
    EngineArray<double> a;
    a.Dimension(c.d1, c.d2, c.d3, c.d4);
    EXPECT_EQ(a.dimensions, c.dimensions) << c.d1 << "," << c.d2 << "," << c.d3 << "," << c.d4;
  }
}

// Re-dimensioning empties the strings, zeroes every field of a record, and zeroes the bytes.
TEST(EngineArrayDimension, ClearsEveryKindOfElement) {
  EngineArray<EngineString> s;
  s.Dimension(3, 0, 0, 0);
  s.At(0) = "alpha";
  s.At(2) = "gamma";
  s.Dimension(3, 0, 0, 0);
  EXPECT_EQ(Texts(s), (std::vector<std::string>{"", "", ""}));

  EngineArray<Record> r;
  r.Dimension(2, 0, 0, 0);
  r.At(1).field[19] = 4;
  r.Dimension(2, 0, 0, 0);
  for (double f : r.At(1).field) EXPECT_EQ(f, 0.0);

  EngineArray<unsigned char> b;
  b.Dimension(4, 0, 0, 0);
  b.At(3) = 200;
  b.Dimension(4, 0, 0, 0);
  EXPECT_EQ(b.At(3), 0);
}

TEST(EngineArrayLayout, FirstIndexVariesFastest) {
  EngineArray<double> a;
  a.Dimension(3, 2, 0, 0);
  EXPECT_EQ(a.dimensions, 2);
  EXPECT_EQ(a.stride1, 3);
  a.At(2, 1) = 42;
  // (2, 1) on a 3 x 2 array lies at 2 + 1 × 3 = 5.
  EXPECT_EQ(a.data[5], 42);
  EXPECT_EQ(&a.At(1, 1), a.data + 4);

  EngineArray<double> b;
  b.Dimension(2, 3, 4, 5);
  EXPECT_EQ(b.stride1, 2);
  EXPECT_EQ(b.stride2, 6);
  EXPECT_EQ(b.stride3, 24);
  // The offset is 1 + 2 × 2 + 3 × 6 + 4 × 24 = 119, with each stride the product of the extents
  // before it.
  EXPECT_EQ(&b.At(1, 2, 3, 4), b.data + 1 + 2 * 2 + 3 * 6 + 4 * 24);
}

TEST(EngineArrayLayout, AbsentMiddleDimensionsNeverMakeElementsShareAPlace) {
  struct Case {
    double d1, d2, d3, d4;
  };
  const Case cases[] = {{3, 0, 2, 0}, {3, 0, 0, 2}, {2, 3, 0, 2}, {3, 0, 2, 2}};
  for (const Case& c : cases) {
    EngineArray<double> a;
    a.Dimension(c.d1, c.d2, c.d3, c.d4);
    // An absent extent counts as 1 here, so index 0 is walked on it.
    const int n1 = static_cast<int>(c.d1), n2 = c.d2 > 0 ? static_cast<int>(c.d2) : 1,
              n3 = c.d3 > 0 ? static_cast<int>(c.d3) : 1, n4 = c.d4 > 0 ? static_cast<int>(c.d4) : 1;
    std::set<const double*> places;
    for (int l = 0; l < n4; ++l)
      for (int k = 0; k < n3; ++k)
        for (int j = 0; j < n2; ++j)
          for (int i = 0; i < n1; ++i) {
            const double* p = &a.At(i, j, k, l);
            EXPECT_GE(p, a.data);
            EXPECT_LT(p, a.data + a.capacity);
            places.insert(p);
          }
    // Every index combination has its own address, and all of them lie inside the block.
    EXPECT_EQ(places.size(), static_cast<size_t>(n1 * n2 * n3 * n4)) << c.d1 << "," << c.d2 << "," << c.d3 << "," << c.d4;
  }
}

TEST(EngineArrayErrors, IndexOutsideTheArrayEndsWithNine) {
  struct Case {
    const char* what;
    double d1, d2;
    int i, j, k, l;
  };
  // An index equal to the extent, a negative index, or a nonzero index on an absent dimension all
  // exit 9. Extents of 0.5 and -2 admit no index at all.
  const Case cases[] = {
      {"first index at extent", 3, 2, 3, 0, 0, 0},   {"second index at extent", 3, 2, 0, 2, 0, 0},
      {"negative first index", 3, 2, -1, 0, 0, 0},   {"negative second index", 3, 2, 0, -1, 0, 0},
      {"index of absent dimension", 3, 0, 0, 1, 0, 0}, {"third index of a 2-d array", 3, 2, 0, 0, 1, 0},
      {"fourth index of a 2-d array", 3, 2, 0, 0, 0, 1}, {"array without elements", 0.5, 0, 0, 0, 0, 0},
      {"negative extent admits no index", 3, -2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EngineArray<double> a;
    a.Dimension(c.d1, c.d2, 0, 0);
    EXPECT_EXIT(a.At(c.i, c.j, c.k, c.l), ExitedWithCode(9), "") << c.what;
  }
  EngineArray<EngineString> never;
  EXPECT_EXIT(never.At(0), ExitedWithCode(9), "") << "array never dimensioned";
}

TEST(EngineArrayErrors, SizesThatCannotBeStoredEndWithSevenBeforeAllocating) {
  struct Case {
    double d1, d2, d3, d4;
  };
  // Each product overflows 32 bits; none may wrap into a small block.
  const Case cases[] = {{65536, 65536, 0, 0}, {2147483647, 2, 0, 0}, {1e6, 1e6, 1e6, 1e6},
                        {INFINITY, 0, 0, 0},  {2, 0, 0, INFINITY},  {1e300, 1e300, 0, 0},
                        {2147483647, 0, 0, 0}};
  // Each case runs in a child process; exit code 7 must come from the size check, before anything
  // is allocated.
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          EngineArray<double> a;
          a.Dimension(c.d1, c.d2, c.d3, c.d4);
        },
        ExitedWithCode(7), "")
        << c.d1 << "," << c.d2 << "," << c.d3 << "," << c.d4;
    EXPECT_EXIT(
        {
          EngineArray<EngineString> a;
          a.Dimension(c.d1, c.d2, c.d3, c.d4);
        },
        ExitedWithCode(7), "")
        << c.d1 << "," << c.d2 << "," << c.d3 << "," << c.d4;
  }
}

TEST(EngineArrayDimension, NanArgumentsGiveAnEmptyArray) {
  EngineArray<double> a;
  a.Dimension(NAN, NAN, 0, 0);
  EXPECT_EQ(a.extent1, 0);
  EXPECT_EQ(a.extent2, 0);
  EXPECT_EQ(a.ElementCount(), 0);
}

TEST(EngineArrayRedimension, KeepsTheOverlapAndClearsTheRest) {
  EngineArray<double> a;
  // The temporary vector lives until the end of the statement, long enough for AssignFromData to
  // copy from it.
  a.AssignFromData(3, std::vector<double>{1, 2, 3}.data());

  // Each case works on its own copy of {1, 2, 3}, because copies are deep.
  EngineArray<double> grown = a;
  grown.Redimension(5, 0, 0, 0);
  EXPECT_EQ(Values(grown), (std::vector<double>{1, 2, 3, 0, 0}));

  EngineArray<double> shrunk = a;
  shrunk.Redimension(2, 0, 0, 0);
  EXPECT_EQ(Values(shrunk), (std::vector<double>{1, 2}));

  EngineArray<double> twoD = a;
  twoD.Redimension(3, 2, 0, 0);
  EXPECT_EQ(twoD.dimensions, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(twoD.At(i, 0), i + 1);
    EXPECT_EQ(twoD.At(i, 1), 0);
  }

  // And back: the elements at second index 0 are the ones kept.
  twoD.At(1, 1) = 9;
  // The 9 at (1, 1) lies outside the new shape and is dropped.
  twoD.Redimension(3, 0, 0, 0);
  EXPECT_EQ(Values(twoD), (std::vector<double>{1, 2, 3}));
}

TEST(EngineArrayRedimension, MovesBetweenInlineAndHeapStorage) {
  EngineArray<double> a;
  a.Dimension(4, 0, 0, 0);
  for (int i = 0; i < 4; ++i) a.At(i) = i * 10;
  // 40 elements need 48 places on the heap; the old four are carried across, and the new places
  // read 0.
  a.Redimension(40, 0, 0, 0);
  EXPECT_NE(a.data, a.inlineBuffer);
  EXPECT_EQ(a.capacity, 48);
  EXPECT_EQ(a.At(3), 30);
  EXPECT_EQ(a.At(39), 0);
  // Redimension down to two elements returns to the inline buffer, keeping 0 and 10.
  a.Redimension(2, 0, 0, 0);
  EXPECT_EQ(a.data, a.inlineBuffer);
  EXPECT_EQ(Values(a), (std::vector<double>{0, 10}));
}

TEST(EngineArrayRedimension, KeepsElementsAcrossFourDimensions) {
  EngineArray<EngineString> a;
  a.Dimension(2, 2, 2, 2);
  for (int l = 0; l < 2; ++l)
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) a.At(i, j, k, l) = EngineString(i + 10 * j + 100 * k + 1000 * l);
  // (1, 0, 1, 1) lies inside both shapes and keeps "1101", built as 1 + 100 + 1000. Places new to
  // the shape, with i = 2 or k = 2, read as empty.
  a.Redimension(3, 1, 3, 2);
  EXPECT_STREQ(a.At(1, 0, 1, 1).CStr(), "1101");
  EXPECT_STREQ(a.At(0, 0, 0, 1).CStr(), "1000");
  EXPECT_STREQ(a.At(2, 0, 2, 1).CStr(), "");
  EXPECT_STREQ(a.At(1, 0, 2, 0).CStr(), "");
}

TEST(EngineArrayRemoveAndAppend, RemoveMovesTheFollowingElementsDown) {
  EngineArray<EngineString> a;
  a.Dimension(3, 0, 0, 0);
  a.At(0) = "P";
  a.At(1) = "Q";
  a.At(2) = "R";
  a.RemoveAt(1);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"P", "R"}));
  // On two elements, index 2, index 3 and negative indexes all exit 8.
  EXPECT_EXIT(a.RemoveAt(3), ExitedWithCode(8), "");
  EXPECT_EXIT(a.RemoveAt(2), ExitedWithCode(8), "");
  EXPECT_EXIT(a.RemoveAt(-1), ExitedWithCode(8), "");
  a.RemoveAt(0);
  a.RemoveAt(0);
  EXPECT_EQ(a.extent1, 0);
  // Once every element is removed, any index exits 9.
  EXPECT_EXIT(a.At(0), ExitedWithCode(9), "");
}

TEST(EngineArrayRemoveAndAppend, RemoveFromATwoDimensionalArrayMovesWholeRows) {
  EngineArray<double> a;
  a.Dimension(3, 2, 0, 0);
  for (int i = 0; i < 3; ++i) {
    a.At(i, 0) = i;
    a.At(i, 1) = 10 + i;
  }
  // Removing first index 0 drops (0, 0) and (0, 1) together, so extent1 shrinks to 2 while extent2
  // stays 2.
  a.RemoveAt(0);
  ASSERT_EQ(a.extent1, 2);
  EXPECT_EQ(a.extent2, 2);
  EXPECT_EQ(a.At(0, 0), 1);
  EXPECT_EQ(a.At(0, 1), 11);
  EXPECT_EQ(a.At(1, 0), 2);
  EXPECT_EQ(a.At(1, 1), 12);
}

TEST(EngineArrayRemoveAndAppend, AppendAddsOneElementAfterTheLast) {
  EngineArray<EngineString> a;
  // Append on a never-dimensioned array makes it one-dimensional and returns the new count.
  EXPECT_EQ(a.Append(EngineString("first")), 1);
  EXPECT_EQ(a.Append(EngineString("second")), 2);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"first", "second"}));

  // An element of the array itself survives the storage being rebuilt.
  for (int i = 0; i < 70; ++i) a.Append(a.At(0));
  EXPECT_EQ(a.extent1, 72);
  EXPECT_STREQ(a.At(71).CStr(), "first");
  EXPECT_STREQ(a.At(1).CStr(), "second");

  EngineArray<double> twoD;
  twoD.Dimension(2, 2, 0, 0);
  // A two-dimensional array refuses Append with exit code 8.
  EXPECT_EXIT(twoD.Append(1.0), ExitedWithCode(8), "");
}

TEST(EngineArrayRemoveAndAppend, CapacityFollowsTheCountAndTheBlockMovesOnlyWhenItChanges) {
  EngineArray<double> a;
  const double* block = nullptr;
  int32_t lastCapacity = 0;
  for (int n = 1; n <= 40; ++n) {
    a.Append(n);
    // For example, 1 to 7 elements give 8 places, 8 to 15 give 16, and 40 gives 48; the block may
    // move only when that number changes.
    const int32_t expected = (n / 8) * 8 + 8;
    ASSERT_EQ(a.capacity, expected) << n;
    if (expected == lastCapacity) {
      ASSERT_EQ(a.data, block) << n;
    }
    block = a.data;
    lastCapacity = expected;
  }
  EXPECT_EQ(a.data == a.inlineBuffer, false);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(a.At(i), i + 1);

  // Shrinking and growing again within one block clears what was dropped.
  a.RemoveAt(39);
  // RemoveAt recomputes the capacity for 39 elements: (39 / 8) × 8 + 8 = 40.
  EXPECT_EQ(a.capacity, 40);
  a.Redimension(40, 0, 0, 0);
  EXPECT_EQ(a.At(39), 0);
  EXPECT_EQ(a.At(38), 39);
}

TEST(EngineArrayRecords, RecordsAreCopiedWhole) {
  EngineArray<Record> bombs;
  for (int b = 0; b < 12; ++b) {
    Record r{};
    for (int f = 0; f < 20; ++f) r.field[f] = b * 100 + f;
    bombs.Append(r);
  }
  EXPECT_EQ(bombs.capacity, 16);
  bombs.RemoveAt(4);
  ASSERT_EQ(bombs.extent1, 11);
  for (int b = 0; b < 11; ++b) {
    // Elements from index 4 on moved down by one, so element b now holds the record first stored
    // at b + 1.
    const int expected = b < 4 ? b : b + 1;
    for (int f = 0; f < 20; ++f) ASSERT_EQ(bombs.At(b).field[f], expected * 100 + f) << b << "/" << f;
  }

  Record destination{};
  CopyRecordElement(destination, bombs.At(10));
  EXPECT_EQ(destination.field[0], 1100);
  EXPECT_EQ(destination.field[19], 1119);

  // Copies element 10, the record first stored as 11, into element 0 through the given copy
  // function.
  bombs.MoveElement(0, 10, &CopyRecordElement<Record>);
  EXPECT_EQ(bombs.At(0).field[7], 1107);
  // With 11 elements, both index 11 and index -1 lie outside and exit 9.
  EXPECT_EXIT(bombs.MoveElement(0, 11, &CopyRecordElement<Record>), ExitedWithCode(9), "");
  EXPECT_EXIT(bombs.MoveElement(-1, 0, &CopyRecordElement<Record>), ExitedWithCode(9), "");
}

TEST(EngineArrayCopies, CopiesAreDeepAndIndependent) {
  EngineArray<EngineString> s;
  s.Dimension(2, 2, 0, 0);
  s.At(1, 1) = "kept";
  EngineArray<EngineString> copy(s);
  copy.At(1, 1) = "changed";
  EXPECT_STREQ(s.At(1, 1).CStr(), "kept");
  EXPECT_NE(copy.data, s.data);
  EXPECT_EQ(copy.dimensions, 2);

  EngineArray<double> small;
  small.Dimension(3, 0, 0, 0);
  small.At(2) = 7;
  EngineArray<double> smallCopy;
  smallCopy = small;
  // A small copy uses its own inline buffer, not the source's.
  EXPECT_EQ(smallCopy.data, smallCopy.inlineBuffer);
  smallCopy.At(2) = 8;
  EXPECT_EQ(small.At(2), 7);

  EngineArray<double> moved(std::move(small));
  EXPECT_EQ(moved.data, moved.inlineBuffer);
  EXPECT_EQ(moved.At(2), 7);
  // Moving leaves the source without storage.
  EXPECT_EQ(small.data, nullptr);

  EngineArray<double> empty;
  // Assigning an undimensioned array drops the storage along with the extents.
  moved = empty;
  EXPECT_EQ(moved.data, nullptr);
  EXPECT_EQ(moved.extent1, 0);
}

TEST(EngineArrayQueries, GetExtentAnswersForDimensionsZeroToThree) {
  EngineArray<double> a;
  a.Dimension(5, 3, 0, 0);
  // The dimension number is truncated, so 1.9 asks for the second extent and NaN acts as 0.
  // Numbers 2 to 4, and -1, give 0 for this two-dimensional array.
  const std::pair<double, double> cases[] = {{0, 5}, {1, 3}, {1.9, 3}, {2, 0}, {3, 0}, {4, 0}, {-1, 0}, {NAN, 5}};
  for (auto [k, extent] : cases) EXPECT_EQ(a.GetExtent(k), extent) << k;
}

TEST(EngineArrayQueries, AssignFromDataDimensionsAndFills) {
  const double values[] = {1.5, -2, 3e10};
  EngineArray<double> a;
  a.AssignFromData(3, values);
  EXPECT_EQ(a.dimensions, 1);
  EXPECT_EQ(Values(a), (std::vector<double>{1.5, -2, 3e10}));
  // A count of 0 leaves an empty array.
  a.AssignFromData(0, values);
  EXPECT_EQ(a.extent1, 0);
}
