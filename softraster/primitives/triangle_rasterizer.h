// The triangle rasterizers of the software renderer: one member per shader
// variant, each compiled with exactly its variant's slots.
//
// A member rejects a triangle outside the clip rectangle or with a doubled
// area of 15 or less (1/256 square pixel units), sorts its vertices by
// height, takes the plane gradient of every slot it carries, sets up the
// three edges with exact integer stepping and walks the rows from top to
// bottom. A pixel is covered when its centre lies inside, or on a left or
// top edge: two triangles sharing an edge cover each pixel along it once.
// Rows go to the variant's span filler (subdivided, perspective-correct
// path) while the object's Subdivide switch is on and the area reaches
// SubdivideMinArea, otherwise they are filled inline with every slot linear
// on the screen (the affine path).
//
// Relies on the rasterizer object (rasterizer.h), the span fillers and pixel
// stage (span_fillers.h) and the fixed-point helpers.
#pragma once

#include <cstdint>

#include "softraster/pipeline/rasterizer.h"

namespace swr {

template <int V>
void RasterizeTriangle(const RasterizerSubdivAffine& r, const ClipVertex* p0, const ClipVertex* p1,
                       const ClipVertex* p2);

}  // namespace swr
