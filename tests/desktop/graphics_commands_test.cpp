// The graphics commands that need no display: the box-overlap test, font
// selection, and every command's neutral answer while there is no renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "opengl_prismel.h"
#include "runtime/graphics/graphics_commands.h"

namespace {

TEST(GraphicsCommands, BoxesOverlap) {
  struct Case {
    double a[4], b[4];
    double expected;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 10, 5, 5}, 1.0},   // corners touch
      {{0, 0, 10, 10}, {11, 0, 5, 5}, 0.0},    // apart on x
      {{0, 0, 10, 10}, {0, 11, 5, 5}, 0.0},    // apart on y
      {{10, 0, -10, 10}, {0, 0, 10, 10}, 1.0}, // negative width spans the same
      {{10, 0, -10, 10}, {11, 0, 1, 1}, 0.0},
      {{5, 5, 0, 0}, {0, 0, 10, 10}, 1.0},     // a point inside
      {{5, 5, 0, 0}, {5, 5, 0, 0}, 1.0},       // two equal points
      {{5, 5, 0, 0}, {5.5, 5, 0, 0}, 0.0},
      {{0, 0, 1e300, 1e300}, {-1, -1, 0.5, 0.5}, 0.0},
      {{2, 2, 3, 3}, {1, 1, 10, 10}, 1.0},     // inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxesOverlap(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]), c.expected)
        << c.a[0] << "," << c.a[1] << "," << c.a[2] << "," << c.a[3] << " / " << c.b[0] << "," << c.b[1];
    // The test is symmetric.
    EXPECT_EQ(BoxesOverlap(c.b[0], c.b[1], c.b[2], c.b[3], c.a[0], c.a[1], c.a[2], c.a[3]), c.expected);
  }
}

TEST(GraphicsCommands, SelectFontTruncatesAndClamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double font;
    int32_t selected;
  } cases[] = {{40, 31}, {-3, 0}, {2.9, 2}, {31, 31}, {-0.9, 0}, {nan, 0}, {1e300, 31}, {-1e300, 0}};
  for (const auto& c : cases) {
    CurrentFont = 17;
    SelectFont(c.font);
    EXPECT_EQ(CurrentFont, c.selected) << c.font;
  }
}

TEST(GraphicsCommands, WithoutARendererEveryCommandIsNeutral) {
  ASSERT_EQ(Renderer, nullptr);
  EngineString name("nothing.bmp");
  ClearDisplay();
  SetBlendMode(0.5);
  CrossFadeBackground(name);
  PrintText(name, 1, 2);
  PrintNumber(3, 1, 2);
  DrawAnimFrame(1, 2, 3, 4);
  PutSprite(1, 2, 3);
  DrawSpriteZoomed(1, 2, 3, 4, 5);
  LoadBackground(name);
  LOADSPRITE(name, 1);
  LoadAnimation(name, 1, 8, 8);
  SaveScreen(name);
  PutLine(0, 0, 1, 1, 255);
  FillRect(0, 0, 1, 1, 255);
  SetViewport(0, 0, 1, 1);
  CreateRenderTarget(0, 1, 8, 8);
  UseRenderTarget(0);
  UseRenderTarget(-1);
  BeginPolygon(1);
  AddPolygonVertex(0, 0, 0, 0, 0);
  EndPolygon();
  SetFrameRate(30);
  EXPECT_EQ(ReadPixel(0, 0), 0.0);
  EXPECT_EQ(CollideSprites(1, 0, 0, 2, 0, 0), 0.0);
  EXPECT_EQ(CollideAnimFrames(1, 0, 0, 0, 2, 0, 0, 0), 0.0);
  EXPECT_EQ(IsFullscreen(), 0.0);
  double w = 5, h = 5;
  QuerySpriteSize(1, w, h);
  EXPECT_EQ(w + h, 0.0);
  w = h = 5;
  GetFontCellSize(w, h);
  EXPECT_EQ(w + h, 0.0);
  w = h = 5;
  QueryScreenSize(w, h);
  EXPECT_EQ(w + h, 0.0);
  // The font choice is the command layer's own and still made.
  LoadFontImage(name, 4.5);
  EXPECT_EQ(CurrentFont, 4);
  EXPECT_EQ(name, "nothing.bmp");
}

}  // namespace
