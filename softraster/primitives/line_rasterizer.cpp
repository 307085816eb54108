// Line rasterizers, one per shader variant.
#include "softraster/primitives/line_rasterizer.h"


#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/span_fillers.h"

namespace swr {

namespace {

// A quantity stepped by floor(k (B - A) / n): quotient, remainder, error.
struct Stepper {
  // value is the current quantity; quotient and remainder split (to - from) / n by floor division,
  // and error gathers remainders, staying in [0, n).
  int32_t value, quotient, remainder, error;

  // After n steps value lands exactly on `to`: from 0 to 5 with n = 2 gives quotient 2, remainder
  // 1, then values 2 and 5.
  SWR_INLINE void Start(int32_t from, int32_t to, int32_t n) {
    value = from;
    error = 0;
    FloorDivMod(WrapSub(to, from), n, quotient, remainder);
  }
  SWR_INLINE void Step(int32_t n) {
    error += remainder;
    if (error >= n) {
      value = WrapAdd(value, WrapAdd(quotient, 1));
      error -= n;
    } else {
      value = WrapAdd(value, quotient);
    }
  }
};

// n steps of one pixel; XMajor chooses which coordinate moves by `sign`.
template <int V, bool XMajor>
SWR_INLINE void Walk(const RasterizerTemplateShaderBase& r, const PixelTarget& t, const ClipBounds& clip,
                     const ClipVertex& a, const ClipVertex& b, int32_t x, int32_t y, int32_t n, int32_t sign,
                     int32_t minorDelta) {
  using Tr = VariantTraits<V>;
  Stepper minor;
  minor.Start(XMajor ? y : x, WrapAdd(XMajor ? y : x, minorDelta), n);
  // Value-initialised so depth.value is 0 for variants without the depth test, which still hand it
  // to ShadePixel.
  Stepper depth{};
  if constexpr (Tr::Z) depth.Start(a.z, b.z, n);
  Stepper vary[kMaxVaryings];
  for (int i = 0; i < Tr::Varyings; ++i) vary[i].Start(a.varying[i], b.varying[i], n);
  int32_t major = XMajor ? x : y;
  // Each step comes before the pixel is drawn, so the first end's pixel is skipped and the second
  // end's is drawn.
  for (int32_t k = 0; k < n; ++k) {
    minor.Step(n);
    if constexpr (Tr::Z) depth.Step(n);
    for (int i = 0; i < Tr::Varyings; ++i) vary[i].Step(n);
    major += sign;
    const int32_t px = XMajor ? major : minor.value;
    const int32_t py = XMajor ? minor.value : major;
    // Rows rejected by the row mask are skipped only after the steppers have moved, so later
    // pixels keep exact values.
    if ((WrapAdd(py, r.RowOffset) & r.RowMask) != 0) continue;
    if (px < clip.minX || px >= clip.maxX || py < clip.minY || py >= clip.maxY) continue;
    int32_t values[kMaxVaryings];
    for (int i = 0; i < Tr::Varyings; ++i) values[i] = ToPixelStage<V>(i, vary[i].value);
    const int32_t index = py * t.pitch + px;
    ShadePixel<V>(t, t.colour + index, DepthAt<V>(t, index), depth.value, values);
  }
}

}  // namespace

template <int V>
void RasterizeLine(const RasterizerTemplateShaderBase& r, const ClipVertex* a, const ClipVertex* b) {
  if (!ScreenPositionUsable(a->x, a->y) || !ScreenPositionUsable(b->x, b->y)) return;
  // The 28.4 positions are floored to whole pixels, so -1 (one sixteenth left of 0) becomes pixel
  // -1.
  const int32_t x0 = Sar(a->x, 4), y0 = Sar(a->y, 4);
  const int32_t dx = Sar(b->x, 4) - x0, dy = Sar(b->y, 4) - y0;
  // A zero-length line draws nothing, and n never reaches Walk as a zero divisor.
  if (dx == 0 && dy == 0) return;
  const PixelTarget t = CurrentPixelTarget();
  if (!TargetUsable<V>(t)) return;
  const ClipBounds clip = ClipBoundsOf(r, t);
  const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  if (adx > ady) {
    Walk<V, true>(r, t, clip, *a, *b, x0, y0, adx, dx > 0 ? 1 : -1, dy);
  } else {
    // At exactly 45 degrees the line steps along y.
    Walk<V, false>(r, t, clip, *a, *b, x0, y0, ady, dy > 0 ? 1 : -1, dx);
  }
}

namespace {
constexpr auto kLineRasterizers =
    MakeVariantTable<LineFunctionPtr>([](auto v) { return &RasterizeLine<decltype(v)::value>; });
}  // namespace

// A variant outside 0 .. 15 yields a null pointer.
LineFunctionPtr LineRasterizerFor(int32_t variant) { return VariantEntry(kLineRasterizers, variant); }

}  // namespace swr
