// Clipping, projection and emission of the geometry processor's batch.
//
// Primitives are clipped in homogeneous clip space against the six planes
// |x|, |y|, |z| <= w (in that order), every clip vertex that a surviving
// primitive uses is projected to the screen once, triangles are culled by
// their winding, and the rest goes to the rasterizer. Nothing here can write
// outside the processor's arrays: a primitive whose clipping would need more
// room than the worst geometric case (only possible through rounding of
// degenerate input) is dropped.
#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/geometry_processor.h"
#include "softraster/pipeline/rasterizer.h"

namespace swr {

namespace {

// Signed distance of a clip vertex to plane p (inside when >= 0), in 32-bit
// wrapping arithmetic.
inline int32_t PlaneDistance(const ClipVertex& v, int plane) {
  switch (plane) {
    case 0: return WrapSub(v.w, v.x);
    case 1: return WrapAdd(v.w, v.x);
    case 2: return WrapSub(v.w, v.y);
    case 3: return WrapAdd(v.w, v.y);
    case 4: return WrapSub(v.w, v.z);
    default: return WrapAdd(v.w, v.z);
  }
}

inline uint32_t Outcode(const ClipVertex& v) {
  uint32_t code = 0;
  for (int plane = 0; plane < 6; ++plane) {
    if (PlaneDistance(v, plane) < 0) code |= 1u << plane;
  }
  return code;
}

// The fraction (8.24) of the way from the end at distance dE toward the end
// at distance dF where the distance is 0. The difference is formed in 64 bits
// and halved until it fits the reciprocal (a 32-bit difference would wrap for
// distances of opposite sign near the range ends); the result is kept within
// [0, 1.0] so rounding never extrapolates beyond the edge.
inline int32_t CrossingParameter(int32_t dE, int32_t dF) {
  int64_t e = dE;
  int64_t diff = int64_t{dE} - dF;
  while (diff > INT32_MAX || diff < INT32_MIN) {
    diff >>= 1;
    e >>= 1;
  }
  const int64_t t = (e * FixedReciprocal(static_cast<int32_t>(diff))) >> 8;
  if (t < 0) return 0;
  if (t > kClipOne) return kClipOne;
  return static_cast<int32_t>(t);
}

// from + t (to - from), t in 8.24; the difference in 64 bits, so the result
// always lies between the two values.
inline int32_t Lerp(int32_t t, int32_t from, int32_t to) {
  return static_cast<int32_t>(from + ((int64_t{t} * (int64_t{to} - from)) >> 24));
}

}  // namespace

int32_t GeometryProcessor::InterpolateClipVertex(int32_t t, int32_t from, int32_t to) {
  if (ClipVertexCount >= kMaxClipVertices) return -1;
  const int32_t n = ClipVertexCount++;
  ClipVertex& out = ClipVertices[n];
  const ClipVertex& a = ClipVertices[from];
  const ClipVertex& b = ClipVertices[to];
  out.x = Lerp(t, a.x, b.x);
  out.y = Lerp(t, a.y, b.y);
  out.z = Lerp(t, a.z, b.z);
  out.w = Lerp(t, a.w, b.w);
  int32_t k = Rasterizer->GetVaryingCount();
  if (k > kMaxVaryings) k = kMaxVaryings;
  for (int32_t i = 0; i < k; ++i) out.varying[i] = Lerp(t, a.varying[i], b.varying[i]);
  return n;
}

void GeometryProcessor::ClipPoints() {
  uint32_t all = 0;
  uint8_t codes[kMaxClipVertices];
  for (int32_t i = 0; i < ClipVertexCount; ++i) {
    codes[i] = static_cast<uint8_t>(Outcode(ClipVertices[i]));
    all |= codes[i];
  }
  if (all == 0) return;
  for (uint32_t k = 0; k < BatchCount; ++k) {
    if (Batch[k] >= 0 && codes[Batch[k]] != 0) Batch[k] = -1;
  }
}

void GeometryProcessor::ClipLines() {
  uint32_t all = 0;
  uint8_t codes[kMaxClipVertices];
  const int32_t original = ClipVertexCount;
  for (int32_t i = 0; i < original; ++i) {
    codes[i] = static_cast<uint8_t>(Outcode(ClipVertices[i]));
    all |= codes[i];
  }
  if (all == 0) return;
  for (uint32_t k = 0; k + 2 <= BatchCount; k += 2) {
    const int32_t a = Batch[k], b = Batch[k + 1];
    Batch[k] = Batch[k + 1] = -1;
    if (a < 0 || b < 0 || a >= original || b >= original) continue;
    int32_t t0 = 0, t1 = 0;
    bool removed = false;
    for (int plane = 0; plane < 6 && !removed; ++plane) {
      if (!(all & (1u << plane))) continue;
      const int32_t d0 = PlaneDistance(ClipVertices[a], plane);
      const int32_t d1 = PlaneDistance(ClipVertices[b], plane);
      if (d0 < 0 && d1 < 0) {
        removed = true;
        break;
      }
      if (d0 < 0) {
        const int32_t t = CrossingParameter(d0, d1);
        if (t > t0) t0 = t;
      } else if (d1 < 0) {
        const int32_t t = CrossingParameter(d1, d0);
        if (t > t1) t1 = t;
      }
      if (int64_t{t0} + t1 >= kClipOne) removed = true;
    }
    if (removed) continue;
    int32_t first = a, second = b;
    if (codes[a] != 0) first = InterpolateClipVertex(t0, a, b);
    if (codes[b] != 0) second = InterpolateClipVertex(t1, b, a);
    if (first < 0 || second < 0) continue;
    Batch[k] = first;
    Batch[k + 1] = second;
  }
}

void GeometryProcessor::ClipTriangles() {
  uint32_t all = 0;
  for (int32_t i = 0; i < ClipVertexCount; ++i) all |= Outcode(ClipVertices[i]);
  if (all == 0) return;
  const uint32_t m = BatchCount;
  int32_t lists[2][kMaxPolygon];
  for (uint32_t k = 0; k + 3 <= m; k += 3) {
    int32_t* in = lists[0];
    int32_t* out = lists[1];
    in[0] = Batch[k];
    in[1] = Batch[k + 1];
    in[2] = Batch[k + 2];
    Batch[k] = Batch[k + 1] = Batch[k + 2] = -1;
    if (in[0] < 0 || in[1] < 0 || in[2] < 0) continue;
    int n = 3;
    bool removed = false;
    for (int plane = 0; plane < 6 && !removed; ++plane) {
      if (!(all & (1u << plane))) continue;
      in[n] = in[0];  // the closing edge
      int outCount = 0;
      for (int e = 0; e < n && !removed; ++e) {
        const int32_t prev = in[e], cur = in[e + 1];
        const int32_t dp = PlaneDistance(ClipVertices[prev], plane);
        const int32_t dc = PlaneDistance(ClipVertices[cur], plane);
        // A vertex on the plane is inside for keeping but outside for
        // crossing, so an edge leaving it inward gains a copy of it.
        if (dp >= 0) {
          if (outCount >= kMaxPolygon - 1) {
            removed = true;
            break;
          }
          out[outCount++] = prev;
        }
        if ((dp > 0 && dc <= 0) || (dp <= 0 && dc > 0)) {
          const int32_t made = dc < 0 ? InterpolateClipVertex(CrossingParameter(dc, dp), cur, prev)
                                      : InterpolateClipVertex(CrossingParameter(dp, dc), prev, cur);
          if (made < 0 || outCount >= kMaxPolygon - 1) {
            removed = true;
            break;
          }
          out[outCount++] = made;
        }
      }
      if (removed || outCount < 3) {
        removed = true;
        break;
      }
      int32_t* swap = in;
      in = out;
      out = swap;
      n = outCount;
    }
    if (removed) continue;
    if (BatchCount + 3u * static_cast<uint32_t>(n - 3) > kMaxBatch) continue;
    // Back into the batch as a fan: the first triangle in its own place, the
    // others after everything that was batched before.
    Batch[k] = in[0];
    Batch[k + 1] = in[1];
    Batch[k + 2] = in[2];
    for (int j = 2; j <= n - 2; ++j) {
      Batch[BatchCount++] = in[0];
      Batch[BatchCount++] = in[j];
      Batch[BatchCount++] = in[j + 1];
    }
  }
}

void GeometryProcessor::ProjectVertices() {
  bool projected[kMaxClipVertices];
  for (int32_t i = 0; i < ClipVertexCount; ++i) projected[i] = false;
  // Inside the view volume the normalised coordinates lie within +-1.0;
  // rounding of degenerate input (w near 0) can throw them far out, where a
  // wrapped screen position would swap sides. Such values are held at +-2.0.
  constexpr int64_t kLimit = 2 * kFixedOne;
  auto normalised = [](int32_t value, int32_t reciprocal) {
    int64_t n = (int64_t{value} * reciprocal) >> 16;
    if (n > kLimit) n = kLimit;
    if (n < -kLimit) n = -kLimit;
    return n;
  };
  for (uint32_t k = 0; k < BatchCount; ++k) {
    const int32_t i = Batch[k];
    if (i < 0 || i >= ClipVertexCount || projected[i]) continue;
    ClipVertex& v = ClipVertices[i];
    const int32_t r = FixedReciprocal(v.w);
    const int64_t x = normalised(v.x, r);
    const int64_t y = normalised(v.y, r);
    const int64_t z = normalised(v.z, r);
    v.x = Saturate32((int64_t{HalfWidth} * x + CentreX) >> 12);
    v.y = Saturate32((int64_t{CentreY} - int64_t{HalfHeight} * y) >> 12);
    v.z = Saturate32(int64_t{DepthCentre} + ((z * DepthHalfRange) >> 16));
    projected[i] = true;
  }
}

// Culling rule: a triangle is of class 1 when A > 0, i.e. when it runs
// counter-clockwise as seen on the screen (and in normalised device
// coordinates, y up), and of class 2 otherwise (clockwise or degenerate).
// Cull mode 1 (0x405, back faces) drops class 1, cull mode 2 (0x404, front
// faces) drops class 2, so the 2D renderer's 0x404 keeps exactly the
// triangles that the desktop's OpenGL renderer keeps with its back-face
// culling: those counter-clockwise on the screen.
void GeometryProcessor::EmitTriangles() {
  ClipTriangles();
  ProjectVertices();
  for (uint32_t k = 0; k + 3 <= BatchCount; k += 3) {
    if (Batch[k] < 0) continue;
    const ClipVertex* p0 = &ClipVertices[Batch[k]];
    const ClipVertex* p1 = &ClipVertices[Batch[k + 1]];
    const ClipVertex* p2 = &ClipVertices[Batch[k + 2]];
    const int64_t area = (int64_t{p0->x} - p1->x) * (int64_t{p2->y} - p1->y) -
                         (int64_t{p0->y} - p1->y) * (int64_t{p2->x} - p1->x);
    if (area > 0) {
      if (CullMode != 1) Rasterizer->DrawTriangle(p0, p1, p2);
    } else {
      if (CullMode != 2) Rasterizer->DrawTriangle(p2, p1, p0);
    }
  }
  ClipVertexCount = 0;
  BatchCount = 0;
}

void GeometryProcessor::EmitLines() {
  ClipLines();
  ProjectVertices();
  for (uint32_t k = 0; k + 2 <= BatchCount; k += 2) {
    if (Batch[k] < 0 || Batch[k + 1] < 0) continue;
    Rasterizer->DrawLine(&ClipVertices[Batch[k]], &ClipVertices[Batch[k + 1]]);
  }
  ClipVertexCount = 0;
  BatchCount = 0;
}

void GeometryProcessor::EmitPoints() {
  ClipPoints();
  ProjectVertices();
  for (uint32_t k = 0; k < BatchCount; ++k) {
    if (Batch[k] >= 0) Rasterizer->DrawPoint(&ClipVertices[Batch[k]]);
  }
  ClipVertexCount = 0;
  BatchCount = 0;
}

}  // namespace swr
