// Triangle rasterizers, one per shader variant.
#include "softraster/primitives/triangle_rasterizer.h"

#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/span_fillers.h"

namespace swr {

namespace {

// The low 64 bits of a 64 x 64-bit product: the gradient numerator times the
// inverse area of a thin triangle with steep values can leave 64 bits, and
// then wraps (the gradient itself does not fit a slot).
SWR_INLINE int64_t MulWrap64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

template <int V, bool Subdiv>
struct Path {
  using Tr = VariantTraits<V>;
  static constexpr uint32_t kSlots = Subdiv ? Tr::SubdivSlots : Tr::AffineSlots;
  // How far a slot is moved for the pixel stage once its edge is set up
  // (affine path: the texture coordinates, see ToPixelStage). The moved
  // values step exactly like the plain ones, so rows need no shifting.
  static constexpr int SlotShift(int k) { return !Subdiv && k > 0 ? PixelStageShift<V>(k - 1) : 0; }

  // The slots' values at one vertex.
  static SWR_INLINE void VertexSlots(const ClipVertex& p, int32_t* out) {
    if constexpr (Subdiv) {
      int32_t q = 0;
      if constexpr (Tr::Varyings > 0) {
        q = FixedReciprocal(p.w);
        out[0] = q;
      }
      if constexpr (Tr::Z) out[1] = p.z;
      for (int i = 0; i < Tr::Varyings; ++i) out[2 + i] = MulShift(p.varying[i], q, 16);
    } else {
      if constexpr (Tr::Z) out[0] = p.z;
      for (int i = 0; i < Tr::Varyings; ++i) out[1 + i] = p.varying[i];
    }
  }

  // Sets up the edge from s to e; with WithValues also its slots (only the
  // left side's are ever read), from the gradients g, then moved for the
  // pixel stage; `moved` are the gradients as the rows step them.
  template <bool WithValues>
  static SWR_INLINE void SetUpEdge(TriangleEdge& edge, const ClipVertex& s, const ClipVertex& e,
                                   const int32_t* startSlots, const TriangleGradients& g,
                                   const TriangleGradients& moved) {
    edge.Y = Sar(s.y + 15, 4);
    edge.Height = Sar(e.y + 15, 4) - edge.Y;
    if (edge.Height <= 0) return;
    const int32_t dx = e.x - s.x;
    const int32_t dy = e.y - s.y;
    edge.Denominator = 16 * dy;
    // X is the ceiling of the edge's exact x on row Y, in pixels:
    // floor((16 Y dx - dx s.y + dy s.x + 16 dy - 1) / (16 dy)). The start
    // column's whole pixels (s.x >> 4) come out of the quotient unchanged,
    // so only the rest is divided, and it stays far inside 32 bits
    // (16 Y - s.y and s.x & 15 are below 16).
    int32_t column;
    FloorDivMod(dx * (16 * edge.Y - s.y) + dy * (s.x & 15) + edge.Denominator - 1, edge.Denominator, column,
                edge.Error);
    edge.X = Sar(s.x, 4) + column;
    FloorDivMod(16 * dx, edge.Denominator, edge.XStep, edge.ErrorStep);
    edge.Gradients = &moved;
    if constexpr (WithValues) {
      const int32_t px = 16 * edge.X - s.x;
      const int32_t py = 16 * edge.Y - s.y;
      ForSlots<kSlots>([&](auto slot) {
        constexpr int k = decltype(slot)::value;
        const int32_t gx = g.PerColumn[k], gy = g.PerRow[k];
        // 64-bit products: a steep slot along a shallow edge overflows 32.
        const int32_t value = WrapAdd(startSlots[k], WrapAdd(Low32(Mul64(gx, px) >> 4), Low32(Mul64(gy, py) >> 4)));
        edge.Values[k] = Shl(value, SlotShift(k));
        edge.Steps[k] = Shl(WrapAdd(WrapMul(gx, edge.XStep), gy), SlotShift(k));
      });
    }
  }

  template <bool WithValues>
  static SWR_INLINE void StepEdge(TriangleEdge& edge) {
    edge.X += edge.XStep;
    edge.Error += edge.ErrorStep;
    if constexpr (WithValues) {
      ForSlots<kSlots>([&](auto slot) {
        constexpr int k = decltype(slot)::value;
        edge.Values[k] = WrapAdd(edge.Values[k], edge.Steps[k]);
      });
    }
    if (edge.Error >= edge.Denominator) {
      edge.X += 1;
      edge.Error -= edge.Denominator;
      if constexpr (WithValues) {
        ForSlots<kSlots>([&](auto slot) {
          constexpr int k = decltype(slot)::value;
          edge.Values[k] = WrapAdd(edge.Values[k], edge.Gradients->PerColumn[k]);
        });
      }
    }
    edge.Y += 1;
    edge.Height -= 1;
  }

