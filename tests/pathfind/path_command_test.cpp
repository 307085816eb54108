// The path command over engine arrays: the path array it writes, how it reads
// its numbers, what it refuses and what it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine_array.h"
#include "path_command.h"

namespace {

using Cell = std::pair<int, int>;
using Path = std::vector<Cell>;

// A width x height cost array whose rows are given top to bottom.
EngineArray<double> Grid(int width, int height, const std::vector<double>& costs) {
  // Only the first two extents are set, which makes the array two-dimensional. costs[x + y*width]
  // is column x of row y.
  EngineArray<double> a;
  a.Dimension(width, height, 0, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) a.At(x, y) = costs[x + y * width];
  return a;
}

Path Cells(EngineArray<double>& path) {
  Path out;
  // extent1 is the number of path cells; each cell keeps its column at (k,0) and its row at (k,1),
  // and the doubles are cut back to ints.
  for (int k = 0; k < path.extent1; ++k) out.push_back({static_cast<int>(path.At(k, 0)), static_cast<int>(path.At(k, 1))});
  return out;
}

// A path array holding something a refused call must not touch.
EngineArray<double> Sentinel() {
  EngineArray<double> a;
  // A one-dimensional array of three values that a refused call must leave exactly as it is.
  a.Dimension(3, 0, 0, 0);
  a.At(0) = 11;
  a.At(1) = 22;
  a.At(2) = 33;
  return a;
}

void ExpectSentinel(EngineArray<double>& a, const char* what) {
  ASSERT_EQ(a.extent1, 3) << what;
  EXPECT_EQ(a.extent2, 0) << what;
  EXPECT_EQ(a.At(0), 11) << what;
  EXPECT_EQ(a.At(2), 33) << what;
}

// The 5 x 4 grid on which the three weights choose three different paths.
const std::vector<double> kMixed = {1, 5, 5, 1, 5,  //
                                    5, 1, 5, 1, 5,  //
                                    0, 1, 5, 5, 1,  //
                                    5, 0, 1, 5, 1};
// Each of the three paths has 8 cells, the fewest possible for 4+3 steps, and none of them uses
// the two zero-cost cells at (0,2) and (1,3).
const Path kMixedAtZero = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}};
const Path kMixedAtHalf = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 3}};
const Path kMixedAtOne = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};

TEST(FindPath, NeighboursGiveTwoCellsStartFirst) {
  EngineArray<double> costs = Grid(4, 1, {1, 1, 1, 1});
  EngineArray<double> path;
  // Start and goal are next to each other, so the path is just those two cells and the call
  // returns 2.
  EXPECT_EQ(FindPath(costs, path, 0.5, 1, 0, 2, 0), 2);
  EXPECT_EQ(path.extent1, 2);
  // A second extent of 2 holds the column and the row of each cell.
  EXPECT_EQ(path.extent2, 2);
  EXPECT_EQ(Cells(path), (Path{{1, 0}, {2, 0}}));
}

TEST(FindPath, WritesThePathTheWeightChoosesAndHoldsTheWeightToZeroToOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double weight;
    const Path& path;
  } cases[] = {{0, kMixedAtZero}, {-3, kMixedAtZero}, {0.5, kMixedAtHalf}, {1, kMixedAtOne},
               {5, kMixedAtOne},  {nan, kMixedAtOne}};
  for (const auto& c : cases) {
    EngineArray<double> costs = Grid(5, 4, kMixed);
    EngineArray<double> path = Sentinel();
    // The return value is the number of path cells, as a double.
    EXPECT_EQ(FindPath(costs, path, c.weight, 0, 0, 4, 3), static_cast<double>(c.path.size())) << c.weight;
    EXPECT_EQ(Cells(path), c.path) << "weight " << c.weight;
  }
}

TEST(FindPath, TruncatesCoordinatesTowardZero) {
  EngineArray<double> costs = Grid(5, 4, kMixed);
  EngineArray<double> path;
  // (-0.5,0.9) becomes (0,0) and (4.99,3.2) becomes (4,3). Rounding down instead would turn -0.5
  // into -1 and refuse the start.
  EXPECT_EQ(FindPath(costs, path, 0.5, -0.5, 0.9, 4.99, 3.2), 8);
  EXPECT_EQ(Cells(path), kMixedAtHalf);
  // 2.9 becomes 2, so the path runs left along row 0 over three cells.
  EXPECT_EQ(FindPath(costs, path, 0.5, 2.9, 0, 0, 0), 3);
  EXPECT_EQ(Cells(path), (Path{{2, 0}, {1, 0}, {0, 0}}));
}

TEST(FindPath, OnEqualCostsFindsAShortestStraightStepPath) {
  const struct {
    int width, height;
    Cell start, goal;
  } cases[] = {{10, 10, {0, 0}, {9, 9}}, {10, 10, {9, 0}, {0, 9}}, {17, 5, {3, 4}, {16, 0}}, {1, 7, {0, 6}, {0, 0}}};
  for (const auto& c : cases) {
    EngineArray<double> costs = Grid(c.width, c.height, std::vector<double>(c.width * c.height, 4.5));
    EngineArray<double> path;
    // With equal costs a shortest path has the Manhattan distance plus one cells; corner to corner
    // on 10 by 10 that is 18+1 = 19.
    const int manhattan = std::abs(c.goal.first - c.start.first) + std::abs(c.goal.second - c.start.second);
    ASSERT_EQ(FindPath(costs, path, 0.5, c.start.first, c.start.second, c.goal.first, c.goal.second), manhattan + 1);
    const Path cells = Cells(path);
    EXPECT_EQ(cells.front(), c.start);
    EXPECT_EQ(cells.back(), c.goal);
    for (size_t k = 1; k < cells.size(); ++k) {
      const int dx = std::abs(cells[k].first - cells[k - 1].first), dy = std::abs(cells[k].second - cells[k - 1].second);
      EXPECT_EQ(dx + dy, 1) << "one straight step at a time";
    }
  }
}

