// Weighted A* over a rectangular grid of cell costs.
//
// Planner owns the search state (node pool, open list sorted by priority,
// closed table, the normalised cost grid and the request in force); Setup
// turns a PathRequest's costs into that grid and sizes the storage once, so
// Start and Search allocate nothing. AStarPlanner supplies the search. The
// order of the search is fixed (neighbour order, first in first out among
// equal priorities, 32-bit float costs and priorities), so every run over the
// same grid gives the same path, cell for cell.
// Relies on node_storage.h.
#pragma once

#include <cstdint>
#include <memory>

#include "node_storage.h"

struct PathRequest {
  int32_t startX;
  int32_t startY;
  int32_t goalX;
  int32_t goalY;
  uint8_t diagonalCost;   // non-zero: a diagonal step costs 1.4142137 x the cell entered
  uint8_t allowDiagonal;  // non-zero: the four diagonal neighbours are visited too
  uint32_t maxNodes;      // pool size; 0 means width x height
  uint32_t maxOpen;       // open-list capacity; 0 means width x height
  uint32_t hashBits;      // the closed table has 2^hashBits buckets (even, at most 24)
  float weight;           // share of the distance estimate in the priority, 0 to 1
  int32_t width;
  int32_t height;
  const double* costs;    // width x height caller's costs, cell (x, y) at x + y x width; not owned
};

class Planner {
 public:
  // The factor of a diagonal step: the float nearest to 1.4142137.
  static constexpr float kDiagonalFactor = 1.4142137f;
  static constexpr float kBlocked = -1.0f;

  Planner();
  virtual ~Planner();
  Planner(const Planner&) = delete;
  Planner& operator=(const Planner&) = delete;

  // Checks the request, builds the normalised grid (blocked cells -1, every
  // other cell above 1 and at most 2) and sizes pool, open list and closed
  // table. False when the request is refused.
  bool Setup(const PathRequest& req);
  // Begins a search on the set-up grid.
  virtual bool Start();
  // Runs the search to its end. Afterwards `result` is the goal node, or null
  // when the goal cannot be reached.
  virtual bool Search() = 0;
  // Gives every node back to the pool, so Start and Search may run again.
  virtual void Clear();

  float GetPathCost() const;
  uint32_t GetPathLength() const;
  uint32_t GetOpenCount() const { return open.Size(); }
  uint32_t GetClosedCount() const { return closed.Count(); }
  // Frees the grid and forgets the request.
  void Reset();

  const Node* Result() const { return result; }
  const PathRequest& Request() const { return request; }
  const float* Grid() const { return grid.get(); }
  const NodeFactory& Pool() const { return pool; }
  bool Ready() const { return ready != 0; }
  int32_t SearchCount() const { return searchCount; }

 protected:
  uint8_t ready = 1;
  NodeFactory pool;
  PathRequest request{};
  std::unique_ptr<float[]> grid;
  int32_t searchCount = 0;
  FixedDeque<Node*> open;
  NodeHashTable closed;
  Node* result = nullptr;
};

class AStarPlanner : public Planner {
 public:
  ~AStarPlanner() override;
  bool Start() override;
  // True when the search ran to its end; false only when a pool or open list
  // sized below width x height ran out, which ends the search without a path.
  bool Search() override;

 private:
  bool InsertSorted(Node* node);
  bool OutOfStorage(Node* current);
};
