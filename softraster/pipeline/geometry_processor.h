// The geometry stage of the software renderer: transforms indexed vertices
// into clip space with the context's MVP, attaches the varyings of the bound
// vertex format, reuses repeated vertices through a 16-entry cache and
// batches primitives; a flush clips the batch against the view volume,
// projects it to 28.4 screen positions, culls by winding and hands each
// surviving primitive to the rasterizer.
//
// Relies on fixed_point.h, clip_vertex.h and the rasterizer interface
// (IRasterizer), and reads the MVP and light from the render context. Nothing
// here allocates: the batch and clip-vertex buffer are fixed arrays sized for
// the worst clipping a full batch can produce.
#pragma once

#include <cstdint>

#include "softraster/pipeline/clip_vertex.h"

namespace swr {

class IRasterizer;

enum PrimitiveKind : int32_t { kTriangles = 0, kLines = 1, kPoints = 2 };

class GeometryProcessor {
 public:
  // A batch flushes at 32 primitives of its kind.
  static constexpr uint32_t kTriangleBatch = 96;
  static constexpr uint32_t kLineBatch = 64;
  static constexpr uint32_t kPointBatch = 32;
  // The polygon of one clipped triangle: each plane can add two vertices
  // (vertices lying exactly on a plane count as inside and still make
  // intersections), so 3 + 6 x 2 = 15 vertices, plus the closing copy.
  static constexpr int kMaxPolygon = 16;
  // A full batch of 32 triangles, each cut into a polygon of 15 vertices:
  // every triangle keeps its own three entries and appends 3 x (15 - 3).
  static constexpr uint32_t kMaxBatch = kTriangleBatch + 32 * 3 * (kMaxPolygon - 1 - 3);
  // 96 transformed vertices and at most two intersections per plane and
  // triangle: 96 + 32 x 12.
  static constexpr int32_t kMaxClipVertices = 96 + 32 * 12;

  using VertexFunctionType = void (GeometryProcessor::*)(int32_t count, const int32_t* indices);

  struct VertexArray {
    int32_t stride;
    const void* base;
  };

  explicit GeometryProcessor(IRasterizer* rasterizer);

  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetDepthRange(int32_t nearZ, int32_t farZ);
  void SetVertexArray(int32_t slot, int32_t stride, const void* base);
  void SetCullMode(int32_t mode) { CullMode = mode; }
  // Binds the vertex function of a format (0 .. 7, T = 4, C = 2, N = 1).
  void SetVertexFunction(int32_t format);

  void DrawTriangles(int32_t count, const int32_t* indices);
  void DrawLines(int32_t count, const int32_t* indices);
  void DrawPoints(int32_t count, const int32_t* indices);

  // The vertex stage of one format; ends with a flush.
  template <int32_t Format>
  void ProcessVertices(int32_t count, const int32_t* indices);

  void Begin() {}
  ClipVertex* NewClipVertex() { return &ClipVertices[ClipVertexCount++]; }
  // Appends a clip-vertex number; true when the append flushed the batch.
  bool AddIndex(int32_t clipVertex);
  void Flush();

  // Clipping, projection and emission of the batch.
  void EmitTriangles();
  void EmitLines();
  void EmitPoints();
  void ClipTriangles();
  void ClipLines();
  void ClipPoints();
  void ProjectVertices();
  // Appends the vertex at t (8.24) from `from` toward `to`; returns its
  // number, or -1 when the buffer is full.
  int32_t InterpolateClipVertex(int32_t t, int32_t from, int32_t to);

  VertexArray VertexArrays[8] = {};
  VertexFunctionType VertexFunction = nullptr;
  int32_t PrimitiveType = kTriangles;
  ClipVertex ClipVertices[kMaxClipVertices];
  int32_t ClipVertexCount = 0;
  int32_t Batch[kMaxBatch];
  uint32_t BatchCount = 0;
  int32_t CentreX = 0, CentreY = 0;        // viewport centre, 16.16 pixels
  int32_t HalfWidth = 0, HalfHeight = 0;   // whole pixels
  int32_t DepthHalfRange = 536870911;
  int32_t DepthCentre = 536870911;
  int32_t CullMode = 2;                    // 0 none, 1 or 2: the triangle class dropped
  IRasterizer* Rasterizer;
};

// The clip-space transform of one vertex of a format (the vertex stage's work
// on one record, exposed for the tests): position times the MVP, then the
// varyings u, v / r, g, b / light in that order.
struct FixedVertex;
template <int32_t Format>
void TransformVertex(const FixedVertex& source, ClipVertex& out);

}  // namespace swr
