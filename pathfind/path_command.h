// The path command: a weighted A* search over a two-dimensional array of cell
// costs, answered as an n x 2 array of cells from the start to the goal.
//
// Costs of 0 or less (and costs that are not numbers or are infinite) block a
// cell; the others are normalised so that the dearest cell costs 2. Only the
// four straight neighbours are visited. Relies on planner.h and the runtime's
// EngineArray.
#pragma once

#include "engine_array.h"

// Searches the first plane of `costs` (element (x, y) at x + y * first extent)
// from (startX, startY) to (goalX, goalY). `weight` (0 to 1) is the share of
// the distance still to go in a cell's priority: 0 finds the cheapest path,
// 1 heads straight for the goal, 0.5 is plain A*. Coordinates are truncated
// toward zero. Returns the number of cells in the path, start and goal
// included, and writes cell k to (k, 0) and (k, 1) of `path`; 0 when there is
// no path (the path array is then emptied) or the request is refused (start
// or goal outside the grid, start equal to goal, no passable cell: the path
// array is left as it was).
double FindPath(EngineArray<double>& costs, EngineArray<double>& path, double weight, double startX, double startY,
                double goalX, double goalY);
