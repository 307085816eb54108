// Triangle rasterizers: coverage against an exact reference, watertight
// meshes, the worked triangle, rotation, clipping, row filter, the depth rule,
// the colour key, both paths and every variant.
#include "softraster/primitives/triangle_rasterizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "raster_fixture.h"
#include "softraster/pipeline/span_fillers.h"

namespace {

using namespace swr_test;

int64_t DoubledArea(const ClipVertex& p0, const ClipVertex& p1, const ClipVertex& p2) {
  return static_cast<int64_t>(p2.y - p0.y) * (p0.x - p1.x) - static_cast<int64_t>(p0.y - p1.y) * (p2.x - p0.x);
}

// The covered pixel centres by exact edge functions: inside every edge, or on
// an edge whose inside lies to the right (a left edge) or below (a top edge).
PixelSet ReferenceCoverage(const ClipVertex& p0, const ClipVertex& p1, const ClipVertex& p2, int width,
                           int height) {
  PixelSet s;
  if (DoubledArea(p0, p1, p2) <= 15) return s;
  const ClipVertex* p[3] = {&p0, &p1, &p2};
  for (int n = 0; n < height; ++n) {
    for (int m = 0; m < width; ++m) {
      bool inside = true;
      for (int i = 0; i < 3 && inside; ++i) {
        const ClipVertex& a = *p[i];
        const ClipVertex& b = *p[(i + 1) % 3];
        const int64_t dx = b.x - a.x, dy = b.y - a.y;
        const int64_t e = dy * (16 * m - a.x) - dx * (16 * n - a.y);
        inside = e > 0 || (e == 0 && (dy > 0 || (dy == 0 && dx < 0)));
      }
      if (inside) s.insert({m, n});
    }
  }
  return s;
}

void Draw(swr::RasterizerSubdivAffine& r, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
  r.DrawTriangle(&a, &b, &c);
}

// Worked triangle: the pixel corners (0, 0), (0, 4), (4, 0).
TEST(TriangleRasterizer, WorkedTriangleCoversTenPixelsWithExactGradient) {
  RasterTarget target(16, 8);
  auto r = MakeRasterizer(0, 0, 0, 16, 8);
  Draw(r, Vertex(0, 0), Vertex(0, 64), Vertex(64, 0));
  const PixelSet expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1},
                             {2, 1}, {0, 2}, {1, 2}, {0, 3}};
  EXPECT_EQ(target.Drawn(), expected);

  // Half a pixel to the right: columns 1-4, 1-3, 1-2 and 1.
  target.Clear(0, 0xFFFF);
  Draw(r, Vertex(8, 0), Vertex(8, 64), Vertex(72, 0));
  const PixelSet shifted = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1},
                            {3, 1}, {1, 2}, {2, 2}, {1, 3}};
  EXPECT_EQ(target.Drawn(), shifted);

  // A slot of 0, 0 and 4.0 at the three corners changes by exactly 1.0 per
  // column and not per row: the stored depth (z >> 16) is the column.
  target.Clear(0, 0xFFFF);
  auto depthTested = MakeRasterizer(1, 0, 0, 16, 8);
  Draw(depthTested, Vertex(0, 0, 0), Vertex(0, 64, 0), Vertex(64, 0, 262144));
  for (const auto& [x, y] : expected) EXPECT_EQ(target.Depth(x, y), x) << x << "," << y;
  EXPECT_EQ(target.Drawn().size(), 10u);
}

TEST(TriangleRasterizer, AreaThresholdIsSixteen) {
  RasterTarget target(8, 8);
  auto r = MakeRasterizer(0, 0, 0, 8, 8);
  // Doubled area 15: nothing, although its corner sits on a pixel centre.
  Draw(r, Vertex(0, 0), Vertex(0, 5), Vertex(3, 0));
  EXPECT_TRUE(target.Drawn().empty());
  // Doubled area 16: set up, and its left-top corner pixel is drawn.
  Draw(r, Vertex(0, 0), Vertex(0, 4), Vertex(4, 0));
  EXPECT_EQ(target.Drawn(), (PixelSet{{0, 0}}));
  // Reversed (clockwise) order: negative area, nothing.
  target.Clear(0, 0xFFFF);
  Draw(r, Vertex(0, 0), Vertex(64, 0), Vertex(0, 64));
  EXPECT_TRUE(target.Drawn().empty());
}

