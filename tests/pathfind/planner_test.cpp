// The planner's set-up and its weighted A* search: the grid it builds, paths
// pinned cell for cell (ties, reopening, weights), unreachable goals, running
// again after a clear, and storage sized below the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "planner.h"

namespace {

// Breaks the build, not a run, if AStarPlanner ever becomes copyable; for that reason every case
// below builds a fresh planner instead of copying one.
static_assert(!std::is_copy_constructible_v<AStarPlanner> && !std::is_copy_assignable_v<AStarPlanner>,
              "a copied planner would share and free its nodes twice");

using Cell = std::pair<int, int>;
using Path = std::vector<Cell>;

// Builds a request for straight steps only, with weight 0.5 unless one is given. maxNodes and
// maxOpen stay 0 from the value-initialisation, and Setup reads a maxNodes of 0 as one node per
// cell. costs only borrows the vector's data, so the vector must outlive every use of the request.
PathRequest Request(const std::vector<double>& costs, int width, int height, Cell start, Cell goal,
                    float weight = 0.5f) {
  PathRequest r{};
  r.startX = start.first;
  r.startY = start.second;
  r.goalX = goal.first;
  r.goalY = goal.second;
  r.diagonalCost = 1;
  r.allowDiagonal = 0;
  r.hashBits = 8;
  r.weight = weight;
  r.width = width;
  r.height = height;
  r.costs = costs.data();
  return r;
}

// Setup must refuse a request whose cost table is null.
PathRequest WithoutCosts(PathRequest r) {
  r.costs = nullptr;
  return r;
}

// Follows parent links from the result node back to the start, inserting each at the front so the
// path reads start to goal; with no result the path is empty.
Path ResultPath(const Planner& planner) {
  Path path;
  for (const Node* n = planner.Result(); n != nullptr; n = n->parent) path.insert(path.begin(), {n->x, n->y});
  return path;
}

// Set up, start and search; the path found (empty when there is none).
Path SearchPath(AStarPlanner& planner, const PathRequest& request) {
  // These are EXPECTs rather than ASSERTs because gtest's ASSERT cannot return from a function
  // that yields a value. A failed step is reported, and whatever path remains is still returned.
  EXPECT_TRUE(planner.Setup(request));
  EXPECT_TRUE(planner.Start());
  EXPECT_TRUE(planner.Search());
  return ResultPath(planner);
}

// Exposes the search state for the checks that need it.
struct InspectablePlanner : AStarPlanner {
  using Planner::closed;
  using Planner::open;
};

// ------------------------------------------------------------------ set-up

TEST(PlannerSetup, RefusesStartOrGoalOutsideTheGridTheSameCellAndGridsWithoutPassableCells) {
  // costs has one entry per cell of the 4 x 3 grid; walls holds only zero and negative costs, so
  // none of its cells is passable.
  const std::vector<double> costs(12, 1.0);
  const std::vector<double> walls = {0, -1, 0, -5, 0, 0};
  const struct {
    const char* what;
    PathRequest request;
  } cases[] = {
      {"start left of the grid", Request(costs, 4, 3, {-1, 0}, {3, 2})},
      {"start right of the grid", Request(costs, 4, 3, {4, 0}, {3, 2})},
      {"start below the grid", Request(costs, 4, 3, {0, 3}, {3, 2})},
      {"start above the grid", Request(costs, 4, 3, {0, -1}, {3, 2})},
      {"goal right of the grid", Request(costs, 4, 3, {0, 0}, {4, 2})},
      {"goal below the grid", Request(costs, 4, 3, {0, 0}, {3, 3})},
      {"goal negative", Request(costs, 4, 3, {0, 0}, {-2, -2})},
      {"start equals goal", Request(costs, 4, 3, {2, 1}, {2, 1})},
      {"no rows", Request(costs, 12, 0, {0, 0}, {3, 0})},
      {"negative height", Request(costs, 4, -3, {0, 0}, {1, 0})},
      {"no cell above 0", Request(walls, 3, 2, {0, 0}, {2, 1})},
      {"no costs", WithoutCosts(Request(costs, 4, 3, {0, 0}, {3, 2}))},
  };
  // A fresh planner per case, so a failing Start shows that the refused Setup left nothing to
  // start on, rather than state left by an earlier case.
  for (const auto& c : cases) {
    AStarPlanner planner;
    EXPECT_FALSE(planner.Setup(c.request)) << c.what;
    EXPECT_FALSE(planner.Start()) << c.what << ": nothing to start on";
  }
}

TEST(PlannerSetup, ARefusedRequestLeavesThePreviousSetUpInForce) {
  const std::vector<double> costs(12, 1.0);
  AStarPlanner planner;
  ASSERT_TRUE(planner.Setup(Request(costs, 4, 3, {0, 0}, {3, 2})));
  // (9, 9) lies outside the 4 x 3 grid, so this Setup is refused and the first request, with goal
  // (3, 2), stays in force.
  EXPECT_FALSE(planner.Setup(Request(costs, 4, 3, {0, 0}, {9, 9})));
  EXPECT_EQ(planner.Request().goalX, 3);
  ASSERT_NE(planner.Grid(), nullptr);
  EXPECT_TRUE(planner.Start());
  EXPECT_TRUE(planner.Search());
  // Six cells, because going from (0, 0) to (3, 2) takes 3 + 2 = 5 straight steps.
  EXPECT_EQ(planner.GetPathLength(), 6u);
}

TEST(PlannerSetup, NormalisesCostsSoTheDearestCellCostsTwoAndUnusableCostsBlock) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> costs = {3, 0, -2, 1.5, nan, inf, 1e-50, 6, -inf};
  AStarPlanner planner;
  ASSERT_TRUE(planner.Setup(Request(costs, 9, 1, {0, 0}, {8, 0})));
  // The dearest finite cost here is 6, and a passable cost c becomes 1 + c / 6: so 6 gives 2, 3
  // gives 1.5 and 1.5 gives 1.25. Zero, negatives, NaN, both infinities and the tiny 1e-50 are all
  // expected to become -1, the blocking value.
  const float expected[] = {1.5f, -1, -1, 1.25f, -1, -1, -1, 2, -1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(planner.Grid()[i], expected[i]) << "cell " << i << " cost " << costs[i];

  // A finite cost beyond the float range stays the dearest passable cell.
  const std::vector<double> huge = {1e300, 1e38, 0};
  // 1e300 is the dearest cost, so it becomes 2. 1e38 must land strictly between 1 and 2 rather
  // than collapse onto either end, and 0 blocks.
  ASSERT_TRUE(planner.Setup(Request(huge, 3, 1, {0, 0}, {1, 0})));
  EXPECT_EQ(planner.Grid()[0], 2.0f);
  EXPECT_GT(planner.Grid()[1], 1.0f);
  EXPECT_LT(planner.Grid()[1], 2.0f);
  EXPECT_EQ(planner.Grid()[2], -1.0f);

  // When every cost is equal, each cell is the dearest, so every cell becomes 1 + 1 = 2.
  const std::vector<double> equal(6, 7.25);
  ASSERT_TRUE(planner.Setup(Request(equal, 3, 2, {0, 0}, {2, 1})));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(planner.Grid()[i], 2.0f);
}

TEST(PlannerSetup, HoldsTheWeightAndSizesTheStorage) {
  const std::vector<double> costs(20, 1.0);
  const struct {
    float weight, held;
  } weights[] = {{-3, 0}, {0, 0}, {0.25f, 0.25f}, {1, 1}, {5, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}};
  // The held weight is clamped into [0, 1]: -3 becomes 0, 5 becomes 1, and NaN is held as 1.
  for (const auto& w : weights) {
    AStarPlanner planner;
    ASSERT_TRUE(planner.Setup(Request(costs, 5, 4, {0, 0}, {4, 3}, w.weight)));
    EXPECT_EQ(planner.Request().weight, w.held) << w.weight;
  }

  const struct {
    uint32_t maxNodes, pool;
  } pools[] = {{0, 20}, {7, 7}, {20, 20}, {4000000000u, 20}};
  // On this 20-cell grid, maxNodes 0 and 4000000000 both give a pool of 20 nodes, while 7 and 20
  // are taken as asked.
  for (const auto& p : pools) {
    AStarPlanner planner;
    PathRequest r = Request(costs, 5, 4, {0, 0}, {4, 3});
    r.maxNodes = p.maxNodes;
    ASSERT_TRUE(planner.Setup(r));
    EXPECT_EQ(planner.Pool().Count(), p.pool) << "maxNodes " << p.maxNodes;
    // Setup takes no node from the pool.
    EXPECT_EQ(planner.Pool().Used(), 0u);
  }
}

// ------------------------------------------------------------------ search

struct PinnedCase {
  const char* what;
  std::vector<double> costs;
  int width, height;
  Cell start, goal;
  float weight;
  // Every cell from the start to the goal, both included.
  Path path;
  // The expected sum of the normalised costs of the cells entered after the start; the start's own
  // cost is never added.
  float cost;
};

// Each of these paths follows from the search order alone: neighbours up,
// right, left, down; priorities as 32-bit floats; the oldest of equal
// priorities first; the goal recognised when it leaves the open list.
TEST(AStarSearch, FindsExactlyThePinnedPath) {
  // 5 x 4, 0 blocks; different weights pick different paths here.
  const std::vector<double> mixed = {1, 5, 5, 1, 5,  //
                                     5, 1, 5, 1, 5,  //
                                     0, 1, 5, 5, 1,  //
                                     5, 0, 1, 5, 1};
  // 4 x 3: with weight 1 the cell (1, 1) is closed by way of (1, 0) first and
  // reopened when the cheaper way through (0, 1) comes up.
  const std::vector<double> reopen = {9, 9, 0, 1,  //
                                      1, 9, 0, 9,  //
                                      0, 1, 1, 9};
  const std::vector<double> maze = {1, 1, 1, 1, 1,  //
                                    0, 0, 0, 0, 1,  //
                                    1, 1, 1, 1, 1,  //
                                    1, 0, 0, 0, 0,  //
                                    1, 1, 1, 1, 1};
  // Uniform costs of 1 or 3 normalise to 2 per cell, so four steps cost 8, eight steps cost 16 and
  // the maze's 16 steps cost 32. In mixed the dearest cost is 5, so 1 becomes 1.2 and 5 becomes 2.
  // The weight-0 path enters 2 + 1.2 + 2 + 1.2 + 2 + 1.2 + 1.2 = 10.8, and the weight-1 path
  // enters 2 + 2 + 1.2 + 2 + 2 + 1.2 + 1.2 = 11.6.
  const PinnedCase cases[] = {
      {"ties on a 3x3 grid go right before down", std::vector<double>(9, 1), 3, 3, {0, 0}, {2, 2}, 0.5f,
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, 8},
      {"ties on a 6x4 grid", std::vector<double>(24, 3), 6, 4, {0, 0}, {5, 3}, 0.5f,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}, {5, 3}}, 16},
      {"ties on a 6x4 grid, backwards: up before left", std::vector<double>(24, 3), 6, 4, {5, 3}, {0, 0}, 0.5f,
       {{5, 3}, {5, 2}, {5, 1}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}, 16},
      {"weight 0 from the centre", std::vector<double>(9, 1), 3, 3, {1, 1}, {0, 0}, 0.0f,
       {{1, 1}, {1, 0}, {0, 0}}, 4},
      {"weight 1 from the centre", std::vector<double>(9, 1), 3, 3, {1, 1}, {2, 0}, 1.0f,
       {{1, 1}, {1, 0}, {2, 0}}, 4},
      {"cheapest path at weight 0", mixed, 5, 4, {0, 0}, {4, 3}, 0.0f,
       {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}}, 10.8f},
      {"an equally cheap path at weight 0.5", mixed, 5, 4, {0, 0}, {4, 3}, 0.5f,
       {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 3}}, 10.8f},
      {"straight for the goal at weight 1", mixed, 5, 4, {0, 0}, {4, 3}, 1.0f,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}}, 11.6f},
      {"a closed cell reopened at a lower cost", reopen, 4, 3, {0, 0}, {3, 0}, 1.0f,
       {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {3, 2}, {3, 1}, {3, 0}}, 10.444445f},
      {"through a maze", maze, 5, 5, {0, 0}, {4, 4}, 0.5f,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 3}, {0, 4},
        {1, 4}, {2, 4}, {3, 4}, {4, 4}},
       32},
      {"around a block: right before left", {1, 1, 1, 1, 0, 1, 1, 1, 1}, 3, 3, {1, 0}, {1, 2}, 0.5f,
       {{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}}, 8},
      {"around a block: up before down", {1, 1, 1, 1, 0, 1, 1, 1, 1}, 3, 3, {0, 1}, {2, 1}, 0.5f,
       {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}}, 8},
      {"from a blocked start", {0, 1, 1, 1, 1, 1}, 3, 2, {0, 0}, {2, 1}, 0.5f,
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}}, 6},
  };
  // In reopen the dearest cost is 9, so 1 becomes 1 + 1/9 and 9 becomes 2. Its path enters four
  // cells of cost 1 and three of cost 9, giving 4.4444 + 6 = 10.444445. The blocked start is still
  // searched from, and its three steps cost 2 each, for 6.
  for (const auto& c : cases) {
    AStarPlanner planner;
    const Path path = SearchPath(planner, Request(c.costs, c.width, c.height, c.start, c.goal, c.weight));
    EXPECT_EQ(path, c.path) << c.what;
    EXPECT_EQ(planner.GetPathLength(), c.path.size()) << c.what;
    // FLOAT_EQ allows a few ulps, because the planner sums in float and sums such as 10.8 are not
    // exact there.
    EXPECT_FLOAT_EQ(planner.GetPathCost(), c.cost) << c.what;
  }
}

