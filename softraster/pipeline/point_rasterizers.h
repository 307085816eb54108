// The point rasterizers of the software renderer: one member per shader
// variant. A point is one pixel, the one its 28.4 position lies in, with the
// vertex's own depth and varyings (nothing is interpolated), inside the clip
// rectangle and on a row the row filter lets through.
//
// Relies on the rasterizer object (rasterizer.h) and the pixel stage
// (span_fillers.h).
#pragma once

#include <cstdint>

#include "softraster/pipeline/rasterizer.h"

namespace swr {

template <int V>
void RasterizePoint(const RasterizerTemplateShaderBase& r, const ClipVertex* p);

}  // namespace swr