// Random triangles, some with corners snapped onto pixel centres and edges
// through them, drawn one by one against the exact reference.
TEST(TriangleRasterizer, CoverageMatchesExactEdgeRule) {
  constexpr int kW = 24, kH = 20;
  RasterTarget target(kW, kH);
  auto r = MakeRasterizer(0, 0, 0, kW, kH);
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> coordX(-40, 16 * kW + 40), coordY(-40, 16 * kH + 40);
  int drawnTriangles = 0;
  for (int i = 0; i < 1500; ++i) {
    ClipVertex v[3];
    for (auto& p : v) {
      p = Vertex(coordX(rng), coordY(rng));
      if (i % 3 == 0) p.x &= ~15;  // on pixel-centre columns
      if (i % 4 == 0) p.y &= ~15;  // on pixel-centre rows
      if (i % 5 == 0) p.x &= ~7;
    }
    if (DoubledArea(v[0], v[1], v[2]) < 0) std::swap(v[1], v[2]);
    target.Clear(0, 0xFFFF);
    Draw(r, v[0], v[1], v[2]);
    const PixelSet expected = ReferenceCoverage(v[0], v[1], v[2], kW, kH);
    ASSERT_EQ(target.Drawn(), expected) << "triangle " << i << ": (" << v[0].x << "," << v[0].y << ") (" << v[1].x
                                        << "," << v[1].y << ") (" << v[2].x << "," << v[2].y << ")";
    drawnTriangles += expected.empty() ? 0 : 1;
  }
  EXPECT_GT(drawnTriangles, 1000);

  // Long thin triangles from far outside the screen (up to 100 000 pixels
  // away) that still cross it: the edge set-up must stay exact.
  std::uniform_int_distribution<int> far(-1600000, 1600000), near(0, 16 * kW);
  drawnTriangles = 0;
  for (int i = 0; i < 400; ++i) {
    ClipVertex v[3] = {Vertex(far(rng), far(rng)), Vertex(near(rng), near(rng) * kH / kW), Vertex(0, 0)};
    v[2] = Vertex(v[1].x + (i % 7) * 16 + 5, v[1].y + (i % 5) * 16 + 3);
    if (i % 2 == 0) v[2] = Vertex(-v[0].x, -v[0].y);
    if (DoubledArea(v[0], v[1], v[2]) < 0) std::swap(v[1], v[2]);
    target.Clear(0, 0xFFFF);
    Draw(r, v[0], v[1], v[2]);
    const PixelSet expected = ReferenceCoverage(v[0], v[1], v[2], kW, kH);
    ASSERT_EQ(target.Drawn(), expected) << "far triangle " << i;
    drawnTriangles += expected.empty() ? 0 : 1;
  }
  EXPECT_GT(drawnTriangles, 100);
  EXPECT_TRUE(target.GuardsIntact());
}

// Draws every triangle alone and counts, per pixel, how many covered it.
std::map<std::pair<int, int>, int> HitCounts(RasterTarget& target, swr::RasterizerSubdivAffine& r,
                                             const std::vector<ClipVertex>& v,
                                             const std::vector<std::array<int, 3>>& triangles) {
  std::map<std::pair<int, int>, int> hits;
  for (const auto& t : triangles) {
    target.Clear(0, 0xFFFF);
    const ClipVertex a = v[static_cast<size_t>(t[0])], b = v[static_cast<size_t>(t[1])],
                     c = v[static_cast<size_t>(t[2])];
    EXPECT_GT(DoubledArea(a, b, c), 0) << "the mesh folds";
    Draw(r, a, b, c);
    for (const auto& p : target.Drawn()) ++hits[p];
  }
  return hits;
}

