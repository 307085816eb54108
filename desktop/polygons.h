// The polygon batch of the desktop renderer: the vertices of one triangle
// fan collected between OpenGLPrismel::BeginPolygon and EndPolygon, each
// with a position, a texture coordinate (0..1) and a colour (0..1).
#pragma once

#include "runtime/graphics/sprite_records.h"
#include "runtime/growable_array.h"

extern GrowableArray<PolygonVertex> PolygonBatch;
