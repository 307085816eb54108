// Span fillers of the subdivided triangle path, one per shader variant, and
// the render context's view for the pixel stage.
#include "softraster/pipeline/span_fillers.h"


#include "softraster/pipeline/render_context.h"

namespace swr {

PixelTarget CurrentPixelTarget() {
  const RenderContext& c = Context();
  PixelTarget t{};
  t.colour = c.ColourBuffer;
  t.depth = c.DepthBuffer;
  t.pitch = c.Pitch;
  t.rows = c.BufferHeight;
  const bool texture = c.Texels != nullptr && c.TextureWidth > 0 && c.TextureHeight > 0;
  t.texels = texture ? c.Texels : nullptr;
  t.texWidth = texture ? static_cast<uint32_t>(c.TextureWidth) : 0u;
  t.texLastColumn = texture ? static_cast<uint32_t>(c.TextureWidth - 1) : 0u;
  t.texLastRow = texture ? static_cast<uint32_t>(c.TextureHeight - 1) : 0u;
  t.key = c.ColourKeyEnabled != 0 ? static_cast<uint32_t>(c.ColourKey) : 0x10000u;
  return t;
}

namespace {

// n pixels of one block from buffer element `index` on: depth z + k dz and
// varyings a[i] + k step[i] on pixel k.
template <int V>
SWR_INLINE void ShadeRun(const PixelTarget& t, int32_t index, int32_t n, int32_t z, int32_t dz, int32_t* a,
                         const int32_t* step) {
  using Tr = VariantTraits<V>;
  for (int32_t k = 0; k < n; ++k) {
    ShadePixel<V>(t, t.colour + index + k, DepthAt<V>(t, index + k), z, a);
    if constexpr (Tr::Z) z = WrapAdd(z, dz);
    for (int i = 0; i < Tr::Varyings; ++i) a[i] = WrapAdd(a[i], step[i]);
  }
}

}  // namespace

template <int V>
void FillSpanInto(const PixelTarget& t, const TriangleEdge& left, const TriangleEdge& right, int32_t minX,
                  int32_t maxX) {
  using Tr = VariantTraits<V>;
  constexpr int kVary = Tr::Varyings;
  const int32_t end = right.X < maxX ? right.X : maxX;
  int32_t x = left.X;
  const int32_t* g = left.Gradients->PerColumn;
  int32_t q = 0, dq = 0, z = 0, dz = 0;
  int32_t a[kMaxSlots] = {};   // varyings times q
  int32_t da[kMaxSlots] = {};  // their change per column
  if constexpr (kVary > 0) {
    q = left.Values[0];
    dq = g[0];
  }
  if constexpr (Tr::Z) {
    z = left.Values[1];
    dz = g[1];
  }
  for (int i = 0; i < kVary; ++i) {
    a[i] = left.Values[2 + i];
    da[i] = g[2 + i];
  }
  if (x < minX) {
    const int32_t d = WrapSub(minX, x);
    q = WrapAdd(q, WrapMul(d, dq));
    z = WrapAdd(z, WrapMul(d, dz));
    for (int i = 0; i < kVary; ++i) a[i] = WrapAdd(a[i], WrapMul(d, da[i]));
    x = minX;
  }
  if (x >= end) return;
  const int32_t rowStart = left.Y * t.pitch;
  int32_t value[kMaxSlots] = {};
  int32_t step[kMaxSlots] = {};
  // Full blocks: the true values at both ends of every 16 pixels, linear in
  // between; each block starts again from exact values.
  while (end - x >= 16) {
    if constexpr (kVary > 0) {
      const int32_t w0 = FixedReciprocal(q);
      const int32_t w1 = FixedReciprocal(WrapAdd(q, WrapMul(16, dq)));
      for (int i = 0; i < kVary; ++i) {
        const int32_t a0 = MulShift(a[i], w0, 16);
        const int32_t a1 = MulShift(WrapAdd(a[i], WrapMul(16, da[i])), w1, 16);
        value[i] = ToPixelStage<V>(i, a0);
        step[i] = ToPixelStage<V>(i, WrapSub(a1, a0) / 16);
      }
    }
    // z is linear on the screen: its step per pixel is its gradient.
    ShadeRun<V>(t, rowStart + x, 16, z, dz, value, step);
    q = WrapAdd(q, WrapMul(16, dq));
    z = WrapAdd(z, WrapMul(16, dz));
    for (int i = 0; i < kVary; ++i) a[i] = WrapAdd(a[i], WrapMul(16, da[i]));
    x += 16;
  }
  // The last block of n < 16 pixels, its steps scaled by 1/n.
  const int32_t n = end - x;
  if (n <= 0) return;
  const int32_t r = FixedReciprocal(Shl(n, 16));
  int32_t zStep = 0;
  if constexpr (Tr::Z) zStep = Low32((Mul64(n, dz) * r) >> 16);
  if constexpr (kVary > 0) {
    const int32_t w0 = FixedReciprocal(q);
    const int32_t w1 = FixedReciprocal(WrapAdd(q, WrapMul(n, dq)));
    for (int i = 0; i < kVary; ++i) {
      const int32_t a0 = MulShift(a[i], w0, 16);
      const int32_t a1 = MulShift(WrapAdd(a[i], WrapMul(n, da[i])), w1, 16);
      value[i] = ToPixelStage<V>(i, a0);
      step[i] = ToPixelStage<V>(i, MulShift(WrapSub(a1, a0), r, 16));
    }
  }
  ShadeRun<V>(t, rowStart + x, n, z, zStep, value, step);
}

template <int V>
void FillSpan(const TriangleEdge& left, const TriangleEdge& right, int32_t minX, int32_t maxX) {
  const PixelTarget t = CurrentPixelTarget();
  if (!TargetUsable<V>(t)) return;
  if (left.Y < 0 || left.Y >= t.rows) return;
  if (minX < 0) minX = 0;
  if (maxX > t.pitch) maxX = t.pitch;
  FillSpanInto<V>(t, left, right, minX, maxX);
}

namespace {
constexpr auto kSpanFillers = MakeVariantTable<SpanFunctionPtr>([](auto v) { return &FillSpan<decltype(v)::value>; });
}  // namespace

SpanFunctionPtr SpanFillerFor(int32_t variant) { return VariantEntry(kSpanFillers, variant); }

#define SWR_SPAN_INSTANCES(V)                                                                                    \
  template void FillSpan<V>(const TriangleEdge&, const TriangleEdge&, int32_t, int32_t);                          \
  template void FillSpanInto<V>(const PixelTarget&, const TriangleEdge&, const TriangleEdge&, int32_t, int32_t);
SWR_SPAN_INSTANCES(0)
SWR_SPAN_INSTANCES(1)
SWR_SPAN_INSTANCES(2)
SWR_SPAN_INSTANCES(3)
SWR_SPAN_INSTANCES(4)
SWR_SPAN_INSTANCES(5)
SWR_SPAN_INSTANCES(6)
SWR_SPAN_INSTANCES(7)
SWR_SPAN_INSTANCES(8)
SWR_SPAN_INSTANCES(9)
SWR_SPAN_INSTANCES(10)
SWR_SPAN_INSTANCES(11)
SWR_SPAN_INSTANCES(12)
SWR_SPAN_INSTANCES(13)
SWR_SPAN_INSTANCES(14)
SWR_SPAN_INSTANCES(15)
#undef SWR_SPAN_INSTANCES

}  // namespace swr
