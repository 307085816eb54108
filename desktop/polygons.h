// The polygon batch of the desktop renderer: the vertices of one triangle
// fan collected between OpenGLPrismel::BeginPolygon and EndPolygon, each
// with a position, a texture coordinate (0..1) and a colour (0..1).
#pragma once

#include "runtime/growable_array.h"

struct PolygonVertex {
  float x, y;
  float u, v;
  float r, g, b, a;
};
static_assert(sizeof(PolygonVertex) == 32);

extern GrowableArray<PolygonVertex> PolygonBatch;