TEST(AStarSearch, AStepToANeighbourCostsThatNeighboursNormalisedCost) {
  const std::vector<double> costs = {4, 1, 8, 2};
  AStarPlanner planner;
  const Path path = SearchPath(planner, Request(costs, 2, 2, {0, 0}, {1, 0}));
  EXPECT_EQ(path, (Path{{0, 0}, {1, 0}}));
  EXPECT_EQ(planner.GetPathLength(), 2u);
  // The dearest cost is 8, so (1, 0), with cost 1, becomes 1 + 1/8 = 1.125. The start's cost of 4
  // is not added, so the whole path costs that one step.
  EXPECT_EQ(planner.GetPathCost(), static_cast<float>(1.0 / 8 + 1));
}

TEST(AStarSearch, AnUnreachableGoalEndsWithoutAResultAfterExpandingEveryReachableCell) {
  const std::vector<double> walled = {1, 1, 0, 1,  //
                                      1, 1, 0, 1,  //
                                      1, 1, 0, 1};
  const std::vector<double> blockedGoal = {1, 1, 1,  //
                                           1, 1, 1,  //
                                           1, 1, 0};
  const struct {
    const char* what;
    const std::vector<double>& costs;
    int width, height;
    Cell goal;
    uint32_t reachable;
  } cases[] = {{"goal behind a wall", walled, 4, 3, {3, 1}, 6}, {"goal blocked", blockedGoal, 3, 3, {2, 2}, 8}};
  // With no way to the goal, the search drains the open list and every reachable cell ends up
  // closed, whatever the weight: 6 cells left of the wall, or 8 around the blocked goal.
  for (const auto& c : cases) {
    for (float weight : {0.0f, 0.5f, 1.0f}) {
      AStarPlanner planner;
      ASSERT_TRUE(planner.Setup(Request(c.costs, c.width, c.height, {0, 0}, c.goal, weight)));
      ASSERT_TRUE(planner.Start());
      // Search reports true for a search that finishes without a path; false is reserved for
      // running out of storage, as the storage test shows.
      EXPECT_TRUE(planner.Search()) << c.what;
      EXPECT_EQ(planner.Result(), nullptr) << c.what;
      EXPECT_EQ(planner.GetPathLength(), 0u);
      // -1 is the cost reported when there is no path.
      EXPECT_EQ(planner.GetPathCost(), -1.0f);
      EXPECT_EQ(planner.GetOpenCount(), 0u);
      EXPECT_EQ(planner.GetClosedCount(), c.reachable) << c.what;
      EXPECT_TRUE(planner.Ready());
    }
  }
}

