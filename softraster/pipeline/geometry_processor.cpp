// The vertex stage and batching of the geometry processor (clipping,
// projection and emission are in clipping.cpp).
#include "softraster/pipeline/geometry_processor.h"

#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/rasterizer.h"
#include "softraster/pipeline/render_context.h"

namespace swr {

GeometryProcessor::GeometryProcessor(IRasterizer* rasterizer) : Rasterizer(rasterizer) {}

void GeometryProcessor::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Centre = x + width / 2, summed in 64 bits and saturated so a large x cannot wrap. For example,
  // x 0 with width 320 gives centre 160 and HalfWidth 160, and an odd width of 321 truncates to
  // the same values.
  CentreX = FixedFromInt(Saturate32(int64_t{x} + width / 2));
  CentreY = FixedFromInt(Saturate32(int64_t{y} + height / 2));
  HalfWidth = width / 2;
  HalfHeight = height / 2;
}

void GeometryProcessor::SetDepthRange(int32_t nearZ, int32_t farZ) {
  // Both sums run in 64 bits so extreme bounds cannot overflow; near 0 and far 1000 give centre
  // 500 and half range 500.
  DepthCentre = static_cast<int32_t>((int64_t{nearZ} + farZ) / 2);
  DepthHalfRange = static_cast<int32_t>((int64_t{farZ} - nearZ) / 2);
}

void GeometryProcessor::SetVertexArray(int32_t slot, int32_t stride, const void* base) {
  // Slots outside 0 .. 7 are ignored; ProcessVertices reads only slot 0.
  if (slot < 0 || slot >= 8) return;
  VertexArrays[slot] = {stride, base};
}

template <int32_t Format>
void TransformVertex(const FixedVertex& s, ClipVertex& out) {
  const int32_t* m = Context().MVP.m;
  // Each clip coordinate is one row of the MVP (row-major, m[4 row + column]) dotted with (x, y,
  // z, 1).
  out.x = FixedDot4(m[0], s.x, m[1], s.y, m[2], s.z, m[3], kFixedOne);
  out.y = FixedDot4(m[4], s.x, m[5], s.y, m[6], s.z, m[7], kFixedOne);
  out.z = FixedDot4(m[8], s.x, m[9], s.y, m[10], s.z, m[11], kFixedOne);
  out.w = FixedDot4(m[12], s.x, m[13], s.y, m[14], s.z, m[15], kFixedOne);
  int32_t* varying = out.varying;
  if constexpr (FormatHasT(Format)) {
    *varying++ = s.u;
    *varying++ = s.v;
  }
  if constexpr (FormatHasC(Format)) {
    *varying++ = s.r;
    *varying++ = s.g;
    *varying++ = s.b;
  }
  if constexpr (FormatHasN(Format)) {
    // kFullLight x (0.5 + 0.5 n.l): full light facing the light, half at a
    // right angle, none facing away.
    const int32_t* l = Context().LightDirection;
    const int32_t dot = FixedDot3(s.nx, l[0], s.ny, l[1], s.nz, l[2]);
    // 32768 is 0.5 in 16.16: dot 65536 (n.l = 1) gives half 32768 and sum 65536, so the light is
    // kFullLight in its integer part.
    const int32_t half = MulShift(32768, dot, 16);
    *varying = WrapMul(kFullLight, WrapAdd(32768, half));
  }
}

template <int32_t Format>
void GeometryProcessor::ProcessVertices(int32_t count, const int32_t* indices) {
  struct CacheEntry {
    int32_t index;
    int32_t clipVertex;
  };
  // Direct-mapped cache keyed by index & 15, each entry holding the clip-vertex number of its
  // index, with -1 marking an empty entry. The indices 0, 1, 2, 2, 1, 3 transform four vertices,
  // and 17 would evict 1.
  CacheEntry cache[16];
  for (CacheEntry& e : cache) e = {-1, 0};
  Begin();
  const auto* base = static_cast<const uint8_t*>(VertexArrays[0].base);
  // Held in 64 bits so i * stride is computed without 32-bit overflow.
  const int64_t stride = VertexArrays[0].stride;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = indices[k];
    CacheEntry& e = cache[i & 15];
    if (e.index != i) {
      ClipVertex* out = NewClipVertex();
      TransformVertex<Format>(*reinterpret_cast<const FixedVertex*>(base + i * stride), *out);
      // NewClipVertex post-increments ClipVertexCount, so the number it just handed out is
      // ClipVertexCount - 1.
      e = {i, ClipVertexCount - 1};
    }
    // A true return means the batch was flushed, and the cached clip-vertex numbers may no longer
    // refer to the same vertices. Every entry is cleared so later repeats are transformed again.
    if (AddIndex(e.clipVertex)) {
      for (CacheEntry& c : cache) c = {-1, 0};
    }
  }
  // Emits whatever partial batch remains after the last index.
  Flush();
}

