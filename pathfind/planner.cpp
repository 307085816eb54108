// Grid set-up and the weighted A* search.
#include "planner.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

// Neighbour order: diagonal and straight cells interleaved as the search
// visits them; ties between equal priorities then fall out the same way on
// every run.
struct Step {
  int dx, dy;
  bool diagonal;
};
constexpr Step kSteps[8] = {
    {-1, -1, true}, {0, -1, false}, {1, -1, true},  {1, 0, false},
    {-1, 0, false}, {-1, 1, true},  {0, 1, false},  {1, 1, true},
};

// A caller's cost as the grid's float: anything not above 0 is blocked, and
// so are costs that are not numbers or are infinite; a finite cost too large
// for a float is held at the largest float so that it stays the most
// expensive cell instead of turning the normalised grid into NaNs.
float CellCost(double c) {
  if (!(c > 0) || std::isinf(c)) return Planner::kBlocked;
  if (c > FLT_MAX) return FLT_MAX;
  const float f = static_cast<float>(c);
  return f > 0 ? f : Planner::kBlocked;
}

float HoldWeight(float w) {
  if (std::isnan(w) || w > 1) return 1;
  if (w < 0) return 0;
  return w;
}

}  // namespace

// --- Planner -------------------------------------------------------------

Planner::Planner() = default;

Planner::~Planner() {
  Planner::Clear();
  grid.reset();
}

bool Planner::Setup(const PathRequest& req) {
  if (req.startX < 0 || req.startX >= req.width || req.startY < 0 || req.startY >= req.height) return false;
  if (req.goalX < 0 || req.goalX >= req.width || req.goalY < 0 || req.goalY >= req.height) return false;
  if (req.startX == req.goalX && req.startY == req.goalY) return false;
  if (req.costs == nullptr) return false;
  const uint64_t cells64 = static_cast<uint64_t>(req.width) * static_cast<uint64_t>(req.height);
  if (cells64 > UINT32_MAX) return false;  // the pool and the open list count in 32 bits
  const uint32_t cells = static_cast<uint32_t>(cells64);

  // The old search's nodes are about to be remade: nothing may still point
  // at them.
  Clear();
  if (grid) Reset();
  grid.reset(new (std::nothrow) float[cells]);
  if (!grid) return false;

  float largest = -1.0f;
  for (uint32_t i = 0; i < cells; ++i) {
    const float f = CellCost(req.costs[i]);
    grid[i] = f;
    if (f > largest) largest = f;
  }
  if (!(largest > 0)) return false;
  for (uint32_t i = 0; i < cells; ++i) {
    if (grid[i] > 0) grid[i] = static_cast<float>(static_cast<double>(grid[i]) / largest + 1.0);
  }

  // Every cell has at most one node at a time, so room beyond width x height
  // could never be used; a larger request is held to it.
  const uint32_t nodeCount = req.maxNodes == 0 || req.maxNodes > cells ? cells : req.maxNodes;
  const uint32_t openCount = req.maxOpen == 0 || req.maxOpen > cells ? cells : req.maxOpen;
  if (!pool.Allocate(nodeCount)) return false;
  if (!open.Resize(openCount)) return false;
  closed.Init(req.hashBits);

  request = req;
  result = nullptr;
  request.weight = HoldWeight(request.weight);
  searchCount = 0;
  ready = 1;
  return true;
}

bool Planner::Start() {
  ready = 0;
  searchCount = 0;
  result = nullptr;
  return true;
}

void Planner::Clear() {
  const uint32_t size = open.Size();
  for (uint32_t i = 0; i < size; ++i) pool.Give(open.At(i));
  open.Clear();
  closed.Clear(pool);
  result = nullptr;
  ready = 1;
}

float Planner::GetPathCost() const { return result != nullptr ? result->cost : -1.0f; }

uint32_t Planner::GetPathLength() const {
  uint32_t n = 0;
  for (const Node* p = result; p != nullptr; p = p->parent) ++n;
  return n;
}

void Planner::Reset() {
  if (!grid) return;
  grid.reset();
  searchCount = 0;
  result = nullptr;
  request = PathRequest{};
}