TEST(AStarSearch, ClearingAndSearchingAgainGivesTheSamePathFromTheSamePool) {
  std::mt19937 rng(7);
  std::vector<double> costs(30 * 20);
  // About one cell in eight blocks, and the others cost 1 to 9. The second rng() call happens only
  // for passable cells, yet the grid is still fixed by the seed.
  for (double& c : costs) c = rng() % 8 == 0 ? 0 : 1 + rng() % 9;
  // Start (0, 0) and goal (29, 19) are forced to cost 1, so the goal is never blocked.
  costs[0] = costs.back() = 1;
  InspectablePlanner planner;
  const Path first = SearchPath(planner, Request(costs, 30, 20, {0, 0}, {29, 19}));
  ASSERT_FALSE(first.empty());
  const float cost = planner.GetPathCost();
  const uint32_t used = planner.Pool().Used();
  // Used counts the nodes taken from the pool; equality with the open and closed counts shows that
  // no node is lost or counted twice.
  EXPECT_EQ(used, planner.GetOpenCount() + planner.GetClosedCount()) << "every node is open or closed";
  // Looks up the goal's coordinates directly in the closed hash; the answer must be the very
  // result node.
  NodeHashCursor goal(&planner.closed);
  EXPECT_EQ(goal.Find(29, 19), planner.Result()) << "the goal node is closed";

  // Clear drops the search but keeps the set-up, so Start can run again on the same grid and
  // request.
  planner.Clear();
  EXPECT_EQ(planner.Pool().Used(), 0u);
  EXPECT_EQ(planner.GetOpenCount(), 0u);
  EXPECT_EQ(planner.GetClosedCount(), 0u);
  EXPECT_EQ(planner.Result(), nullptr);

  for (int again = 0; again < 2; ++again) {
    ASSERT_TRUE(planner.Start());
    ASSERT_TRUE(planner.Search());
    EXPECT_EQ(ResultPath(planner), first);
    EXPECT_EQ(planner.GetPathCost(), cost);
    // A rerun takes exactly as many nodes from the pool as the first search did.
    EXPECT_EQ(planner.Pool().Used(), used);
    // The second round starts again without a clear: the start gives the
    // old search back first.
  }
  EXPECT_EQ(planner.SearchCount(), 1);
}

