// The line rasterizers of the software renderer: one member per shader
// variant, each carrying exactly its variant's quantities.
//
// A member draws a one-pixel line from the pixel of its first end to the
// pixel of its second, stepping one pixel along the major axis and carrying
// the other coordinate, the depth and the varyings by exact integer
// quotients and remainders, linearly on the screen (w is not read). The
// first end's pixel is not drawn and the second's is, so a path of lines
// meeting end to end draws every shared vertex once.
//
// Relies on the rasterizer object (rasterizer.h), the pixel stage
// (span_fillers.h) and the fixed-point floor division.
#pragma once

#include <cstdint>

#include "softraster/pipeline/rasterizer.h"

namespace swr {

template <int V>
void RasterizeLine(const RasterizerTemplateShaderBase& r, const ClipVertex* a, const ClipVertex* b);

}  // namespace swr