TEST(TriangleRasterizer, JitteredGridsAreWatertight) {
  constexpr int kW = 48, kH = 40, kCells = 7;
  RasterTarget target(kW, kH);
  auto r = MakeRasterizer(0, 0, 0, kW, kH);
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    // A rectangle with straight borders; inner vertices jittered by less than
    // a quarter cell (every cell stays convex), cells split along a random
    // diagonal.
    const int x0 = 5 + round, y0 = 3 + 2 * round, x1 = 16 * kW - 9 - round, y1 = 16 * kH - 7;
    const int cw = (x1 - x0) / kCells, ch = (y1 - y0) / kCells;
    std::uniform_int_distribution<int> jx(-cw / 4 + 1, cw / 4 - 1), jy(-ch / 4 + 1, ch / 4 - 1);
    std::vector<ClipVertex> v;
    for (int j = 0; j <= kCells; ++j) {
      for (int i = 0; i <= kCells; ++i) {
        int x = i == kCells ? x1 : x0 + i * cw, y = j == kCells ? y1 : y0 + j * ch;
        if (i > 0 && i < kCells) x += jx(rng);
        if (j > 0 && j < kCells) y += jy(rng);
        v.push_back(Vertex(x, y));
      }
    }
    std::vector<std::array<int, 3>> tris;
    for (int j = 0; j < kCells; ++j) {
      for (int i = 0; i < kCells; ++i) {
        const int a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, d = c + 1;
        if (rng() & 1) {
          tris.push_back({a, c, d});
          tris.push_back({a, d, b});
        } else {
          tris.push_back({a, c, b});
          tris.push_back({b, c, d});
        }
      }
    }
    const auto hits = HitCounts(target, r, v, tris);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const auto it = hits.find({x, y});
        const int count = it == hits.end() ? 0 : it->second;
        const bool inside = 16 * x > x0 && 16 * x < x1 && 16 * y > y0 && 16 * y < y1;
        if (inside) {
          ASSERT_EQ(count, 1) << "round " << round << " pixel " << x << "," << y;
        } else {
          ASSERT_LE(count, 1) << "round " << round << " pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST(TriangleRasterizer, FansAreWatertight) {
  constexpr int kW = 48, kH = 48;
  RasterTarget target(kW, kH);
  auto r = MakeRasterizer(0, 0, 0, kW, kH);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 16; ++round) {
    // A convex polygon around a random centre; fanned from its first vertex
    // on even rounds, from an inner centre vertex on odd ones.
    const double cx = 16 * 24 + 80 * (unit(rng) - 0.5), cy = 16 * 24 + 80 * (unit(rng) - 0.5);
    const double radius = 16 * (8 + 12 * unit(rng));
    const int n = 5 + round % 9;
    std::vector<ClipVertex> v;
    for (int i = 0; i < n; ++i) {
      // Clockwise in angle with y downward is counter-clockwise on the screen.
      const double angle = -2 * std::numbers::pi * (i + 0.3 * unit(rng)) / n;
      v.push_back(Vertex(static_cast<int32_t>(std::lround(cx + radius * std::cos(angle))),
                         static_cast<int32_t>(std::lround(cy + radius * std::sin(angle)))));
    }
    if (round % 2 == 1 || round % 4 == 0) {
      // Snap the polygon's corners onto pixel centres now and then.
      for (auto& p : v) {
        if (round % 4 == 0) p.x &= ~15, p.y &= ~15;
      }
    }
    std::vector<std::array<int, 3>> tris;
    if (round % 2 == 0) {
      for (int i = 1; i + 1 < n; ++i) tris.push_back({0, i, i + 1});
    } else {
      v.push_back(Vertex(static_cast<int32_t>(cx), static_cast<int32_t>(cy)));
      for (int i = 0; i < n; ++i) tris.push_back({n, i, (i + 1) % n});
    }
    const auto hits = HitCounts(target, r, v, tris);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const auto it = hits.find({x, y});
        const int count = it == hits.end() ? 0 : it->second;
        bool inside = true;
        for (int i = 0; i < n; ++i) {
          const ClipVertex& a = v[static_cast<size_t>(i)];
          const ClipVertex& b = v[static_cast<size_t>((i + 1) % n)];
          const int64_t e = static_cast<int64_t>(b.y - a.y) * (16 * x - a.x) -
                            static_cast<int64_t>(b.x - a.x) * (16 * y - a.y);
          inside = inside && e > 0;
        }
        if (inside) {
          ASSERT_EQ(count, 1) << "round " << round << " pixel " << x << "," << y;
        } else {
          ASSERT_LE(count, 1) << "round " << round << " pixel " << x << "," << y;
        }
      }
    }
  }
}