TEST(AStarSearch, ASecondSetUpReplacesGridStorageAndRequest) {
  AStarPlanner planner;
  const std::vector<double> big(64 * 64, 1.0);
  ASSERT_FALSE(SearchPath(planner, Request(big, 64, 64, {0, 0}, {63, 63})).empty());
  const std::vector<double> small = {1, 1, 0, 1};
  // (0, 1) blocks, so the only way is right, then down.
  EXPECT_EQ(SearchPath(planner, Request(small, 2, 2, {0, 0}, {1, 1})), (Path{{0, 0}, {1, 0}, {1, 1}}));
  // The pool shrinks to the 4 cells of the 2 x 2 grid instead of keeping the 4096 nodes of the
  // first set-up.
  EXPECT_EQ(planner.Pool().Count(), 4u);

  // Unlike Clear, Reset also drops the grid and the request.
  planner.Reset();
  EXPECT_EQ(planner.Grid(), nullptr);
  EXPECT_EQ(planner.Result(), nullptr);
  EXPECT_EQ(planner.Request().width, 0);
  EXPECT_FALSE(planner.Start()) << "no grid to search";
  // Searching with nothing started still reports true and leaves no result.
  EXPECT_TRUE(planner.Search());
  EXPECT_EQ(planner.Result(), nullptr);
  planner.Reset();  // without a grid: nothing to do
}

