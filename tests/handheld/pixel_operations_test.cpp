// The pixel operations and the primitives drawn on a back buffer of the
// test's own, checked pixel by pixel.
#include "pixel_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::set<std::pair<int, int>>;

// A small framebuffer with a viewport; records what each pixel received.
struct Canvas {
  int32_t width, height;
  std::vector<uint16_t> pixels;
  PixelTarget target;
  Canvas(int32_t w, int32_t h, int32_t vx = 0, int32_t vy = 0, int32_t vw = -1, int32_t vh = -1)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {
    target = {pixels.data(), w, h, vx, vy, vw < 0 ? w - vx : vw, vh < 0 ? h - vy : vh};
  }
  Points Lit() const {
    Points p;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (pixels[static_cast<size_t>(y) * width + x]) p.insert({x, y});
    return p;
  }
};

void Mark(uint16_t* pixel, uint16_t colour) { *pixel = static_cast<uint16_t>(*pixel + colour); }

// The line as the plain stepping draws it, every point, unclipped.
Points SteppedLine(int x0, int y0, int x1, int y1) {
  Points p;
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = (x1 > x0) - (x1 < x0), sy = (y1 > y0) - (y1 < y0);
  int x = x0, y = y0;
  if (dx == 0 && dy == 0) return {{x0, y0}};
  if (dx <= dy) {
    int err = 2 * dx - dy;
    for (int i = 0; i <= dy; ++i) {
      p.insert({x, y});
      if (err > 0) {
        x += sx;
        err += 2 * dx - 2 * dy;
      } else {
        err += 2 * dx;
      }
      y += sy;
    }
  } else {
    int err = 2 * dy - dx;
    for (int i = 0; i <= dx; ++i) {
      p.insert({x, y});
      if (err > 0) {
        y += sy;
        err += 2 * dy - 2 * dx;
      } else {
        err += 2 * dy;
      }
      x += sx;
    }
  }
  return p;
}

TEST(ColourConversion, Table) {
  EXPECT_EQ(ColourToRgb565(0xFFFFFF), 0xFFFF);
  EXPECT_EQ(ColourToRgb565(0x8000FF), 0xF810);
  EXPECT_EQ(ColourToRgb565(0x000000), 0x0000);
  EXPECT_EQ(ColourToRgb565(0x0000FF), 0xF800);
  EXPECT_EQ(ColourToRgb565(0x00FF00), 0x07E0);
  EXPECT_EQ(ColourToRgb565(0xFF0000), 0x001F);
  EXPECT_EQ(Rgb565ToColour(0xF810), 0x8000F8);
  EXPECT_EQ(Rgb565ToColour(0xFFFF), 0xF8FCF8);
  // Every RGB565 value survives the trip out and back.
  for (uint32_t p = 0; p < 0x10000; ++p) ASSERT_EQ(ColourToRgb565(static_cast<uint32_t>(Rgb565ToColour(p))), p);
}

TEST(BlendSetting, CutTo16BitsAndHeld) {
  const std::pair<int32_t, int32_t> cases[] = {{300, 255},   {-300, -255}, {65536, 0},  {0, 0},     {128, 128},
                                               {-128, -128}, {255, 255},   {-255, -255}, {-256, -255}, {65535, -1}};
  for (auto [in, out] : cases) EXPECT_EQ(BlendValueFor(in), out) << in;
}

TEST(Blends, AlphaAndAdditive) {
  EXPECT_EQ(BlendAlpha(0x0000, 0xFFFF, 128), 0x7BEF);
  EXPECT_EQ(BlendAlpha(0x0000, 0xFFFF, 255), 0xF7DE);
  EXPECT_EQ(BlendAlpha(0xFFFF, 0x0000, 255), 0x0000);
  EXPECT_EQ(BlendAdd(0xFFFF, 0xFFFF, 255), 0xFFFF);
  EXPECT_EQ(BlendAdd(0x001F, 0x0010, 255), 0x001F);
  // Each field saturates on its own: red full, green and blue added.
  // Each field saturates on its own and its product is cut to the field.
  EXPECT_EQ(BlendAdd(0xF800, 0x0841, 255), 0xF820);
}