// A textured, coloured, depth-tested triangle: colours and depths.
struct Picture {
  std::vector<uint16_t> colour, depth;
  bool operator==(const Picture&) const = default;
};
Picture Snapshot(RasterTarget& t) {
  Picture p;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) {
      p.colour.push_back(t.Colour(x, y));
      p.depth.push_back(t.Depth(x, y));
    }
  return p;
}

std::vector<uint16_t> Checker(int w, int h) {
  std::vector<uint16_t> texels(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      texels[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>(((x * 37 + y * 11) & 0xFFFF) | 0x0821);
  return texels;
}

TEST(TriangleRasterizer, RotatedVertexOrderGivesSamePixelsAndValues) {
  constexpr int kW = 40, kH = 40;
  RasterTarget target(kW, kH);
  const auto texels = Checker(16, 16);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(-30, 16 * kW + 30), value(0, 0x30000), depth(0, 1 << 30);
  for (int variant : {13, 15, 9, 5}) {
    for (int i = 0; i < 60; ++i) {
      ClipVertex v[3];
      for (auto& p : v) {
        p = Vertex(coord(rng), coord(rng), depth(rng),
                   {value(rng), value(rng), value(rng) / 3, value(rng) / 3, value(rng) / 3, value(rng) * 100});
        if (i % 3 == 0) p.y &= ~15;
      }
      if (i % 2 == 0) v[1].y = v[0].y;  // ties in the sort
      if (DoubledArea(v[0], v[1], v[2]) < 0) std::swap(v[1], v[2]);
      Picture first;
      for (int rot = 0; rot < 3; ++rot) {
        target.Bind();
        BindTexture(texels, 16, 16);
        target.Clear(0, 0xFFFF);
        auto r = MakeRasterizer(variant, 0, 0, kW, kH, i % 4 == 1);
        Draw(r, v[rot], v[(rot + 1) % 3], v[(rot + 2) % 3]);
        if (rot == 0) {
          first = Snapshot(target);
        } else {
          ASSERT_EQ(Snapshot(target), first) << "variant " << variant << " triangle " << i << " rotation " << rot;
        }
      }
    }
  }
}

TEST(TriangleRasterizer, LeftClipKeepsValuesRightOfIt) {
  constexpr int kW = 32, kH = 24;
  RasterTarget target(kW, kH);
  const auto texels = Checker(16, 16);
  BindTexture(texels, 16, 16);
  const ClipVertex a = Vertex(-40, 10, 1 << 20, {0, 0, 0x10000, 0, 0x8000}),
                   b = Vertex(100, 350, 1 << 29, {0x20000, 0x8000, 0, 0x10000, 0x10000}),
                   c = Vertex(480, 40, 1 << 25, {0x18000, 0x30000, 0x4000, 0x8000, 0});
  auto full = MakeRasterizer(13, 0, 0, kW, kH);
  Draw(full, a, b, c);
  const Picture unclipped = Snapshot(target);
  target.Clear(0, 0xFFFF);
  auto clipped = MakeRasterizer(13, 7, 0, kW, kH);
  Draw(clipped, a, b, c);
  const Picture cut = Snapshot(target);
  int compared = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y * kW + x);
      if (x < 7) {
        EXPECT_EQ(cut.colour[i], 0);
      } else {
        EXPECT_EQ(cut.colour[i], unclipped.colour[i]) << x << "," << y;
        EXPECT_EQ(cut.depth[i], unclipped.depth[i]) << x << "," << y;
        compared += cut.depth[i] != 0xFFFF;
      }
    }
  }
  EXPECT_GT(compared, 50);
}

