// The vertex records that travel between the geometry stage and the
// rasterizer: the clip-space vertex with its varyings and the vertex formats.
//
// Relies on nothing. Kept apart from the geometry processor so the rasterizer
// headers can use the record without pulling in the stage.
#pragma once

#include <cstdint>

namespace swr {

constexpr int kMaxVaryings = 8;

// A vertex in homogeneous clip space, 16.16. After projection x and y hold
// the screen position in 28.4 subpixels (y downward), z the depth value (its
// upper 16 bits are the stored depth), w the clip w unchanged; the varyings
// are never divided by w. Slots beyond the bound format's count are unused.
struct ClipVertex {
  int32_t x, y, z, w;
  int32_t varying[kMaxVaryings];
};
static_assert(sizeof(ClipVertex) == 48, "twelve 32-bit words");

// The varying layout: texture coordinates (T: u, v), vertex colour (C: r, g,
// b) and the light intensity of a lit mesh (N: L), always in that order.
enum VertexFormat : int32_t {
  kFormatNone = 0,
  kFormatN = 1,
  kFormatC = 2,
  kFormatCN = 3,
  kFormatT = 4,
  kFormatTN = 5,
  kFormatTC = 6,
  kFormatTCN = 7,
};

constexpr bool FormatHasT(int32_t format) { return (format & 4) != 0; }
constexpr bool FormatHasC(int32_t format) { return (format & 2) != 0; }
constexpr bool FormatHasN(int32_t format) { return (format & 1) != 0; }
constexpr int32_t FormatVaryingCount(int32_t format) {
  return (FormatHasT(format) ? 2 : 0) + (FormatHasC(format) ? 3 : 0) + (FormatHasN(format) ? 1 : 0);
}

}  // namespace swr