TEST(Lines, StepsAsThePlainAlgorithmInsideTheFramebuffer) {
  EXPECT_EQ((Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}}), ([] {
              Canvas c(8, 8);
              DrawLineOn(c.target, 0, 0, 3, 1, 1, Mark);
              return c.Lit();
            }()));
  // Every line between points of a region larger than the canvas: the
  // clipped walk lights exactly the plain algorithm's points that fall on it.
  for (int x0 = -6; x0 <= 13; x0 += 3)
    for (int y0 = -5; y0 <= 12; y0 += 4)
      for (int x1 = -7; x1 <= 14; x1 += 2)
        for (int y1 = -6; y1 <= 13; y1 += 3) {
          Canvas c(8, 7, 1, 2);
          DrawLineOn(c.target, x0, y0, x1, y1, 1, Mark);
          Points expected;
          for (auto [x, y] : SteppedLine(x0 + 1, y0 + 2, x1 + 1, y1 + 2))
            if (x >= 0 && y >= 0 && x < 8 && y < 7) expected.insert({x, y});
          ASSERT_EQ(c.Lit(), expected) << x0 << "," << y0 << " - " << x1 << "," << y1;
          for (uint16_t p : c.pixels) ASSERT_LE(p, 1);  // no point twice
        }
}

TEST(Lines, FarEndsAreClippedNotWalked) {
  // Ends near the limits of 32 bits: only the visible part is stepped.
  Canvas c(16, 16);
  DrawLineOn(c.target, INT32_MIN, 5, INT32_MAX, 5, 1, Mark);
  Points row;
  for (int x = 0; x < 16; ++x) row.insert({x, 5});
  EXPECT_EQ(c.Lit(), row);

  Canvas d(16, 16);
  DrawLineOn(d.target, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, Mark);
  Points diagonal;
  for (int i = 0; i < 16; ++i) diagonal.insert({i, i});
  EXPECT_EQ(d.Lit(), diagonal);

  Canvas e(16, 16);
  DrawLineOn(e.target, 3, 0, 3, INT32_MAX, 1, Mark);
  EXPECT_EQ(e.Lit().size(), 16u);
}

TEST(Lines, ZeroLengthPlotsOnePoint) {
  Canvas c(4, 4);
  DrawLineOn(c.target, 2, 1, 2, 1, 1, Mark);
  EXPECT_EQ(c.Lit(), (Points{{2, 1}}));
}

TEST(Lines, CrossTheViewportEdgeUpToTheFramebufferEdge) {
  Canvas c(10, 4, 2, 0, 4, 4);
  DrawLineOn(c.target, -5, 1, 20, 1, 1, Mark);
  EXPECT_EQ(c.Lit().size(), 10u);
}

TEST(FillRects, ClippingTable) {
  struct Case {
    int32_t x, y, w, h;
    bool drawn;
    PixelRect out;
  } cases[] = {
      {-5, 0, 10, 4, true, {0, 0, 5, 4}},       // columns 0..4
      {100, 0, -10, 2, true, {90, 0, 10, 2}},   // columns 90..99
      {310, 230, 20, 20, true, {310, 230, 10, 10}},
      {0, 0, 0, 5, false, {}},
      {320, 0, 5, 5, false, {}},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false, {}},
      {INT32_MAX, 0, INT32_MIN, 5, true, {0, 0, 320, 5}},
  };
  Canvas c(320, 240);
  for (const Case& k : cases) {
    PixelRect r;
    ASSERT_EQ(ClipFillRect(c.target, k.x, k.y, k.w, k.h, r), k.drawn) << k.x << "," << k.y;
    if (!k.drawn) continue;
    EXPECT_EQ(r.x, k.out.x);
    EXPECT_EQ(r.y, k.out.y);
    EXPECT_EQ(r.width, k.out.width);
    EXPECT_EQ(r.height, k.out.height);
  }
  // Inside a viewport, positions are the viewport's and the fill stops at
  // its edges.
  Canvas v(20, 20, 5, 6, 8, 4);
  PixelRect r;
  ASSERT_TRUE(ClipFillRect(v.target, -2, 1, 30, 30, r));
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, 7);
  EXPECT_EQ(r.width, 8);
  EXPECT_EQ(r.height, 3);
  FillRectOn(v.target, r, 1, Mark);
  EXPECT_EQ(v.Lit().size(), 24u);
}

TEST(Points, DroppedOutsideTheFramebufferNotTheViewport) {
  Canvas c(10, 10, 2, 2, 3, 3);
  PlotPoint(c.target, 6, 6, 1, Mark);   // outside the viewport, inside the framebuffer
  PlotPoint(c.target, 8, 0, 1, Mark);   // beyond the right edge
  PlotPoint(c.target, -3, 0, 1, Mark);  // beyond the left edge
  PlotPoint(c.target, INT32_MAX, INT32_MAX, 1, Mark);
  EXPECT_EQ(c.Lit(), (Points{{8, 8}}));
}

}  // namespace