TEST(TriangleRasterizer, ClipRectangleAndRowFilter) {
  constexpr int kW = 32, kH = 32;
  RasterTarget target(kW, kH);
  const ClipVertex a = Vertex(0, 0), b = Vertex(0, 16 * 30), c = Vertex(16 * 30, 0);
  const PixelSet all = ReferenceCoverage(a, b, c, kW, kH);

  // Clip rectangle 3, 4 .. 20, 9 (exclusive).
  auto clipped = MakeRasterizer(0, 3, 4, 20, 9);
  Draw(clipped, a, b, c);
  PixelSet expected;
  for (const auto& p : all)
    if (p.first >= 3 && p.first < 20 && p.second >= 4 && p.second < 9) expected.insert(p);
  EXPECT_EQ(target.Drawn(), expected);

  // Row filter: mask 1 with offset 0 keeps the even rows, offset 1 the odd.
  for (int offset : {0, 1}) {
    target.Clear(0, 0xFFFF);
    auto filtered = MakeRasterizer(0, 0, 0, kW, kH);
    filtered.RowOffset = offset;
    filtered.RowMask = 1;
    Draw(filtered, a, b, c);
    PixelSet rows;
    for (const auto& p : all)
      if ((p.second + offset) % 2 == 0) rows.insert(p);
    EXPECT_EQ(target.Drawn(), rows) << "offset " << offset;
  }

  // Lowest vertex exactly on the centre of row MinY: only rows above, none drawn.
  target.Clear(0, 0xFFFF);
  auto lowRow = MakeRasterizer(0, 0, 10, kW, kH);
  Draw(lowRow, Vertex(16, 16 * 2), Vertex(16 * 3, 16 * 10), Vertex(16 * 20, 16 * 3));
  EXPECT_TRUE(target.Drawn().empty());

  // A clip rectangle that reaches past the buffers never writes outside them.
  target.Clear(0, 0xFFFF);
  auto wide = MakeRasterizer(0, 20, 20, 1000, 1000);
  Draw(wide, Vertex(-500, -500), Vertex(-500, 16 * 200), Vertex(16 * 200, -500));
  EXPECT_TRUE(target.GuardsIntact());
  EXPECT_EQ(target.Drawn().size(), 12u * 12u);
}

TEST(TriangleRasterizer, FarOffVerticesDrawNothing) {
  RasterTarget target(16, 16);
  auto r = MakeRasterizer(0, 0, 0, 16, 16);
  // No projection of a clipped triangle lands millions of pixels away; such a
  // triangle is dropped at once instead of being walked row by row.
  Draw(r, Vertex(0, 0), Vertex(0, 1 << 30), Vertex(1 << 30, 0));
  Draw(r, Vertex(INT32_MIN, INT32_MIN), Vertex(INT32_MIN, INT32_MAX), Vertex(INT32_MAX, INT32_MIN));
  EXPECT_TRUE(target.Drawn().empty());
  EXPECT_TRUE(target.GuardsIntact());
}

// A steep depth along a shallow edge that starts between rows: the depth
// gradient times the distance from the start vertex to the first pixel of
// its row (43 columns) exceeds 32 bits, and the depths must still lie on
// the plane z = top x column / 319.
TEST(TriangleRasterizer, SteepDepthOnShallowEdgeStaysOnPlane) {
  constexpr int kW = 320, kH = 8;
  constexpr double kTop = (1 << 30) - 1;
  RasterTarget target(kW, kH);
  auto r = MakeRasterizer(1, 0, 0, kW, kH);
  const ClipVertex a = Vertex(0, 1, 0), b = Vertex(16 * 319, 113, (1 << 30) - 1),
                   c = Vertex(16 * 319, 1, (1 << 30) - 1);
  Draw(r, a, b, c);
  int checked = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (target.Depth(x, y) == 0xFFFF) continue;
      const double z = kTop * x / 319;
      EXPECT_NEAR(target.Depth(x, y), std::floor(z / 65536.0), 8.0) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
}

