// The rasterizer object (clip rectangle, binding, dispatch) and the point
// rasterizers.
#include "softraster/pipeline/rasterizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster_fixture.h"
#include "softraster/pipeline/point_rasterizers.h"

namespace {

using namespace swr_test;

// SetClipRect clamps both corners to the bound 320 x 240 buffers and turns negative or empty
// extents into an empty rectangle. The INT32_MAX and INT32_MIN cases check that x + w beyond the
// int32 range still ends at 320 and 240, or at 0.
TEST(RasterizerObject, ClipRectangleIsClampedToTheBuffers) {
  RasterTarget target(320, 240);
  struct Case {
    int32_t x, y, w, h;
    int32_t minX, minY, maxX, maxY;
  };
  // Worked example: in the first case the right edge is -10 + 100 = 90 and the bottom edge is -20
  // + 50 = 30, with both minima raised to 0. In the second case -200 + 100 = -100 is clamped to 0,
  // so MinX and MaxX are both 0 and nothing can be drawn.
  const std::vector<Case> cases = {
      {-10, -20, 100, 50, 0, 0, 90, 30},
      {-200, 0, 100, 10, 0, 0, 0, 10},
      {300, 200, 100, 100, 300, 200, 320, 240},
      {0, 0, 320, 240, 0, 0, 320, 240},
      {10, 10, INT32_MAX, INT32_MAX, 10, 10, 320, 240},
      {INT32_MAX, INT32_MAX, 10, 10, 320, 240, 320, 240},
      {INT32_MIN, INT32_MIN, -5, -5, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    swr::RasterizerSubdivAffine r;
    r.SetClipRect(c.x, c.y, c.w, c.h);
    EXPECT_EQ(r.MinX, c.minX) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(r.MinY, c.minY) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(r.MaxX, c.maxX) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(r.MaxY, c.maxY) << c.x << "," << c.y << "," << c.w << "," << c.h;
  }
}

// A viewport reaching past the screen's corner draws only inside the screen.
TEST(RasterizerObject, ViewportPastTheCornerStaysInsideTheBuffers) {
  // The 64 words past the 320 x 240 area keep 0x1234, so any write past the last row shows up.
  std::vector<uint16_t> colour(320 * 240 + 64, 0x1234), depth(320 * 240 + 64, 0x1234);
  swr::ResetContext(colour.data(), depth.data(), 320, 240);
  // The viewport reaches 400, 300, and the object's rectangle must stop at 320, 240.
  swr::SetViewport(300, 200, 100, 100);
  swr::RasterizerSubdivAffine& r = swr::Context().Rasterizer;
  EXPECT_EQ(r.MaxX, 320);
  EXPECT_EQ(r.MaxY, 240);
  // Variant 0 writes white 0xFFFF. The right triangle's legs run from pixel 290, 190 to 290, 400
  // and to 500, 190, which covers the clipped corner entirely: 20 columns (300 to 319) by 40 rows
  // (200 to 239) gives 800 pixels.
  r.BindShader(0);
  const ClipVertex a = Vertex(16 * 290, 16 * 190), b = Vertex(16 * 290, 16 * 400), c = Vertex(16 * 500, 16 * 190);
  r.DrawTriangle(&a, &b, &c);
  int written = 0;
  for (int i = 0; i < 320 * 240 + 64; ++i) {
    const int x = i % 320, y = i / 320;
    // The trailing guard words give y = i / 320 = 240, so the check counts them as outside.
    const bool inside = y < 240 && x >= 300 && y >= 200;
    if (colour[static_cast<size_t>(i)] == 0xFFFF) {
      ++written;
      EXPECT_TRUE(inside) << x << "," << y;
    }
  }
  EXPECT_EQ(written, 20 * 40);
  // Whatever the object's rectangle says, the buffers bound it.
  r.MinX = r.MinY = -50;
  r.MaxX = r.MaxY = 5000;
  const ClipVertex d = Vertex(-16 * 100, -16 * 100), e = Vertex(-16 * 100, 16 * 900), f = Vertex(16 * 900, -16 * 100);
  r.DrawTriangle(&d, &e, &f);
  for (int i = 320 * 240; i < 320 * 240 + 64; ++i) EXPECT_EQ(colour[static_cast<size_t>(i)], 0x1234);
  // The context points into these local vectors, so it is emptied before they are freed and cannot
  // reach later tests.
  swr::Context().ColourBuffer = nullptr;
  swr::Context().DepthBuffer = nullptr;
}

TEST(RasterizerObject, BindingStoresTheVariantsMembers) {
  swr::RasterizerSubdivAffine r;
  // Bit 8 adds u and v (2), bit 4 adds r, g and b (3), bit 2 adds the light (1), and the depth bit
  // adds nothing. For example, 14 is 2 + 3 + 1 = 6.
  const int32_t counts[16] = {0, 0, 1, 1, 3, 3, 4, 4, 2, 2, 3, 3, 5, 5, 6, 6};
  for (int v = 0; v < 16; ++v) {
    r.BindShader(v);
    EXPECT_EQ(r.GetVaryingCount(), counts[v]) << v;
    EXPECT_EQ(r.TriangleFunction, swr::TriangleRasterizerFor(v));
    EXPECT_EQ(r.LineFunction, swr::LineRasterizerFor(v));
    EXPECT_EQ(r.PointFunction, swr::PointRasterizerFor(v));
    // Every variant has its own triangle function, so a wrong index would show up as a match with
    // an earlier variant.
    for (int other = 0; other < v; ++other) EXPECT_NE(r.TriangleFunction, swr::TriangleRasterizerFor(other));
  }
  r.BindShader(15);
  // Indices 16 and -1 are out of range and leave the binding of variant 15 in place.
  r.BindShader(16);
  r.BindShader(-1);
  EXPECT_EQ(r.GetVaryingCount(), 6);
  EXPECT_EQ(r.TriangleFunction, swr::TriangleRasterizerFor(15));
  // The base binds lines and points only.
  swr::RasterizerTemplateShaderBase& base = r;
  // The qualified call skips the derived BindShader, so the triangle function bound for 15 stays
  // while the varying count and line function follow variant 3.
  base.RasterizerTemplateShaderBase::BindShader(3);
  EXPECT_EQ(r.GetVaryingCount(), 1);
  EXPECT_EQ(r.LineFunction, swr::LineRasterizerFor(3));
  EXPECT_EQ(r.TriangleFunction, swr::TriangleRasterizerFor(15));
}

// A default-constructed object has no function bound, so all three draw calls through the
// interface must leave colour and depth untouched.
TEST(RasterizerObject, NothingDrawnBeforeABinding) {
  RasterTarget target(16, 16, 0x1111, 0x2222);
  swr::RasterizerSubdivAffine r;
  r.SetClipRect(0, 0, 16, 16);
  const ClipVertex a = Vertex(0, 0), b = Vertex(0, 200), c = Vertex(200, 0);
  swr::IRasterizer& i = r;
  i.DrawTriangle(&a, &b, &c);
  i.DrawLine(&a, &c);
  i.DrawPoint(&a);
  EXPECT_TRUE(target.Drawn(0x1111).empty());
  EXPECT_EQ(target.Depth(0, 0), 0x2222);
}

// Without the depth test no depth buffer is needed; with it, none is
// touched when there is none.
TEST(RasterizerObject, DepthBufferOnlyForDepthTestedVariants) {
  const std::vector<uint16_t> texels(4, 0x1234);
  for (int v = 0; v < 16; ++v) {
    RasterTarget target(16, 16);
    BindTexture(texels, 2, 2);
    // RasterTarget binds a depth buffer, so it is removed after construction.
    swr::Context().DepthBuffer = nullptr;
    // Both paths draw onto the same target; Drawn counts each pixel once, so the totals do not
    // double.
    for (bool subdivide : {false, true}) {
      auto r = MakeRasterizer(v, 0, 0, 16, 16, subdivide);
      const auto var = VariantVaryings(v, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 256 << 16);
      const ClipVertex a = Vertex(0, 0, 0, var), b = Vertex(0, 200, 0, var), c = Vertex(200, 0, 0, var),
                       p = Vertex(16 * 14, 16 * 14, 0, var), q = Vertex(16 * 15, 16 * 2, 0, var);
      r.DrawTriangle(&a, &b, &c);
      r.DrawLine(&p, &q);
      r.DrawPoint(&p);
    }
    const size_t drawn = target.Drawn().size();
    // 91 pixels of the triangle, 12 of the line, the point.
    EXPECT_EQ(drawn, (v & 1) ? 0u : 91u + 12u + 1u) << v;
  }
}

// The rectangle's maxima are exclusive and the pixel is the position shifted right by 4. Subpixel
// 159 falls in column 9 and is drawn, 160 falls in column 10 and is not, and -1 >> 4 is -1.
TEST(PointRasterizer, PixelOfThePositionInsideTheClip) {
  RasterTarget target(16, 16);
  auto r = MakeRasterizer(0, 2, 3, 10, 12);
  struct Case {
    int32_t x, y;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {16 * 10 - 1, 16 * 5, true},   // last subpixel of the last column
      {16 * 10, 16 * 5, false},      // first subpixel past it
      {16 * 2, 16 * 5, true},        {16 * 2 - 1, 16 * 5, false},  // column 1
      {16 * 4, 16 * 3, true},        {16 * 4, 16 * 3 - 1, false},  // row 2, above MinY
      {16 * 4, 16 * 12 - 1, true},   {16 * 4, 16 * 12, false},
      {-1, 16 * 5, false},
  };
  for (const auto& c : cases) {
    target.Clear(0, 0xFFFF);
    const ClipVertex p = Vertex(c.x, c.y);
    r.DrawPoint(&p);
    EXPECT_EQ(target.Drawn().size(), c.drawn ? 1u : 0u) << c.x << "," << c.y;
    if (c.drawn) {
      EXPECT_EQ(target.Colour(c.x >> 4, c.y >> 4), 0xFFFF);
    }
  }
  // Row filter: odd rows only.
  auto odd = MakeRasterizer(0, 0, 0, 16, 16);
  odd.RowOffset = 1;
  odd.RowMask = 1;
  target.Clear(0, 0xFFFF);
  for (int y = 0; y < 16; ++y) {
    // One point per row, each 5 subpixels into the row, so every row meets the filter once.
    const ClipVertex p = Vertex(16 * 3, 16 * y + 5);
    odd.DrawPoint(&p);
  }
  for (int y = 0; y < 16; ++y) EXPECT_EQ(target.Colour(3, y), (y % 2) ? 0xFFFF : 0) << y;
}

// Depth compares z >> 16 with the stored value. 0x0100FFFF gives 0x0100, equal and drawn, while
// 0x01010000 gives 0x0101, behind. The column is (3 x fraction) >> 16: 0xB000 selects column 2
// (0x0CCC) and 0x6000 selects column 1, the key, which writes depth only.
TEST(PointRasterizer, DepthKeyAndRepeat) {
  RasterTarget target(4, 4, 0x1111, 0x0100);
  // 4 x 1: u = 1.25 samples as u = 0.25, column (3 x 0x4000) >> 16 = 0.
  const std::vector<uint16_t> texels = {0x0AAA, 0xF810, 0x0CCC, 0x0DDD};
  BindTexture(texels, 4, 1, 0xF810, true);
  auto r = MakeRasterizer(9, 0, 0, 4, 4);
  const ClipVertex repeat = Vertex(16, 16, 0x01000000, {0x14000, 0});
  r.DrawPoint(&repeat);
  EXPECT_EQ(target.Colour(1, 1), 0x0AAA);
  const ClipVertex same = Vertex(16, 16, 0x0100FFFF, {0xB000, 0});  // stored depth 0x0100: drawn again
  r.DrawPoint(&same);
  EXPECT_EQ(target.Colour(1, 1), 0x0CCC);
  const ClipVertex behind = Vertex(16, 16, 0x01010000, {0x4000, 0});
  r.DrawPoint(&behind);
  EXPECT_EQ(target.Colour(1, 1), 0x0CCC);
  EXPECT_EQ(target.Depth(1, 1), 0x0100);
  const ClipVertex keyed = Vertex(32, 32, 0x00200000, {0x6000, 0});  // column 1: the key
  r.DrawPoint(&keyed);
  EXPECT_EQ(target.Colour(2, 2), 0x1111);
  EXPECT_EQ(target.Depth(2, 2), 0x0020);
}

TEST(PointRasterizer, EveryVariant) {
  const std::vector<uint16_t> texels(4, swr_test::Rgb565(16, 32, 16));
  for (int v = 0; v < 16; ++v) {
    RasterTarget target(4, 4, 0x0001, 0x5000);
    BindTexture(texels, 2, 2);
    auto r = MakeRasterizer(v, 0, 0, 4, 4);
    // The texels expand to 128 per channel (16 << 3, 32 << 2), and an untextured variant starts
    // from 255. The colour keeps red, halves green and zeroes blue, and a light of 128 halves what
    // is left. For variant 14: 128 x 128 >> 11 = 8 red and 128 x 64 >> 10 = 8 green.
    const auto var = VariantVaryings(v, 0, 0, 0x10000, 0x8000, 0, 128 << 16);  // half light
    // Position 35, 25 in 28.4 falls in pixel 2, 1.
    const ClipVertex p = Vertex(16 * 2 + 3, 16 * 1 + 9, 0x40000000, var);
    r.DrawPoint(&p);
    // Base 8-bit channels, then colour, then light.
    uint32_t red = (v & 8) ? 128 : 255, green = (v & 8) ? 128 : 255, blue = (v & 8) ? 128 : 255;
    if (v & 4) green = green / 2, blue = 0;
    uint32_t r5 = red >> 3, g6 = green >> 2, b5 = blue >> 3;
    if (v & 2) r5 = (128 * red) >> 11, g6 = (128 * green) >> 10, b5 = (128 * blue) >> 11;
    EXPECT_EQ(target.Colour(2, 1), (r5 << 11) | (g6 << 5) | b5) << v;
    EXPECT_EQ(target.Depth(2, 1), (v & 1) ? 0x4000 : 0x5000) << v;
    EXPECT_EQ(target.Drawn(0x0001).size(), 1u) << v;
  }
}

}  // namespace