// --- AStarPlanner --------------------------------------------------------

AStarPlanner::~AStarPlanner() = default;

bool AStarPlanner::Start() {
  // A search left behind is given back first, so a new one begins from the
  // same empty state as after set-up.
  if (pool.Used() > 0 || !open.IsEmpty()) Clear();
  Planner::Start();
  if (!grid) return false;
  Node* node = pool.Take();
  if (node == nullptr) return false;
  node->cost = 0.0f;
  node->parent = nullptr;
  node->x = request.startX;
  node->y = request.startY;
  if (!open.PushBack(node)) {
    pool.Give(node);
    return false;
  }
  return true;
}

// Highest priority at index 0, lowest at the back; a new node goes in front
// of every entry of equal priority, so among equals the oldest leaves first.
bool AStarPlanner::InsertSorted(Node* node) {
  const float p = node->priority;
  uint32_t lo = 0;
  uint32_t hi = open.Size();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (open.At(mid)->priority > p)
      lo = mid + 1;
    else
      hi = mid;
  }
  return open.InsertAt(lo, node);
}

// A pool or open list chosen smaller than the grid has run out. Everything
// taken stays in the open list or the closed table, so Clear still gives the
// whole pool back.
bool AStarPlanner::OutOfStorage(Node* current) {
  closed.Insert(current);
  result = nullptr;
  ready = 1;
  return false;
}

bool AStarPlanner::Search() {
  ++searchCount;
  if (!grid) {
    ready = 1;
    return true;
  }
  const int32_t width = request.width;
  const int32_t height = request.height;
  const int32_t goalX = request.goalX;
  const int32_t goalY = request.goalY;
  const double weight = request.weight;

  while (!open.IsEmpty()) {
    Node* current = open.Back();
    open.PopBack();
    if (current->x == goalX && current->y == goalY) {
      closed.Insert(current);
      ready = 1;
      result = current;
      return true;
    }

    for (const Step& s : kSteps) {
      if (s.diagonal && !request.allowDiagonal) continue;
      const int64_t nx64 = int64_t{current->x} + s.dx;
      const int64_t ny64 = int64_t{current->y} + s.dy;
      if (nx64 < 0 || nx64 >= width || ny64 < 0 || ny64 >= height) continue;
      const int32_t nx = static_cast<int32_t>(nx64);
      const int32_t ny = static_cast<int32_t>(ny64);
      const float v = grid[static_cast<uint32_t>(nx) + static_cast<uint32_t>(ny) * static_cast<uint32_t>(width)];
      if (v == kBlocked) continue;

      const double stepCost = s.diagonal && request.diagonalCost ? double{v} * double{kDiagonalFactor} : double{v};
      const float g = static_cast<float>(double{current->cost} + stepCost);
      const int64_t h = std::llabs(int64_t{goalX} - nx) + std::llabs(int64_t{goalY} - ny);
      const float priority = static_cast<float>((static_cast<double>(h) - g) * weight + g);

      NodeHashCursor cursor(&closed);
      if (Node* node = cursor.Find(nx, ny)) {
        if (g < node->cost) {
          if (open.Size() >= open.Capacity()) return OutOfStorage(current);
          cursor.Remove();
          node->parent = current;
          node->cost = g;
          node->priority = priority;
          InsertSorted(node);
        }
        continue;
      }

      bool seen = false;
      for (uint32_t i = open.Size(); i-- > 0;) {
        Node* node = open.At(i);
        if (node->x != nx || node->y != ny) continue;
        seen = true;
        if (g < node->cost) {
          open.EraseAt(i);
          node->parent = current;
          node->cost = g;
          node->priority = priority;
          InsertSorted(node);
        }
        break;
      }
      if (seen) continue;

      if (open.Size() >= open.Capacity()) return OutOfStorage(current);
      Node* node = pool.Take();
      if (node == nullptr) return OutOfStorage(current);
      node->x = nx;
      node->y = ny;
      node->parent = current;
      node->cost = g;
      node->priority = priority;
      InsertSorted(node);
    }
    closed.Insert(current);
  }
  ready = 1;
  return true;
}