TEST(TriangleRasterizer, DepthRuleNotGreaterPassesAndWrites) {
  RasterTarget target(16, 16);
  auto r = MakeRasterizer(5, 0, 0, 16, 16);
  const int32_t z = 0x12340000;
  auto tri = [&](int32_t depth, int32_t red) {
    const std::vector<int32_t> c = {red, 0, 0};
    const ClipVertex a = Vertex(0, 0, depth, c), b = Vertex(0, 16 * 16, depth, c), d = Vertex(16 * 16, 0, depth, c);
    Draw(r, a, b, d);
  };
  tri(z, 0x10000);
  EXPECT_EQ(target.Colour(2, 2), 0xF800);
  EXPECT_EQ(target.Depth(2, 2), 0x1234);
  tri(z + 0x10000, 0x8000);  // behind: nothing
  EXPECT_EQ(target.Colour(2, 2), 0xF800);
  EXPECT_EQ(target.Depth(2, 2), 0x1234);
  tri(z + 0xFFFF, 0x8000);  // the same stored depth: drawn again
  EXPECT_EQ(target.Colour(2, 2), 0x7800);
  tri(z - 0x10000, 0x4000);  // nearer: drawn, depth replaced
  EXPECT_EQ(target.Colour(2, 2), 0x3800);
  EXPECT_EQ(target.Depth(2, 2), 0x1233);
}

TEST(TriangleRasterizer, KeyedTexelsWriteDepthButNoColour) {
  RasterTarget target(8, 8, 0x1111);
  const std::vector<uint16_t> texels = {0xF810, 0x07E0, 0xF810, 0x07E0};  // 2 x 2, key on the left column
  BindTexture(texels, 2, 2, 0xF810, true);
  auto r = MakeRasterizer(9, 0, 0, 8, 8);
  // u = 0 everywhere selects column 0, the keyed one.
  const ClipVertex a = Vertex(0, 0, 0x20000, {0, 0}), b = Vertex(0, 128, 0x20000, {0, 0}),
                   c = Vertex(128, 0, 0x20000, {0, 0});
  Draw(r, a, b, c);
  EXPECT_EQ(target.Colour(1, 1), 0x1111);
  EXPECT_EQ(target.Depth(1, 1), 2);
  // Unkeyed, the same texel is drawn.
  BindTexture(texels, 2, 2, 0xF810, false);
  Draw(r, a, b, c);
  EXPECT_EQ(target.Colour(1, 1), 0xF810);
}

// The subdivided path: perspective-correct u across a receding quad.
TEST(TriangleRasterizer, SubdividedPathIsPerspectiveCorrect) {
  constexpr int kW = 64, kH = 8;
  RasterTarget target(kW, kH);
  // A 256-texel strip whose texel is its own column: the pixel shows which u
  // it sampled. w grows from 1.0 on the left to 4.0 on the right.
  std::vector<uint16_t> texels(257);
  for (int i = 0; i < 257; ++i) texels[static_cast<size_t>(i)] = static_cast<uint16_t>(i + 1);
  BindTexture(texels, 257, 1);
  const ClipVertex tl = Vertex(0, 0, 0, {0, 0}, 0x10000), bl = Vertex(0, 16 * kH, 0, {0, 0}, 0x10000),
                   tr = Vertex(16 * kW, 0, 0, {0xFFFF, 0}, 0x40000), br = Vertex(16 * kW, 16 * kH, 0, {0xFFFF, 0}, 0x40000);
  for (bool subdivide : {true, false}) {
    target.Clear(0, 0xFFFF);
    auto r = MakeRasterizer(8, 0, 0, kW, kH, subdivide);
    Draw(r, tl, bl, br);
    Draw(r, tl, br, tr);
    // Perspective: u/w and 1/w are linear on the screen. The subdivided path
    // is exact at the ends of every 16-pixel block and linear inside it.
    auto perspectiveU = [&](double column) {
      const double s = column / kW;
      return (s * 0xFFFF / 4.0) / ((1 - s) + s / 4.0);
    };
    for (int x = 0; x < kW; ++x) {
      const int block = x & ~15;
      const double expected =
          subdivide ? perspectiveU(block) + (x - block) / 16.0 * (perspectiveU(block + 16) - perspectiveU(block))
                    : 0xFFFF * static_cast<double>(x) / kW;
      // Row 0 lies wholly in the second triangle, so its blocks start at 0.
      const int texel = target.Colour(x, 0) - 1;
      EXPECT_NEAR(texel, (256.0 * expected) / 65536.0, 2.5) << (subdivide ? "subdivided " : "affine ") << x;
    }
  }
  // At or above the threshold area the subdivided path is taken; below, the
  // affine one.
  target.Clear(0, 0xFFFF);
  auto r = MakeRasterizer(8, 0, 0, kW, kH, true);
  r.SubdivideMinArea = INT32_MAX;
  Draw(r, tl, bl, br);
  EXPECT_NEAR(target.Colour(32, 6) - 1, 128, 1.5);
}