  // One row of the affine path: every slot linear across the row.
  static SWR_INLINE void AffineSpan(const PixelTarget& t, const ClipBounds& clip, const TriangleEdge& left,
                                    const TriangleEdge& right, const TriangleGradients& g) {
    int32_t start = left.X;
    int32_t work[kMaxSlots] = {};  // slots the variant lacks stay 0
    ForSlots<kSlots>([&](auto slot) {
      constexpr int k = decltype(slot)::value;
      work[k] = left.Values[k];
    });
    if (start < clip.minX) {
      const int32_t d = clip.minX - start;
      ForSlots<kSlots>([&](auto slot) {
        constexpr int k = decltype(slot)::value;
        work[k] = WrapAdd(work[k], WrapMul(g.PerColumn[k], d));
      });
      start = clip.minX;
    }
    const int32_t end = right.X < clip.maxX ? right.X : clip.maxX;
    if (start >= end) return;
    const int32_t index = left.Y * t.pitch + start;
    uint16_t* colour = t.colour + index;
    uint16_t* depth = DepthAt<V>(t, index);
    uint16_t* const last = colour + (end - start);
    for (; colour < last; ++colour) {
      ShadePixel<V>(t, colour, depth, work[0], &work[1]);
      if constexpr (VariantTraits<V>::Z) ++depth;
      ForSlots<kSlots>([&](auto slot) {
        constexpr int k = decltype(slot)::value;
        work[k] = WrapAdd(work[k], g.PerColumn[k]);
      });
    }
  }

  // Height(rows) row steps with `left` carrying the slots.
  static SWR_INLINE void Rows(const RasterizerSubdivAffine& r, const PixelTarget& t, const ClipBounds& clip,
                              TriangleEdge& left, TriangleEdge& right, int32_t rows) {
    for (; rows > 0; --rows) {
      const int32_t y = left.Y;
      if ((WrapAdd(y, r.RowOffset) & r.RowMask) == 0 && y >= clip.minY && y < clip.maxY) {
        if constexpr (Subdiv) {
          FillSpanInto<V>(t, left, right, clip.minX, clip.maxX);
        } else {
          AffineSpan(t, clip, left, right, *left.Gradients);
        }
      }
      StepEdge<true>(left);
      StepEdge<false>(right);
    }
  }

  // The upper half (top to middle) and the lower half (middle to bottom);
  // the long edge (top to bottom) runs on the right side when the middle
  // vertex lies left of it, and only the left side carries the slots.
  template <bool MiddleIsLeft>
  static SWR_INLINE void Halves(const RasterizerSubdivAffine& r, const PixelTarget& t, const ClipBounds& clip,
                                const ClipVertex& top, const ClipVertex& mid, const ClipVertex& bottom,
                                const int32_t* topSlots, const int32_t* midSlots, const TriangleGradients& g) {
    TriangleEdge longEdge, upper, lower;
    // The per-column steps as the rows use them (only PerColumn is read
    // after the set-up).
    TriangleGradients moved;
    const TriangleGradients* stepping = &g;
    if constexpr (!Subdiv && Tr::T) {
      ForSlots<kSlots>([&](auto slot) {
        constexpr int k = decltype(slot)::value;
        moved.PerColumn[k] = Shl(g.PerColumn[k], SlotShift(k));
      });
      stepping = &moved;
    }
    SetUpEdge<!MiddleIsLeft>(longEdge, top, bottom, topSlots, g, *stepping);
    if (longEdge.Height <= 0) return;
    SetUpEdge<MiddleIsLeft>(upper, top, mid, topSlots, g, *stepping);
    if (upper.Height > 0) {
      MiddleIsLeft ? Rows(r, t, clip, upper, longEdge, upper.Height)
                   : Rows(r, t, clip, longEdge, upper, upper.Height);
    }
    SetUpEdge<MiddleIsLeft>(lower, mid, bottom, midSlots, g, *stepping);
    if (lower.Height > 0) {
      MiddleIsLeft ? Rows(r, t, clip, lower, longEdge, lower.Height)
                   : Rows(r, t, clip, longEdge, lower, lower.Height);
    }
  }