// Weight 0 orders by cost alone and weight 0.5 by cost plus distance, which
// never overestimates since every step costs at least 1: both find a
// cheapest path, as a plain Dijkstra over the same normalised grid does.
TEST(AStarSearch, WeightsZeroAndOneHalfFindACheapestPath) {
  std::mt19937 rng(99);
  for (int round = 0; round < 30; ++round) {
    const int w = 8 + static_cast<int>(rng() % 20), h = 8 + static_cast<int>(rng() % 20);
    std::vector<double> costs(w * h);
    // About a quarter of the cells block, and the others cost 1 to 20.
    for (double& c : costs) c = rng() % 4 == 0 ? 0 : 1 + rng() % 20;
    const Cell start{static_cast<int>(rng() % w), static_cast<int>(rng() % h)};
    Cell goal{static_cast<int>(rng() % w), static_cast<int>(rng() % h)};
    // Setup refuses a goal equal to the start, so the goal is moved one cell right, wrapping
    // within the row so it stays on the grid.
    if (goal == start) goal.first = (goal.first + 1) % w;

    AStarPlanner planner;
    // This planner is set up only so its normalised grid can be read; the reference search then
    // uses exactly the planner's float costs.
    ASSERT_TRUE(planner.Setup(Request(costs, w, h, start, goal, 0.0f)));
    const float* grid = planner.Grid();
    std::vector<double> best(w * h, std::numeric_limits<double>::infinity());
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    best[start.first + start.second * w] = 0;
    queue.push({0, start.first + start.second * w});
    while (!queue.empty()) {
      auto [d, i] = queue.top();
      queue.pop();
      // A stale entry: a cheaper distance for this cell was pushed later, so this one is skipped
      // instead of being updated in the queue.
      if (d > best[i]) continue;
      const int x = i % w, y = i / w;
      // The same four neighbours as the planner; their order does not change the distance found.
      const Cell next[] = {{x, y - 1}, {x + 1, y}, {x - 1, y}, {x, y + 1}};
      for (auto [nx, ny] : next) {
        if (nx < 0 || nx >= w || ny < 0 || ny >= h || grid[nx + ny * w] < 0) continue;
        // Entering a cell adds that cell's own cost, as the planner does, so the start's cost
        // never counts.
        const double nd = d + grid[nx + ny * w];
        if (nd < best[nx + ny * w]) {
          best[nx + ny * w] = nd;
          queue.push({nd, nx + ny * w});
        }
      }
    }
    // Infinity when the goal is cut off or blocked; the planners must then find nothing.
    const double optimum = best[goal.first + goal.second * w];

    for (float weight : {0.0f, 0.5f}) {
      AStarPlanner p;
      const Path path = SearchPath(p, Request(costs, w, h, start, goal, weight));
      if (std::isinf(optimum)) {
        EXPECT_TRUE(path.empty());
        continue;
      }
      ASSERT_FALSE(path.empty()) << "round " << round;
      // A relative tolerance, because the planner adds float costs whose rounding error grows with
      // the length of the path.
      EXPECT_NEAR(p.GetPathCost(), optimum, 1e-4 * optimum) << "round " << round << " weight " << weight;
      // Without diagonals, each step changes exactly one coordinate by exactly one.
      for (size_t k = 1; k < path.size(); ++k)
        EXPECT_EQ(std::abs(path[k].first - path[k - 1].first) + std::abs(path[k].second - path[k - 1].second), 1);
    }
  }
}

