// Span fillers and the pixel stage of the software renderer.
//
// The pixel stage is the work on one pixel that every point, line, triangle
// row and span shares: depth test and write, texel fetch with repeat, colour
// key, vertex colour and light, RGB565 write. A span filler fills one row of
// a triangle on the subdivided path, perspective-correct at the ends of every
// 16-pixel block and linear inside it. Both exist once per shader variant;
// the variant's features are settled when the template is instantiated.
//
// Also here: the slot records a triangle hands to its span filler
// (`TriangleGradients`, `TriangleEdge`), and `PixelTarget`, the render
// context's buffers and texture as one primitive sees them.
//
// Relies on fixed_point.h (wrapping helpers, reciprocal) and
// shader_variant.h; span_fillers.cpp reads the render context.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/shader_variant.h"

#if defined(__GNUC__)
#define SWR_INLINE inline __attribute__((always_inline))
#else
#define SWR_INLINE inline
#endif

namespace swr {

// Slots of the two triangle paths. Subdivided: 0 = q (1/w), 1 = z, 2 + i =
// varying i times q. Affine: 0 = z, 1 + i = varying i. A slot a variant does
// not carry is never computed or stepped; its place stays reserved.
constexpr int kSubdivSlotCount = 10;
constexpr int kAffineSlotCount = 9;
constexpr int kMaxSlots = 10;

// Plane gradients of one triangle, each entry in its slot's own format.
struct TriangleGradients {
  int32_t PerColumn[kMaxSlots];  // change when x grows by one pixel
  int32_t PerRow[kMaxSlots];     // change when y grows by one pixel
};

// One edge being walked down, stepped exactly: X carries a remainder Error
// in [0, Denominator) so every row's X is the ceiling of the exact edge x.
struct TriangleEdge {
  int32_t X;            // first column whose centre lies at or right of the edge
  int32_t XStep;        // floor(16 dx / 16 dy)
  int32_t ErrorStep;    // (16 dx) mod (16 dy)
  int32_t Denominator;  // 16 dy
  int32_t Error;
  int32_t Y;       // current row
  int32_t Height;  // rows still to go
  int32_t Values[kMaxSlots];  // the slots at pixel (X, Y)
  int32_t Steps[kMaxSlots];   // change of Values per row when X moves by XStep
  const TriangleGradients* Gradients;
};

// The render context's buffers, texture and key as one primitive uses them,
// loaded once per primitive. Rows below `rows` and columns below `pitch` are
// inside both buffers; a primitive never draws outside them whatever its
// clip rectangle says.
struct PixelTarget {
  uint16_t* colour;
  uint16_t* depth;
  int32_t pitch;
  int32_t rows;
  const uint16_t* texels;
  uint32_t texWidth;
  uint32_t texLastColumn;  // width - 1
  uint32_t texLastRow;     // height - 1
  // The key colour, or 0x10000 when keying is off: no texel equals it, so
  // the pixel loop needs no test of the flag.
  uint32_t key;
};

// Screen positions (28.4) farther than this from the origin come from no
// projection of a clipped primitive; a line or triangle with such a vertex is
// not drawn, so every set-up value stays in range and no walk runs for
// millions of rows.
constexpr int32_t kMaxScreenCoordinate = 1 << 22;
SWR_INLINE bool ScreenPositionUsable(int32_t x, int32_t y) {
  return x > -kMaxScreenCoordinate && x < kMaxScreenCoordinate && y > -kMaxScreenCoordinate &&
         y < kMaxScreenCoordinate;
}

// Loads the target from the render context.
PixelTarget CurrentPixelTarget();

// Whether a primitive of variant V can draw into the target at all: a
// colour buffer, a depth buffer for the depth-tested variants, a texture of
// at least one texel for the textured ones. Anything else draws nothing.
template <int V>
SWR_INLINE bool TargetUsable(const PixelTarget& t) {
  using Tr = VariantTraits<V>;
  if (t.colour == nullptr || t.pitch <= 0) return false;
  if (Tr::Z && t.depth == nullptr) return false;
  if (Tr::T && t.texels == nullptr) return false;
  return true;
}

// The clip rectangle of a primitive: the object's, cut to the buffers.
struct ClipBounds {
  int32_t minX, minY, maxX, maxY;
};
template <class Rasterizer>
SWR_INLINE ClipBounds ClipBoundsOf(const Rasterizer& r, const PixelTarget& t) {
  return ClipBounds{r.MinX < 0 ? 0 : r.MinX, r.MinY < 0 ? 0 : r.MinY, r.MaxX < t.pitch ? r.MaxX : t.pitch,
                    r.MaxY < t.rows ? r.MaxY : t.rows};
}

// A colour varying as a factor 0 .. 1.0: values outside (interpolation can
// overshoot by a few units) are clamped, so no channel leaves its field.
SWR_INLINE uint32_t UnitFactor(int32_t v) {
  return v < 0 ? 0u : (v > kFixedOne ? static_cast<uint32_t>(kFixedOne) : static_cast<uint32_t>(v));
}
// The light level 0 .. kFullLight from the light varying's integer part.
SWR_INLINE uint32_t LightLevel(int32_t light) {
  const int32_t l = Sar(light, 16);
  return l < 0 ? 0u : (l > kFullLight ? static_cast<uint32_t>(kFullLight) : static_cast<uint32_t>(l));
}

// Varying i as the pixel stage takes it: texture coordinates with their
// fraction moved to the upper 16 bits (the whole part, which only repeats the
// texture, drops out), the others as they are. Stepping the moved value by
// the moved step gives exactly the moved stepped value, so the spans keep
// their coordinates this way and the pixel loop saves the masking.
template <int V>
constexpr int PixelStageShift(int i) {
  return VariantTraits<V>::T && i < 2 ? 16 : 0;
}
template <int V>
SWR_INLINE int32_t ToPixelStage(int i, int32_t value) {
  return Shl(value, PixelStageShift<V>(i));
}

// The pixel stage of variant V on one pixel (its place in the colour and in
// the depth buffer), with the 32-bit depth value z and the varyings in the
// order u, v, r, g, b, light, texture coordinates as ToPixelStage gives them.
template <int V>
SWR_INLINE void ShadePixel(const PixelTarget& t, uint16_t* colour, uint16_t* depth, int32_t z, const int32_t* var) {
  using Tr = VariantTraits<V>;
  if constexpr (Tr::Z) {
    // Smaller is nearer; an equal depth passes. The depth is written before
    // the texel is looked at, so a keyed texel still hides what lies behind.
    const uint16_t d = static_cast<uint16_t>(static_cast<uint32_t>(z) >> 16);
    if (*depth < d) return;
    *depth = d;
  } else {
    (void)z;
    (void)depth;
  }
  uint32_t red = 255, green = 255, blue = 255;
  if constexpr (Tr::T) {
    // Only the fraction of u and v counts, so the texture repeats; v = 0 is
    // the last row in memory.
    const uint32_t tx = (t.texLastColumn * (static_cast<uint32_t>(var[Tr::U]) >> 16)) >> 16;
    const uint32_t ty = t.texLastRow - ((t.texLastRow * (static_cast<uint32_t>(var[Tr::Vv]) >> 16)) >> 16);
    const uint32_t texel = t.texels[ty * t.texWidth + tx];
    if (texel == t.key) return;
    if constexpr (!Tr::C && !Tr::N) {
      *colour = static_cast<uint16_t>(texel);
      return;
    }
    red = (texel >> 11) * 8;
    green = ((texel >> 5) & 63) * 4;
    blue = (texel & 31) * 8;
  } else if constexpr (!Tr::C && !Tr::N) {
    *colour = 0xFFFF;
    return;
  }
  if constexpr (Tr::C) {
    red = (UnitFactor(var[Tr::R]) * red) >> 16;
    green = (UnitFactor(var[Tr::G]) * green) >> 16;
    blue = (UnitFactor(var[Tr::B]) * blue) >> 16;
  }
  uint32_t r5, g6, b5;
  if constexpr (Tr::N) {
    const uint32_t l = LightLevel(var[Tr::L]);
    r5 = (l * red) >> (3 + kFullLightShift);
    g6 = (l * green) >> (2 + kFullLightShift);
    b5 = (l * blue) >> (3 + kFullLightShift);
  } else {
    r5 = red >> 3;
    g6 = green >> 2;
    b5 = blue >> 3;
  }
  *colour = static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
}

// The depth-buffer place of element `index`: only the depth-tested variants
// have one (the others may run without a depth buffer).
template <int V>
SWR_INLINE uint16_t* DepthAt(const PixelTarget& t, int32_t index) {
  if constexpr (VariantTraits<V>::Z) {
    return t.depth + index;
  } else {
    (void)t;
    (void)index;
    return nullptr;
  }
}

// Calls f(std::integral_constant<int, s>) for every slot s set in Mask, in
// order, unrolled: the variant's slots become plain locals.
template <uint32_t Mask, class F, int... S>
SWR_INLINE void ForSlotsIn(F&& f, std::integer_sequence<int, S...>) {
  (((Mask >> S) & 1u ? f(std::integral_constant<int, S>{}) : void()), ...);
}
template <uint32_t Mask, class F>
SWR_INLINE void ForSlots(F&& f) {
  ForSlotsIn<Mask>(f, std::make_integer_sequence<int, kMaxSlots>{});
}

// Fills row left.Y from max(left.X, minX) up to min(right.X, maxX) for
// variant V, reading q, z and the varyings times q from the left edge.
template <int V>
void FillSpan(const TriangleEdge& left, const TriangleEdge& right, int32_t minX, int32_t maxX);
// The same into a target the caller has loaded (and checked usable).
template <int V>
void FillSpanInto(const PixelTarget& t, const TriangleEdge& left, const TriangleEdge& right, int32_t minX,
                  int32_t maxX);

// The compiled span filler of each variant.
using SpanFunctionPtr = void (*)(const TriangleEdge& left, const TriangleEdge& right, int32_t minX, int32_t maxX);
SpanFunctionPtr SpanFillerFor(int32_t variant);

}  // namespace swr
