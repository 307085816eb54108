// Line rasterizers: the worked pixel lists, exact interpolation, clipping,
// row filter, depth rule, colour key, texture repeat and every variant.
#include "softraster/primitives/line_rasterizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "raster_fixture.h"

namespace {

using namespace swr_test;

// The centre of a pixel in 28.4.
ClipVertex At(int x, int y, int32_t z = 0, std::vector<int32_t> varyings = {}) {
  return Vertex(16 * x + 8, 16 * y + 8, z, std::move(varyings));
}

struct LineCase {
  const char* name;
  ClipVertex a, b;
  std::vector<std::pair<int, int>> pixels;  // in drawing order
};

TEST(LineRasterizer, WorkedPixelLists) {
  const std::vector<LineCase> cases = {
      {"x-major, n = 8", Vertex(37, 55), Vertex(162, 111),
       {{3, 3}, {4, 3}, {5, 4}, {6, 4}, {7, 4}, {8, 5}, {9, 5}, {10, 6}}},
      {"the same line backwards", Vertex(162, 111), Vertex(37, 55),
       {{9, 5}, {8, 5}, {7, 4}, {6, 4}, {5, 4}, {4, 3}, {3, 3}, {2, 3}}},
      {"floor division of -1 by 2", At(5, 2), At(4, 4), {{4, 3}, {4, 4}}},
      {"45 degrees steps along y", At(2, 2), At(6, 6), {{3, 3}, {4, 4}, {5, 5}, {6, 6}}},
      {"both ends in one pixel", Vertex(80, 80), Vertex(95, 95), {}},
      {"first end in column -1", Vertex(-1, 80), Vertex(48, 80), {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
  };
  for (const auto& c : cases) {
    RasterTarget target(32, 16);
    auto r = MakeRasterizer(4, 0, 0, 32, 16);
    // Full red, and a blue that grows along the line, so each pixel shows
    // its step number.
    const int32_t n = static_cast<int32_t>(c.pixels.size());
    ClipVertex a = c.a, b = c.b;
    a.varying[0] = b.varying[0] = 0x10000;
    a.varying[2] = 0;
    b.varying[2] = n * 8192;
    r.DrawLine(&a, &b);
    PixelSet expected(c.pixels.begin(), c.pixels.end());
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x)
        if (target.Colour(x, y) != 0) drawn.insert({x, y});
    EXPECT_EQ(drawn, expected) << c.name;
    for (size_t k = 0; k < c.pixels.size(); ++k) {
      const auto [x, y] = c.pixels[k];
      EXPECT_EQ(target.Colour(x, y) & 31, ((static_cast<int>(k) + 1) * 8192 * 255) >> 19) << c.name << " " << k;
    }
    EXPECT_TRUE(target.GuardsIntact());
  }
}

TEST(LineRasterizer, DepthSteppedExactly) {
  RasterTarget target(16, 16, 0, 0xFFFF);
  auto r = MakeRasterizer(1, 0, 0, 16, 16);
  // Horizontal: z from 1.0 to 11.0 over columns 2 to 12.
  ClipVertex a = At(2, 5, 1 << 16), b = At(12, 5, 11 << 16);
  r.DrawLine(&a, &b);
  EXPECT_EQ(target.Depth(2, 5), 0xFFFF);
  for (int x = 3; x <= 12; ++x) EXPECT_EQ(target.Depth(x, 5), x - 1) << x;

  // Vertical: z grows by 10 x 65536 + 7 over rows 2 to 12, so the pixel on
  // row 2 + k has start + 65536 k + floor(7 k / 10). Starting 4 below a whole
  // depth, the stored depth steps up once floor(7 k / 10) reaches 4 (k = 6):
  // a remainder carried wrongly moves that row.
  const int32_t start = 0xFFFC, end = start + 10 * 65536 + 7;
  ClipVertex c = At(5, 2, start), d = At(5, 12, end);
  r.DrawLine(&c, &d);
  EXPECT_EQ(target.Depth(5, 2), 0xFFFF);
  for (int k = 1; k <= 10; ++k) {
    const int64_t z = start + 65536LL * k + (7 * k) / 10;
    EXPECT_EQ(target.Depth(5, 2 + k), z >> 16) << k;
  }
  EXPECT_EQ(target.Depth(5, 12), end >> 16);
}

TEST(LineRasterizer, ClipRectangleAndRowFilter) {
  RasterTarget target(32, 32);
  auto clipped = MakeRasterizer(0, 0, 10, 32, 32);
  ClipVertex a = At(2, 2), b = At(4, 5);
  clipped.DrawLine(&a, &b);  // rows 2 to 5, above MinY
  EXPECT_TRUE(target.Drawn().empty());
  ClipVertex c = At(2, 20), d = At(8, 25);
  clipped.DrawLine(&c, &d);  // rows 20 to 25: drawn in full
  EXPECT_EQ(target.Drawn().size(), 6u);

  // Even rows only, with the values of the unfiltered line.
  target.Clear(0, 0xFFFF);
  auto plain = MakeRasterizer(4, 0, 0, 32, 32);
  ClipVertex top = At(3, 1, 0, {0, 0, 0}), bottom = At(3, 21, 0, {0x10000, 0x8000, 0x4000});
  plain.DrawLine(&top, &bottom);
  std::vector<uint16_t> full;
  for (int y = 0; y < 32; ++y) full.push_back(target.Colour(3, y));
  target.Clear(0, 0xFFFF);
  auto filtered = MakeRasterizer(4, 0, 0, 32, 32);
  filtered.RowMask = 1;
  filtered.DrawLine(&top, &bottom);
  for (int y = 0; y < 32; ++y) EXPECT_EQ(target.Colour(3, y), (y % 2 == 0) ? full[static_cast<size_t>(y)] : 0) << y;

  // A line wholly outside is stepped through and draws nothing.
  target.Clear(0, 0xFFFF);
  ClipVertex far0 = At(-40, -3), far1 = At(-2, 40);
  plain.DrawLine(&far0, &far1);
  EXPECT_TRUE(target.Drawn().empty());
  // Far-off ends are dropped without a walk.
  ClipVertex huge0 = Vertex(INT32_MIN, 0), huge1 = Vertex(INT32_MAX, 16);
  plain.DrawLine(&huge0, &huge1);
  EXPECT_TRUE(target.Drawn().empty());
  EXPECT_TRUE(target.GuardsIntact());
}

TEST(LineRasterizer, DepthRuleAndColourKey) {
  RasterTarget target(16, 4, 0x1111, 0x0005);
  // 3 x 1: u = 0 samples the keyed column 0, u = 0.75 column 1.
  const std::vector<uint16_t> texels = {0xF810, 0x07E0, 0x001F};
  BindTexture(texels, 3, 1, 0xF810, true);
  auto r = MakeRasterizer(9, 0, 0, 16, 4);
  // Nearer and keyed: the depth is written, the colour kept.
  target.Depth(2, 0) = 7;
  ClipVertex a = At(0, 0, 5 << 16, {0, 0}), b = At(4, 0, 5 << 16, {0, 0});
  r.DrawLine(&a, &b);
  EXPECT_EQ(target.Colour(2, 0), 0x1111);
  EXPECT_EQ(target.Depth(2, 0), 5);
  // The same depth as stored: drawn.
  ClipVertex c = At(0, 1, 5 << 16, {0xC000, 0}), d = At(4, 1, 5 << 16, {0xC000, 0});
  r.DrawLine(&c, &d);
  EXPECT_EQ(target.Colour(2, 1), 0x07E0);
  // Behind: nothing.
  ClipVertex e = At(0, 2, 6 << 16, {0xC000, 0}), f = At(4, 2, 6 << 16, {0xC000, 0});
  r.DrawLine(&e, &f);
  EXPECT_EQ(target.Colour(2, 2), 0x1111);
  EXPECT_EQ(target.Depth(2, 2), 5);
}

TEST(LineRasterizer, TextureRepeatsAlongTheLine) {
  RasterTarget target(16, 2);
  // 4 x 1 texture; u from 0.75 to 1.25 over 8 pixels samples columns of the
  // fraction only: 0.75 -> 2, then 3 .. back to 0 after 1.0.
  const std::vector<uint16_t> texels = {0x0001, 0x0002, 0x0003, 0x0004};
  BindTexture(texels, 4, 1);
  auto r = MakeRasterizer(8, 0, 0, 16, 2);
  ClipVertex a = At(0, 0, 0, {0xC000, 0}), b = At(8, 0, 0, {0x14000, 0});
  r.DrawLine(&a, &b);
  for (int x = 1; x <= 8; ++x) {
    const uint32_t u = 0xC000 + x * 0x1000;
    EXPECT_EQ(target.Colour(x, 0), texels[(3 * (u & 0xFFFF)) >> 16]) << x;
  }
  EXPECT_EQ(target.Colour(8, 0), 0x0001);  // u = 1.25 -> fraction 0.25 -> column 0
}

TEST(LineRasterizer, EveryVariant) {
  const std::vector<uint16_t> texels(16, 0x8410);
  for (int variant = 0; variant < 16; ++variant) {
    RasterTarget target(8, 4, 0x0001, 0x5000);
    BindTexture(texels, 4, 4);
    auto r = MakeRasterizer(variant, 0, 0, 8, 4);
    // Full light: the unlit colour.
    const auto v = VariantVaryings(variant, 0x4000, 0x4000, 0x8000, 0x10000, 0x4000, 256 << 16);
    ClipVertex a = At(0, 1, 0x40000000, v), b = At(6, 1, 0x40000000, v);
    r.DrawLine(&a, &b);
    uint16_t expected = (variant & 8) ? 0x8410 : 0xFFFF;
    if (variant & 4) expected = (variant & 8) ? swr_test::Rgb565(8, 32, 4) : swr_test::Rgb565(15, 63, 7);
    EXPECT_EQ(target.Colour(3, 1), expected) << variant;
    EXPECT_EQ(target.Colour(0, 1), 0x0001) << variant;  // first end not drawn
    EXPECT_EQ(target.Depth(3, 1), (variant & 1) ? 0x4000 : 0x5000) << variant;
  }
}

}  // namespace
