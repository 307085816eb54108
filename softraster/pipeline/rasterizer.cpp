// The rasterizer object: clip rectangle and shader binding.
#include "softraster/pipeline/rasterizer.h"

#include "softraster/pipeline/render_context.h"

namespace swr {

void RasterizerTemplateShaderBase::SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  // 64-bit sums: x + w must not wrap into a small positive bound. The upper
  // bounds are the buffers' own, so no rectangle reaches outside them.
  const RenderContext& c = Context();
  const int64_t right = static_cast<int64_t>(x) + w;
  const int64_t bottom = static_cast<int64_t>(y) + h;
  const int64_t columns = c.Pitch > 0 ? c.Pitch : 0;
  const int64_t rows = c.BufferHeight > 0 ? c.BufferHeight : 0;
  auto clamp = [](int64_t v, int64_t high) { return static_cast<int32_t>(v < 0 ? 0 : (v > high ? high : v)); };
  MinX = clamp(x, columns);
  MinY = clamp(y, rows);
  MaxX = clamp(right, columns);
  MaxY = clamp(bottom, rows);
}

void RasterizerTemplateShaderBase::BindShader(int32_t variant) {
  if (variant < 0 || variant >= kShaderVariantCount) return;
  VaryingCount = VariantVaryingCount(variant);
  LineFunction = LineRasterizerFor(variant);
  PointFunction = PointRasterizerFor(variant);
}

void RasterizerSubdivAffine::BindShader(int32_t variant) {
  if (variant < 0 || variant >= kShaderVariantCount) return;
  RasterizerTemplateShaderBase::BindShader(variant);
  TriangleFunction = TriangleRasterizerFor(variant);
}

}  // namespace swr