TEST(FindPath, RefusedRequestsReturnZeroAndLeaveThePathArrayAlone) {
  EngineArray<double> grid = Grid(4, 3, std::vector<double>(12, 1));
  // Every cost here is 0, negative or 1e-50, and 1e-50 becomes 0 when stored as a float, so no
  // cell can be entered.
  EngineArray<double> walls = Grid(3, 2, {0, -1, 0, -2, 0, 1e-50});
  EngineArray<double> row;
  // This array has only one dimension, which the command refuses.
  row.Dimension(6, 0, 0, 0);
  for (int i = 0; i < 6; ++i) row.At(i) = 1;
  EngineArray<double> none;
  const struct {
    const char* what;
    EngineArray<double>& costs;
    double sx, sy, gx, gy;
  } cases[] = {
      {"start outside", grid, 4, 0, 0, 0},   {"goal outside", grid, 0, 0, 0, 3},
      {"negative goal", grid, 0, 0, -1, 0},  {"start equals goal", grid, 2, 1, 2.7, 1.1},
      {"no second dimension", row, 0, 0, 5, 0}, {"no cell above 0", walls, 0, 0, 2, 1},
      {"no array at all", none, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    EngineArray<double> path = Sentinel();
    // A refusal returns 0 and writes nothing to the path array.
    EXPECT_EQ(FindPath(c.costs, path, 0.5, c.sx, c.sy, c.gx, c.gy), 0) << c.what;
    ExpectSentinel(path, c.what);
  }
}

TEST(FindPath, AnUnreachableGoalEmptiesThePathArray) {
  const struct {
    const char* what;
    std::vector<double> costs;
    Cell goal;
  } cases[] = {
      {"goal walled off", {1, 0, 1, 1, 0, 1, 1, 0, 1}, {2, 2}},
      {"goal blocked", {1, 1, 1, 1, 1, 1, 1, 1, -4}, {2, 2}},
      {"goal cost rounds to 0 as a float", {1, 1, 1, 1, 1, 1, 1, 1, 1e-50}, {2, 2}},
      {"goal cost not a number", {1, 1, 1, 1, 1, 1, 1, 1, std::numeric_limits<double>::quiet_NaN()}, {2, 2}},
  };
  for (const auto& c : cases) {
    EngineArray<double> costs = Grid(3, 3, c.costs);
    EngineArray<double> path = Sentinel();
    // A search that runs and fails returns 0 too, but unlike a refusal it resets the path array to
    // no dimensions.
    EXPECT_EQ(FindPath(costs, path, 0.5, 0, 0, c.goal.first, c.goal.second), 0) << c.what;
    EXPECT_EQ(path.extent1, 0) << c.what;
    EXPECT_EQ(path.extent2, 0) << c.what;
    EXPECT_EQ(path.dimensions, 0) << c.what;
  }
}

TEST(FindPath, ABlockedStartStillLeadsOut) {
  // The start cell costs 0, yet the search leaves it; only the cells it enters must cost more than
  // 0.
  EngineArray<double> costs = Grid(3, 2, {0, 1, 1, 1, 1, 1});
  EngineArray<double> path;
  EXPECT_EQ(FindPath(costs, path, 0.5, 0, 0, 2, 1), 4);
  EXPECT_EQ(Cells(path), (Path{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
}

TEST(FindPath, SearchesTheFirstPlaneOfALargerArray) {
  EngineArray<double> costs;
  // A third extent of 2 makes two planes, and only plane 0 is searched.
  costs.Dimension(3, 3, 2, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      // The wall covers column 1 in rows 0 and 1, so the path goes round it through row 2, which
      // takes 7 cells.
      costs.At(x, y, 0) = (x == 1 && y < 2) ? 0 : 1;  // a wall down the middle of plane 0
      costs.At(x, y, 1) = 0;                          // plane 1 would block everything
    }
  EngineArray<double> path;
  EXPECT_EQ(FindPath(costs, path, 0.5, 0, 0, 2, 0), 7);
  EXPECT_EQ(Cells(path), (Path{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}));
}

TEST(FindPath, TheCostArrayMayAlsoReceiveThePath) {
  EngineArray<double> grid = Grid(5, 4, kMixed);
  EXPECT_EQ(FindPath(grid, grid, 1, 0, 0, 4, 3), 8);
  EXPECT_EQ(Cells(grid), kMixedAtOne);
}

TEST(FindPath, RepeatedCallsOnALargeGridAgree) {
  const int w = 96, h = 64;
  std::vector<double> values(w * h);
  std::mt19937 rng(12345);
  // About one cell in six is 0 and blocks; the rest cost 1 to 13. The first and last cells are
  // then set to 1 so that start and goal can be entered.
  for (double& v : values) v = rng() % 6 == 0 ? 0 : 1 + rng() % 13;
  values[0] = values.back() = 1;
  EngineArray<double> costs = Grid(w, h, values);
  EngineArray<double> first, second;
  const double n = FindPath(costs, first, 0.5, 0, 0, w - 1, h - 1);
  ASSERT_GT(n, 0);
  // A second search on the same costs must give the same length and cells, so anything left by the
  // first call must not change the result.
  EXPECT_EQ(FindPath(costs, second, 0.5, 0, 0, w - 1, h - 1), n);
  EXPECT_EQ(Cells(first), Cells(second));
  // Every cell on the path, start included here, has a positive cost.
  for (const Cell& c : Cells(first)) EXPECT_GT(values[c.first + c.second * w], 0) << "no blocked cell on the way";
}

}  // namespace