// The colour each variant must write for constant varyings, by the pixel
// stage's rules: texel (0x8410 = 16, 32, 16), colour (0.5, 1.0, 0.25),
// light level 128 of 256.
uint16_t ExpectedConstantColour(int variant) {
  const bool t = variant & 8, c = variant & 4, n = variant & 2;
  uint32_t red = t ? 16 * 8 : 255, green = t ? 32 * 4 : 255, blue = t ? 16 * 8 : 255;
  if (c) {
    red = (0x8000 * red) >> 16;
    green = (0x10000 * green) >> 16;
    blue = (0x4000 * blue) >> 16;
  }
  uint32_t r5 = red >> 3, g6 = green >> 2, b5 = blue >> 3;
  if (n) {
    r5 = (128 * red) >> 11;
    g6 = (128 * green) >> 10;
    b5 = (128 * blue) >> 11;
  }
  return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
}

std::vector<int32_t> ConstantVaryings(int variant) {
  return VariantVaryings(variant, 0x4000, 0x4000, 0x8000, 0x10000, 0x4000, 128 << 16);
}

TEST(TriangleRasterizer, EveryVariantOnBothPaths) {
  const std::vector<uint16_t> texels(16, 0x8410);
  for (int variant = 0; variant < 16; ++variant) {
    for (bool subdivide : {false, true}) {
      RasterTarget target(8, 8, 0x0001, 0x5000);
      BindTexture(texels, 4, 4);
      auto r = MakeRasterizer(variant, 0, 0, 8, 8, subdivide);
      EXPECT_EQ(r.GetVaryingCount(), static_cast<int32_t>(ConstantVaryings(variant).size()));
      const auto v = ConstantVaryings(variant);
      // Depth 0x4000: in front of the cleared 0x5000.
      Draw(r, Vertex(0, 0, 0x40000000, v), Vertex(0, 128, 0x40000000, v), Vertex(128, 0, 0x40000000, v));
      EXPECT_EQ(target.Colour(2, 2), ExpectedConstantColour(variant)) << variant << (subdivide ? " subdivided" : "");
      EXPECT_EQ(target.Depth(2, 2), (variant & 1) ? 0x4000 : 0x5000) << variant;
      EXPECT_EQ(target.Colour(7, 7), 0x0001);
      // Behind the stored depth, only the variants without the test draw.
      target.Clear(0x0001, 0x3000);
      Draw(r, Vertex(0, 0, 0x40000000, v), Vertex(0, 128, 0x40000000, v), Vertex(128, 0, 0x40000000, v));
      EXPECT_EQ(target.Colour(2, 2), (variant & 1) ? 0x0001 : ExpectedConstantColour(variant)) << variant;
    }
  }
}

TEST(TriangleRasterizer, NothingWithoutTargetOrTexture) {
  RasterTarget target(8, 8);
  auto textured = MakeRasterizer(8, 0, 0, 8, 8);
  const std::vector<int32_t> uv = {0, 0};
  // A textured variant with no texture bound draws nothing.
  Draw(textured, Vertex(0, 0, 0, uv), Vertex(0, 128, 0, uv), Vertex(128, 0, 0, uv));
  EXPECT_TRUE(target.Drawn().empty());
  // No colour buffer: nothing, and no fault.
  swr::Context().ColourBuffer = nullptr;
  auto plain = MakeRasterizer(0, 0, 0, 8, 8);
  Draw(plain, Vertex(0, 0), Vertex(0, 128), Vertex(128, 0));
  target.Bind();
  EXPECT_TRUE(target.Drawn().empty());
  // No bound function: DrawTriangle does nothing.
  swr::RasterizerSubdivAffine unbound;
  unbound.MaxX = unbound.MaxY = 8;
  const ClipVertex a = Vertex(0, 0), b = Vertex(0, 128), c = Vertex(128, 0);
  unbound.DrawTriangle(&a, &b, &c);
  EXPECT_TRUE(target.Drawn().empty());
}

}  // namespace
