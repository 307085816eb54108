// Point rasterizers, one per shader variant.
#include "softraster/pipeline/point_rasterizers.h"


#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/span_fillers.h"

namespace swr {

template <int V>
void RasterizePoint(const RasterizerTemplateShaderBase& r, const ClipVertex* p) {
  // Sar by 4 floors 28.4 subpixels to whole pixels: x 37 (2.3125) gives column 2, and x -1 gives
  // -1, which the bounds test rejects.
  const int32_t column = Sar(p->x, 4);
  const int32_t row = Sar(p->y, 4);
  const PixelTarget t = CurrentPixelTarget();
  if (!TargetUsable<V>(t)) return;
  const ClipBounds clip = ClipBoundsOf(r, t);
  if (column < clip.minX || column >= clip.maxX || row < clip.minY || row >= clip.maxY) return;
  // With RowMask 1 and RowOffset 0, only even rows are drawn.
  if ((WrapAdd(row, r.RowOffset) & r.RowMask) != 0) return;
  int32_t varyings[kMaxVaryings];
  // A point keeps its vertex's varyings; each one is only converted to the pixel stage's form.
  for (int i = 0; i < VariantTraits<V>::Varyings; ++i) varyings[i] = ToPixelStage<V>(i, p->varying[i]);
  // One index serves both the colour and depth rows, which share the pitch.
  const int32_t index = row * t.pitch + column;
  ShadePixel<V>(t, t.colour + index, DepthAt<V>(t, index), p->z, varyings);
}

namespace {
constexpr auto kPointRasterizers =
    MakeVariantTable<PointFunctionPtr>([](auto v) { return &RasterizePoint<decltype(v)::value>; });
}  // namespace

PointFunctionPtr PointRasterizerFor(int32_t variant) { return VariantEntry(kPointRasterizers, variant); }

}  // namespace swr