void GeometryProcessor::SetVertexFunction(int32_t format) {
  static constexpr VertexFunctionType kFunctions[8] = {
      &GeometryProcessor::ProcessVertices<0>, &GeometryProcessor::ProcessVertices<1>,
      &GeometryProcessor::ProcessVertices<2>, &GeometryProcessor::ProcessVertices<3>,
      &GeometryProcessor::ProcessVertices<4>, &GeometryProcessor::ProcessVertices<5>,
      &GeometryProcessor::ProcessVertices<6>, &GeometryProcessor::ProcessVertices<7>,
  };
  // An out-of-range format keeps the previous binding; until the first valid call, the Draw
  // functions do nothing.
  if (format < 0 || format > 7) return;
  VertexFunction = kFunctions[format];
}

void GeometryProcessor::DrawTriangles(int32_t count, const int32_t* indices) {
  // Set before the vertex function runs, since AddIndex and Flush pick the batch size and emitter
  // from it.
  PrimitiveType = kTriangles;
  if (VertexFunction != nullptr) (this->*VertexFunction)(count, indices);
}

void GeometryProcessor::DrawLines(int32_t count, const int32_t* indices) {
  PrimitiveType = kLines;
  if (VertexFunction != nullptr) (this->*VertexFunction)(count, indices);
}

void GeometryProcessor::DrawPoints(int32_t count, const int32_t* indices) {
  PrimitiveType = kPoints;
  if (VertexFunction != nullptr) (this->*VertexFunction)(count, indices);
}

bool GeometryProcessor::AddIndex(int32_t clipVertex) {
  // b is the count after the append. With triangles the 96th index flushes, a multiple of 3, so
  // indices that come in triples fill the batch with whole triangles.
  Batch[BatchCount++] = clipVertex;
  const uint32_t b = BatchCount;
  switch (PrimitiveType) {
    case kTriangles:
      if (b < kTriangleBatch) return false;
      EmitTriangles();
      return true;
    case kLines:
      if (b < kLineBatch) return false;
      EmitLines();
      return true;
    case kPoints:
      if (b < kPointBatch) return false;
      EmitPoints();
      return true;
    default:
      // An unknown kind never flushes; keep the batch inside its array.
      if (b >= kTriangleBatch) {
        BatchCount = 0;
        ClipVertexCount = 0;
        return true;
      }
      return false;
  }
}

void GeometryProcessor::Flush() {
  switch (PrimitiveType) {
    case kTriangles:
      EmitTriangles();
      break;
    case kLines:
      EmitLines();
      break;
    case kPoints:
      EmitPoints();
      break;
    default:
      break;
  }
}

// The template is defined only in this file, so these instantiations make formats 0 .. 7 linkable
// from other translation units.
template void TransformVertex<0>(const FixedVertex&, ClipVertex&);
template void TransformVertex<1>(const FixedVertex&, ClipVertex&);
template void TransformVertex<2>(const FixedVertex&, ClipVertex&);
template void TransformVertex<3>(const FixedVertex&, ClipVertex&);
template void TransformVertex<4>(const FixedVertex&, ClipVertex&);
template void TransformVertex<5>(const FixedVertex&, ClipVertex&);
template void TransformVertex<6>(const FixedVertex&, ClipVertex&);
template void TransformVertex<7>(const FixedVertex&, ClipVertex&);

}  // namespace swr
