// Polygons on a real display: untextured and textured fans, the
// transparent colour at a corner, and the batch kept between draws.
#include <GL/gl.h>

#include <cmath>

#include "graphics_commands_fixture.h"
#include "polygons.h"

namespace {

using namespace text2d_test;

class Polygons : public RendererTest {};

// The square (x, y)..(x + s, y + s), corners counter-clockwise on the
// screen (bottom-left first), so the 2D culling keeps it.
void Square(int x, int y, int s, int32_t colour) {
  Renderer->AddPolygonVertex(x, y + s, 0, 0, colour);
  Renderer->AddPolygonVertex(x + s, y + s, 0, 0, colour);
  Renderer->AddPolygonVertex(x + s, y, 0, 0, colour);
  Renderer->AddPolygonVertex(x, y, 0, 0, colour);
}

TEST_F(Polygons, UntexturedFanFillsItsArea) {
  Renderer->BeginPolygon(-1);
  Square(100, 100, 50, Colour(kGreen));
  Renderer->EndPolygon();
  EXPECT_EQ(PixelAt(101, 101), kGreen);
  EXPECT_EQ(PixelAt(148, 148), kGreen);
  EXPECT_EQ(PixelAt(99, 120), kBlack);
  EXPECT_EQ(PixelAt(151, 120), kBlack);
  // The fan's state is put back.
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  EXPECT_FALSE(glIsEnabled(GL_DITHER));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint shade = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_FLAT);
}

TEST_F(Polygons, CornerInTheTransparentColourFadesOut) {
  Renderer->BeginPolygon(-1);
  Renderer->AddPolygonVertex(100, 300, 0, 0, Colour(kWhite));
  Renderer->AddPolygonVertex(300, 300, 0, 0, Colour(kWhite));
  Renderer->AddPolygonVertex(300, 100, 0, 0, Renderer->TransparentColour);
  Renderer->AddPolygonVertex(100, 100, 0, 0, Colour(kWhite));
  Renderer->EndPolygon();
  // Opaque near the white corners; cut by the alpha test next to the
  // transparent one.
  EXPECT_NE(PixelAt(102, 298), kBlack);
  EXPECT_EQ(PixelAt(298, 102), kBlack);
  EXPECT_EQ(PixelAt(99, 200), kBlack);
}

TEST_F(Polygons, TextureCoordinatesArePixelsOfTheImageFromItsTop) {
  const std::string path = Path("quads.bmp");
  // 8 x 8 in quarters: red, green over blue, white.
  WriteBitmap(path, 8, 8, [](int x, int y) { return y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite); });
  ASSERT_TRUE(Renderer->LoadSprite(12, path.c_str(), -1, false));
  Renderer->SetSmoothing(false);
  Renderer->BeginPolygon(12);
  Renderer->AddPolygonVertex(200, 280, 0, 8, Colour(kWhite));
  Renderer->AddPolygonVertex(280, 280, 8, 8, Colour(kWhite));
  Renderer->AddPolygonVertex(280, 200, 8, 0, Colour(kWhite));
  Renderer->AddPolygonVertex(200, 200, 0, 0, Colour(kWhite));
  Renderer->EndPolygon();
  EXPECT_EQ(PixelAt(210, 210), kRed);
  EXPECT_EQ(PixelAt(270, 210), kGreen);
  EXPECT_EQ(PixelAt(210, 270), kBlue);
  EXPECT_EQ(PixelAt(270, 270), kWhite);
  // The vertex colour tints the texture.
  Renderer->BeginPolygon(12);
  Renderer->AddPolygonVertex(300, 380, 0, 8, Colour(kRed));
  Renderer->AddPolygonVertex(380, 380, 8, 8, Colour(kRed));
  Renderer->AddPolygonVertex(380, 300, 8, 0, Colour(kRed));
  Renderer->AddPolygonVertex(300, 300, 0, 0, Colour(kRed));
  Renderer->EndPolygon();
  EXPECT_EQ(PixelAt(370, 370), kRed);
  EXPECT_EQ(PixelAt(370, 310), kBlack);
}

TEST_F(Polygons, EndingAgainDrawsTheSameFanAndLaterVerticesExtendIt) {
  Renderer->BeginPolygon(-1);
  Renderer->AddPolygonVertex(100, 200, 0, 0, Colour(kRed));
  Renderer->AddPolygonVertex(200, 200, 0, 0, Colour(kRed));
  Renderer->AddPolygonVertex(200, 100, 0, 0, Colour(kRed));
  Renderer->EndPolygon();
  EXPECT_EQ(PixelAt(190, 190), kRed);
  EXPECT_EQ(PixelAt(110, 110), kBlack);
  glClear(GL_COLOR_BUFFER_BIT);
  Renderer->EndPolygon();
  EXPECT_EQ(PixelAt(190, 190), kRed);
  Renderer->AddPolygonVertex(100, 100, 0, 0, Colour(kRed));
  Renderer->EndPolygon();
  EXPECT_EQ(PixelAt(110, 110), kRed);
  EXPECT_EQ(PolygonBatch.Count(), 4);
  // Beginning again empties the batch.
  Renderer->BeginPolygon(-1);
  EXPECT_EQ(PolygonBatch.Count(), 0);
  EXPECT_GT(PolygonBatch.capacity, 8);
}

TEST_F(Polygons, ManyVerticesGrowTheBatch) {
  Renderer->BeginPolygon(-1);
  // A disc as a fan of 2000 corners.
  const int n = 2000;
  Renderer->AddPolygonVertex(320, 240, 0, 0, Colour(kGreen));
  for (int i = 0; i <= n; ++i) {
    const double a = -2 * 3.14159265358979 * i / n;
    Renderer->AddPolygonVertex(320 + static_cast<int>(100 * std::cos(a)), 240 + static_cast<int>(100 * std::sin(a)),
                               0, 0, Colour(kGreen));
  }
  Renderer->EndPolygon();
  EXPECT_EQ(PolygonBatch.Count(), n + 2);
  EXPECT_EQ(PixelAt(320, 240), kGreen);
  EXPECT_EQ(PixelAt(320, 180), kGreen);
  EXPECT_EQ(PixelAt(320, 100), kBlack);
}

TEST_F(Polygons, SlotBeyondTheTableDrawsUntextured) {
  Renderer->BeginPolygon(1 << 20);
  EXPECT_EQ(BoundSprite, -1);
  Square(10, 10, 20, Colour(kBlue));
  Renderer->EndPolygon();
  EXPECT_EQ(PixelAt(20, 20), kBlue);
}

}  // namespace
