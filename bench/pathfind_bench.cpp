// Grid path finding against a plain textbook A* (binary heap, the same four
// neighbours, Manhattan heuristic, the same normalised grid) in the same run.
//
// PlannerVsTextbook/<n>: each iteration runs one planner search (clear, start,
// search) and one textbook search from corner to corner of an n x n grid with
// random obstacles and random costs, and checks that both paths cost the same
// at weight 0.5. Counters: planner_ms and textbook_ms per search, nodes
// expanded per second for each, and ratio = planner time / textbook time.
// FindPathCommand/<n>: the whole path command (set-up included), per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include "engine_array.h"
#include "path_command.h"
#include "planner.h"

namespace {

struct Scene {
  int size = 0;
  std::vector<double> costs;
};

bool CornersConnected(const Scene& s) {
  const int n = s.size;
  std::vector<uint8_t> seen(s.costs.size(), 0);
  std::vector<int> stack = {0};
  seen[0] = 1;
  while (!stack.empty()) {
    const int cell = stack.back();
    stack.pop_back();
    if (cell == n * n - 1) return true;
    const int x = cell % n, y = cell / n;
    const int nx[4] = {x, x + 1, x - 1, x}, ny[4] = {y - 1, y, y, y + 1};
    for (int k = 0; k < 4; ++k) {
      if (nx[k] < 0 || nx[k] >= n || ny[k] < 0 || ny[k] >= n) continue;
      const int next = nx[k] + ny[k] * n;
      if (seen[next] || !(s.costs[next] > 0)) continue;
      seen[next] = 1;
      stack.push_back(next);
    }
  }
  return false;
}

// About a fifth of the cells blocked, the rest costing 1 to 10; the corners
// are kept open and a seed is chosen for which the corners are connected.
Scene MakeScene(int size) {
  for (uint32_t seed = 1;; ++seed) {
    Scene s;
    s.size = size;
    s.costs.resize(static_cast<size_t>(size) * size);
    std::mt19937 rng(seed * 7919u + static_cast<uint32_t>(size));
    for (double& c : s.costs) c = rng() % 5 == 0 ? 0.0 : 1.0 + rng() % 10;
    s.costs.front() = s.costs.back() = 1.0;
    if (CornersConnected(s)) return s;
  }
}

PathRequest CornerToCorner(const Scene& s) {
  PathRequest r{};
  r.goalX = r.goalY = s.size - 1;
  r.diagonalCost = 1;
  r.hashBits = 8;
  r.weight = 0.5f;
  r.width = r.height = s.size;
  r.costs = s.costs.data();
  return r;
}

struct TextbookResult {
  double cost = -1;
  uint64_t expanded = 0;
};

// The reference: lazy-deletion binary heap keyed by g + h, a cost and a closed
// flag per cell, the grid normalised as the planner normalises it.
TextbookResult TextbookAStar(const std::vector<float>& grid, int w, int h, int sx, int sy, int gx, int gy) {
  struct Entry {
    double f;
    uint64_t order;
    int cell;
    bool operator>(const Entry& o) const { return f != o.f ? f > o.f : order > o.order; }
  };
  std::vector<double> g(grid.size(), INFINITY);
  std::vector<uint8_t> closed(grid.size(), 0);
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  uint64_t order = 0;
  const int start = sx + sy * w, goal = gx + gy * w;
  g[start] = 0;
  heap.push({static_cast<double>(std::abs(gx - sx) + std::abs(gy - sy)), order++, start});
  TextbookResult out;
  while (!heap.empty()) {
    const Entry e = heap.top();
    heap.pop();
    if (closed[e.cell]) continue;
    closed[e.cell] = 1;
    ++out.expanded;
    if (e.cell == goal) {
      out.cost = g[goal];
      return out;
    }
    const int x = e.cell % w, y = e.cell / w;
    const int nx[4] = {x, x + 1, x - 1, x}, ny[4] = {y - 1, y, y, y + 1};
    for (int k = 0; k < 4; ++k) {
      if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
      const int n = nx[k] + ny[k] * w;
      if (grid[n] < 0 || closed[n]) continue;
      const double ng = g[e.cell] + grid[n];
      if (ng < g[n]) {
        g[n] = ng;
        heap.push({ng + std::abs(gx - nx[k]) + std::abs(gy - ny[k]), order++, n});
      }
    }
  }
  return out;
}

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void PlannerVsTextbook(benchmark::State& state) {
  const Scene scene = MakeScene(static_cast<int>(state.range(0)));
  const int n = scene.size;
  AStarPlanner planner;
  if (!planner.Setup(CornerToCorner(scene))) {
    state.SkipWithError("set-up refused");
    return;
  }
  const std::vector<float> grid(planner.Grid(), planner.Grid() + static_cast<size_t>(n) * n);

  double plannerMs = 0, textbookMs = 0;
  uint64_t plannerNodes = 0, textbookNodes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    planner.Clear();
    planner.Start();
    planner.Search();
    const auto t1 = std::chrono::steady_clock::now();
    const TextbookResult reference = TextbookAStar(grid, n, n, 0, 0, n - 1, n - 1);
    const auto t2 = std::chrono::steady_clock::now();
    plannerMs += Millis(t1 - t0);
    textbookMs += Millis(t2 - t1);
    plannerNodes += planner.GetClosedCount();
    textbookNodes += reference.expanded;

    const double cost = planner.GetPathCost();
    if (planner.Result() == nullptr || std::fabs(cost - reference.cost) > 1e-4 * reference.cost) {
      state.SkipWithError("the planner and the textbook search found paths of different cost");
      return;
    }
    benchmark::DoNotOptimize(cost);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["planner_ms"] = plannerMs / runs;
  state.counters["textbook_ms"] = textbookMs / runs;
  state.counters["planner_nodes_per_s"] = plannerNodes / (plannerMs / 1000);
  state.counters["textbook_nodes_per_s"] = textbookNodes / (textbookMs / 1000);
  state.counters["ratio"] = plannerMs / textbookMs;
}
BENCHMARK(PlannerVsTextbook)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

void FindPathCommand(benchmark::State& state) {
  const Scene scene = MakeScene(static_cast<int>(state.range(0)));
  const int n = scene.size;
  EngineArray<double> costs;
  costs.Dimension(n, n, 0, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) costs.At(x, y) = scene.costs[static_cast<size_t>(x) + static_cast<size_t>(y) * n];
  EngineArray<double> path;
  for (auto _ : state) benchmark::DoNotOptimize(FindPath(costs, path, 0.5, 0, 0, n - 1, n - 1));
  state.counters["path_cells"] = path.extent1;
}
BENCHMARK(FindPathCommand)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
