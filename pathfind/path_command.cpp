// The path command: one planner per call, gone before the command returns.
#include "path_command.h"

#include <cmath>

#include "numbers.h"
#include "planner.h"

double FindPath(EngineArray<double>& costs, EngineArray<double>& path, double weight, double startX, double startY,
                double goalX, double goalY) {
  AStarPlanner planner;

  PathRequest request{};
  request.startX = morvane::ToInt(startX);
  request.startY = morvane::ToInt(startY);
  request.goalX = morvane::ToInt(goalX);
  request.goalY = morvane::ToInt(goalY);
  request.diagonalCost = 1;
  request.allowDiagonal = 0;
  request.maxNodes = 0;
  request.maxOpen = 0;
  request.hashBits = 8;
  request.weight = std::isnan(weight) || weight >= 1 ? 1.0f : weight < 0 ? 0.0f : static_cast<float>(weight);
  request.width = costs.extent1;
  request.height = costs.extent2;
  request.costs = costs.data;

  if (!planner.Setup(request)) return 0;
  // A blocked goal can never be entered; the search would only expand every
  // reachable cell to find that out, so it is skipped.
  const float* grid = planner.Grid();
  const size_t goal = static_cast<size_t>(request.goalX) + static_cast<size_t>(request.goalY) * request.width;
  if (grid[goal] != Planner::kBlocked) {
    planner.Start();
    planner.Search();
  }

  // A path visits each cell at most once, so it is never longer than the
  // pool; the bound only guards the walk.
  const uint32_t limit = planner.Pool().Count();
  uint32_t n = 0;
  for (const Node* p = planner.Result(); p != nullptr && n < limit; p = p->parent) ++n;

  if (n == 0) {
    path.Dimension(0, 0, 0, 0);
    return 0;
  }
  path.Dimension(n, 2, 0, 0);
  uint32_t k = 1;
  for (const Node* p = planner.Result(); p != nullptr && k <= n; p = p->parent, ++k) {
    const int i = static_cast<int>(n - k);
    path.At(i, 0) = p->x;
    path.At(i, 1) = p->y;
  }
  planner.Clear();
  return path.extent1;
}