TEST(AStarSearch, DiagonalStepsWhenAllowedEvenBetweenTwoBlockedCells) {
  const std::vector<double> corner = {1, 0,  //
                                      0, 1};
  // diagonalCost is a byte field; both of its values are tried.
  for (uint8_t diagonalCost : {0, 1}) {
    AStarPlanner planner;
    PathRequest r = Request(corner, 2, 2, {0, 0}, {1, 1});
    r.diagonalCost = diagonalCost;
    EXPECT_TRUE(SearchPath(planner, r).empty()) << "straight steps only: diagonalCost changes nothing";
    r.allowDiagonal = 1;
    // The single diagonal step is taken even though both cells it passes between, (1, 0) and (0,
    // 1), block.
    EXPECT_EQ(SearchPath(planner, r), (Path{{0, 0}, {1, 1}}));
    // (1, 1) normalises to 2. With diagonalCost 1 the step is expected to cost 2 × 1.4142137f, the
    // factor widened to double, multiplied, then rounded back to float; with diagonalCost 0 it
    // costs the plain 2.
    const float expected = diagonalCost ? static_cast<float>(2.0 * double{1.4142137f}) : 2.0f;
    EXPECT_EQ(planner.GetPathCost(), expected);
  }

  const std::vector<double> open(9, 1);
  AStarPlanner planner;
  PathRequest r = Request(open, 3, 3, {0, 0}, {2, 2});
  r.allowDiagonal = 1;
  // Two diagonal steps through the centre are taken instead of four straight ones.
  EXPECT_EQ(SearchPath(planner, r), (Path{{0, 0}, {1, 1}, {2, 2}}));
}

