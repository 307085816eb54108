// Point rasterizers, one per shader variant.
#include "softraster/pipeline/point_rasterizers.h"

#include <array>
#include <cstddef>
#include <utility>

#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/span_fillers.h"

namespace swr {

template <int V>
void RasterizePoint(const RasterizerTemplateShaderBase& r, const ClipVertex* p) {
  const int32_t column = Sar(p->x, 4);
  const int32_t row = Sar(p->y, 4);
  const PixelTarget t = CurrentPixelTarget();
  if (!TargetUsable<V>(t)) return;
  const ClipBounds clip = ClipBoundsOf(r, t);
  if (column < clip.minX || column >= clip.maxX || row < clip.minY || row >= clip.maxY) return;
  if ((WrapAdd(row, r.RowOffset) & r.RowMask) != 0) return;
  ShadePixel<V>(t, row * t.pitch + column, p->z, p->varying);
}

namespace {

template <int... V>
constexpr auto MakePointTable(std::integer_sequence<int, V...>) {
  return std::array<PointFunctionPtr, sizeof...(V)>{&RasterizePoint<V>...};
}
constexpr auto kPointRasterizers = MakePointTable(std::make_integer_sequence<int, kShaderVariantCount>{});

}  // namespace

PointFunctionPtr PointRasterizerFor(int32_t variant) {
  if (variant < 0 || variant >= kShaderVariantCount) return nullptr;
  return kPointRasterizers[static_cast<size_t>(variant)];
}

}  // namespace swr