  static void Draw(const RasterizerSubdivAffine& r, const PixelTarget& t, const ClipBounds& clip,
                   const ClipVertex* const p[3], int32_t area, int top, int mid, int bottom, bool middleIsLeft) {
    int32_t slots[3][kMaxSlots];
    TriangleGradients g;
    if constexpr (kSlots != 0) {
      for (int i = 0; i < 3; ++i) VertexSlots(*p[i], slots[i]);
      const int32_t inverseArea = FixedReciprocalPrecise(area);  // ~2^32 / area
      const int64_t x0 = p[0]->x, y0 = p[0]->y, x1 = p[1]->x, y1 = p[1]->y, x2 = p[2]->x, y2 = p[2]->y;
      ForSlots<kSlots>([&](auto slot) {
        constexpr int k = decltype(slot)::value;
        const int64_t f01 = static_cast<int64_t>(slots[0][k]) - slots[1][k];
        const int64_t f20 = static_cast<int64_t>(slots[2][k]) - slots[0][k];
        const int64_t nx = f01 * (y2 - y0) - f20 * (y0 - y1);
        const int64_t ny = f20 * (x0 - x1) - f01 * (x2 - x0);
        g.PerColumn[k] = Low32(MulWrap64(nx, inverseArea) >> 28);
        g.PerRow[k] = Low32(MulWrap64(ny, inverseArea) >> 28);
      });
    } else {
      // Nothing to interpolate: the slots and gradients are never read, but
      // they are handed on, so they hold zeros rather than stack garbage.
      (void)area;
      for (auto& vertex : slots)
        for (int32_t& value : vertex) value = 0;
      g = TriangleGradients{};
    }
    const ClipVertex& a = *p[top];
    const ClipVertex& b = *p[mid];
    const ClipVertex& c = *p[bottom];
    if (middleIsLeft) {
      Halves<true>(r, t, clip, a, b, c, slots[top], slots[mid], g);
    } else {
      Halves<false>(r, t, clip, a, b, c, slots[top], slots[mid], g);
    }
  }
};

}  // namespace

template <int V>
void RasterizeTriangle(const RasterizerSubdivAffine& r, const ClipVertex* p0, const ClipVertex* p1,
                       const ClipVertex* p2) {
  const int32_t x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
  if (!ScreenPositionUsable(x0, y0) || !ScreenPositionUsable(x1, y1) || !ScreenPositionUsable(x2, y2)) return;
  const PixelTarget t = CurrentPixelTarget();
  if (!TargetUsable<V>(t)) return;
  const ClipBounds clip = ClipBoundsOf(r, t);
  const int32_t minX = x0 < x1 ? (x0 < x2 ? x0 : x2) : (x1 < x2 ? x1 : x2);
  const int32_t maxX = x0 > x1 ? (x0 > x2 ? x0 : x2) : (x1 > x2 ? x1 : x2);
  const int32_t minY = y0 < y1 ? (y0 < y2 ? y0 : y2) : (y1 < y2 ? y1 : y2);
  const int32_t maxY = y0 > y1 ? (y0 > y2 ? y0 : y2) : (y1 > y2 ? y1 : y2);
  if (Sar(minX, 4) >= clip.maxX || Sar(minY, 4) >= clip.maxY || Sar(maxX, 4) < clip.minX ||
      Sar(maxY, 4) < clip.minY) {
    return;
  }
  // Doubled area in 1/256 square pixels; counter-clockwise on the screen is
  // positive. Degenerate, reversed and tiny triangles draw nothing, and so
  // does one too large for any clipped projection to make.
  const int64_t area = static_cast<int64_t>(y2 - y0) * (x0 - x1) - static_cast<int64_t>(y0 - y1) * (x2 - x0);
  if (area <= 15 || area > INT32_MAX) return;

  // Sort by y; the comparisons fix how ties fall, so a triangle received in
  // rotated order sorts the same way.
  int top, mid, bottom;
  bool middleIsLeft;
  if (y0 < y1) {
    if (y0 < y2) {
      if (y1 < y2) {
        top = 0, mid = 1, bottom = 2, middleIsLeft = true;
      } else {
        top = 0, mid = 2, bottom = 1, middleIsLeft = false;
      }
    } else {
      top = 2, mid = 0, bottom = 1, middleIsLeft = true;
    }
  } else if (!(y1 < y2)) {
    top = 2, mid = 1, bottom = 0, middleIsLeft = false;
  } else if (y0 < y2) {
    top = 1, mid = 0, bottom = 2, middleIsLeft = false;
  } else {
    top = 1, mid = 2, bottom = 0, middleIsLeft = true;
  }
  const ClipVertex* const p[3] = {p0, p1, p2};
  const int32_t a = static_cast<int32_t>(area);
  if (r.Subdivide && a >= r.SubdivideMinArea) {
    Path<V, true>::Draw(r, t, clip, p, a, top, mid, bottom, middleIsLeft);
  } else {
    Path<V, false>::Draw(r, t, clip, p, a, top, mid, bottom, middleIsLeft);
  }
}

namespace {
constexpr auto kTriangleRasterizers =
    MakeVariantTable<TriangleFunctionPtr>([](auto v) { return &RasterizeTriangle<decltype(v)::value>; });
}  // namespace

TriangleFunctionPtr TriangleRasterizerFor(int32_t variant) { return VariantEntry(kTriangleRasterizers, variant); }

}  // namespace swr
