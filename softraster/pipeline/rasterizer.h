// The rasterizer object: the back end that the geometry stage hands every
// projected point, line and triangle to, one primitive at a time.
//
// `IRasterizer` is the interface the geometry stage calls; the base
// `RasterizerTemplateShaderBase` holds the clip rectangle, the row filter
// and the bound point and line functions; `RasterizerSubdivAffine` adds the
// bound triangle function and the switch between the subdivided
// perspective-correct path and the affine path. Binding a shader variant
// (shader_variant.h) stores that variant's compiled functions and varying
// count; nothing else changes until the next bind.
//
// Relies on clip_vertex.h and shader_variant.h. The bound functions read
// the buffers, pitch, texture and colour key of the render context, and cut
// the clip rectangle to those buffers once per primitive as well.
#pragma once

#include <cstdint>

#include "softraster/pipeline/clip_vertex.h"
#include "softraster/pipeline/shader_variant.h"

namespace swr {

class RasterizerTemplateShaderBase;
class RasterizerSubdivAffine;

// The bound functions: plain functions taking the object (for its clip
// rectangle, row filter and triangle path) and the projected vertices, which
// are valid only during the call and never changed.
using PointFunctionPtr = void (*)(const RasterizerTemplateShaderBase& r, const ClipVertex* p);
using LineFunctionPtr = void (*)(const RasterizerTemplateShaderBase& r, const ClipVertex* a, const ClipVertex* b);
using TriangleFunctionPtr = void (*)(const RasterizerSubdivAffine& r, const ClipVertex* p0, const ClipVertex* p1,
                                     const ClipVertex* p2);

class IRasterizer {
 public:
  virtual ~IRasterizer() {}
  // Varyings per vertex of the bound variant: what the clipper interpolates.
  virtual int32_t GetVaryingCount() const = 0;
  // MinX = max(x, 0), MinY = max(y, 0), MaxX = max(x + w, 0),
  // MaxY = max(y + h, 0), each also cut to the render context's pitch
  // (columns) or buffer height (rows), so no rectangle reaches outside the
  // buffers.
  virtual void SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
  // Triangles come counter-clockwise on the screen (doubled area >= 0).
  virtual void DrawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) = 0;
  virtual void DrawLine(const ClipVertex* a, const ClipVertex* b) = 0;
  virtual void DrawPoint(const ClipVertex* p) = 0;
};

class RasterizerTemplateShaderBase : public IRasterizer {
 public:
  ~RasterizerTemplateShaderBase() override {}

  int32_t GetVaryingCount() const override { return VaryingCount; }
  void SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
  void DrawLine(const ClipVertex* a, const ClipVertex* b) override {
    if (LineFunction != nullptr) LineFunction(*this, a, b);
  }
  void DrawPoint(const ClipVertex* p) override {
    if (PointFunction != nullptr) PointFunction(*this, p);
  }

  // Stores the variant's varying count, line and point functions. A value
  // outside 0 .. 15 changes nothing.
  void BindShader(int32_t variant);

  int32_t MinX = 0;  // first column that may be drawn
  int32_t MinY = 0;  // first row that may be drawn
  int32_t MaxX = 0;  // column after the last one (exclusive)
  int32_t MaxY = 0;  // row after the last one (exclusive)
  // Row filter: row y is drawn only when ((y + RowOffset) & RowMask) == 0.
  int32_t RowOffset = 0;
  int32_t RowMask = 0;
  int32_t VaryingCount = 0;
  LineFunctionPtr LineFunction = nullptr;
  PointFunctionPtr PointFunction = nullptr;
};

class RasterizerSubdivAffine : public RasterizerTemplateShaderBase {
 public:
  ~RasterizerSubdivAffine() override {}

  void DrawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) override {
    if (TriangleFunction != nullptr) TriangleFunction(*this, a, b, c);
  }

  // Stores the variant's varying count and its line, point and triangle
  // functions. A value outside 0 .. 15 changes nothing.
  void BindShader(int32_t variant);

  TriangleFunctionPtr TriangleFunction = nullptr;
  // On: triangles whose doubled area is at least SubdivideMinArea take the
  // subdivided perspective-correct path (span fillers); off: every triangle
  // takes the affine path. The context reset turns it off.
  bool Subdivide = true;
  int32_t SubdivideMinArea = 0;  // in 1/256 of a square pixel, doubled area
};

// The compiled members of each family, by variant.
PointFunctionPtr PointRasterizerFor(int32_t variant);
LineFunctionPtr LineRasterizerFor(int32_t variant);
TriangleFunctionPtr TriangleRasterizerFor(int32_t variant);

}  // namespace swr