// A pool or open list chosen smaller than the grid can run out; the search
// then ends without a path and still gives every node back on clear.
TEST(AStarSearch, StorageSmallerThanTheGridEndsTheSearchWithoutLosingNodes) {
  const std::vector<double> costs(10 * 10, 1.0);
  const struct {
    const char* what;
    uint32_t maxNodes, maxOpen;
  } cases[] = {{"pool of 5", 5, 0}, {"open list of 1", 0, 1}, {"both tiny", 2, 2}};
  for (const auto& c : cases) {
    AStarPlanner planner;
    PathRequest r = Request(costs, 10, 10, {0, 0}, {9, 9});
    r.maxNodes = c.maxNodes;
    r.maxOpen = c.maxOpen;
    ASSERT_TRUE(planner.Setup(r));
    ASSERT_TRUE(planner.Start());
    // false marks a search cut short by storage, unlike the true of a search that finishes without
    // a path.
    EXPECT_FALSE(planner.Search()) << c.what;
    EXPECT_EQ(planner.Result(), nullptr);
    // Every node taken is still either open or closed after running out, so Clear can hand them
    // all back.
    EXPECT_EQ(planner.Pool().Used(), planner.GetOpenCount() + planner.GetClosedCount()) << c.what;
    planner.Clear();
    EXPECT_EQ(planner.Pool().Used(), 0u) << c.what;
  }

  // Enough for a short path along the edge.
  AStarPlanner planner;
  // The goal is two cells along the top edge, which eight nodes and eight open slots can reach.
  PathRequest r = Request(costs, 10, 10, {0, 0}, {2, 0});
  r.maxNodes = 8;
  r.maxOpen = 8;
  EXPECT_EQ(SearchPath(planner, r), (Path{{0, 0}, {1, 0}, {2, 0}}));
}

}  // namespace
