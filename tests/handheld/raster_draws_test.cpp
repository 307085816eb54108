// What the handheld renderer draws through the software rasterizer:
// stretched and turned animation cells (which must show their own cell
// only, never a row or column of a neighbouring cell or of the image's
// opposite edge) and polygons.
#include <set>

#include "drawing_fixture.h"
#include "pixel_operations.h"

namespace {

using drawing_test::DrawingTest;
using drawing_test::kH;
using drawing_test::kW;
using drawing_test::Rgba;

// A 48 x 32 strip of six 16 x 16 cells, each one solid colour.
const Rgba kCellColours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                              {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

uint16_t Rgb565(const Rgba& c) { return ColourToRgb565(c.r | c.g << 8 | c.b << 16); }

class RasterTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    LoadSprite(1, "cells.png", 48, 32, [](int x, int y) { return kCellColours[(y / 16) * 3 + x / 16]; });
    renderer->SetAnimCellSize(1, 16, 16);
  }
  // The colours found in the back buffer, backdrop (0) left out.
  static std::set<uint16_t> Colours() {
    std::set<uint16_t> found;
    for (uint16_t p : BackPixels())
      if (p) found.insert(p);
    return found;
  }
};

TEST_F(RasterTest, StretchedAndTurnedCellsShowOnlyTheirOwnCell) {
  struct Draw {
    bool turned;
    float x, y, a, b;  // stretched: width, height; turned: angle, zoom
  } draws[] = {{false, 10, 10, 40, 40},  {false, 60, 10, 100, 13}, {false, 170, 10, 7, 90},
               {false, 200, 20, 16, 16}, {true, 60, 120, 30, 2.5f}, {true, 150, 120, 90, 1.0f},
               {true, 200, 120, 200, 3.0f}, {true, 250, 150, -45, 0.5f}};
  for (int frame = 0; frame < 6; ++frame) {
    for (const Draw& d : draws) {
      ClearBack(0);
      if (d.turned)
        renderer->DrawAnimFrameRotoZoom(1, frame, d.x, d.y, d.a, d.b);
      else
        renderer->DrawAnimFrameStretched(1, frame, d.x, d.y, d.a, d.b);
      const std::set<uint16_t> found = Colours();
      EXPECT_EQ(found, std::set<uint16_t>{Rgb565(kCellColours[frame])})
          << "frame " << frame << (d.turned ? " turned " : " stretched ") << d.a << ", " << d.b;
    }
  }
}

TEST_F(RasterTest, CellsGolden) {
  renderer->FillRect(0, 0, 320, 240, 0x303030);
  for (int frame = 0; frame < 6; ++frame) {
    renderer->DrawAnimFrameStretched(1, frame, 10.0f + frame * 50, 10, 40, 30);
    renderer->DrawAnimFrameRotoZoom(1, frame, 20.0f + frame * 50, 80, 20.0f + frame * 30, 2.0f);
  }
  // The stretched quad's right and bottom edges reach past the last pixel
  // centre: a 16 x 16 stretch covers exactly 16 x 16 pixels.
  renderer->DrawAnimFrameStretched(1, 4, 10, 150, 16, 16);
  ExpectGolden("raster_cells");
  EXPECT_EQ(Back(10, 150), Rgb565(kCellColours[4]));
  EXPECT_EQ(Back(25, 165), Rgb565(kCellColours[4]));
  EXPECT_EQ(Back(26, 165), ColourToRgb565(0x303030));
  EXPECT_EQ(Back(25, 166), ColourToRgb565(0x303030));
}

TEST_F(RasterTest, CellsWithoutFramesDrawNothing) {
  for (int32_t frame : {-1, 6, INT32_MAX}) {
    renderer->DrawAnimFrameStretched(1, frame, 10, 10, 40, 40);
    renderer->DrawAnimFrameRotoZoom(1, frame, 10, 10, 30, 1);
  }
  renderer->SetAnimCellSize(1, 0, 16);
  renderer->DrawAnimFrameStretched(1, 0, 10, 10, 40, 40);
  renderer->SetAnimCellSize(1, 49, 16);  // narrower than one cell: no columns
  renderer->DrawAnimFrameRotoZoom(1, 0, 10, 10, 30, 1);
  renderer->DrawAnimFrameStretched(2, 0, 10, 10, 40, 40);  // empty slot
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0));
}

TEST_F(RasterTest, PolygonsGolden) {
  renderer->FillRect(0, 0, 320, 240, 0x202020);
  // Polygons show when they run counter-clockwise on the screen, as on the
  // desktop. Untextured: vertex colours; the transparent colour draws as
  // itself.
  renderer->BeginPolygon(-1);
  renderer->AddPolygonVertex(20, 20, 0, 0, 0x0000FF);
  renderer->AddPolygonVertex(60, 110, 0, 0, 0xFF0000);
  renderer->AddPolygonVertex(120, 30, 0, 0, 0x00FF00);
  renderer->EndPolygon();
  renderer->BeginPolygon(-1);
  renderer->AddPolygonVertex(140, 20, 0, 0, renderer->TransparentColour);
  renderer->AddPolygonVertex(140, 80, 0, 0, renderer->TransparentColour);
  renderer->AddPolygonVertex(200, 80, 0, 0, renderer->TransparentColour);
  renderer->AddPolygonVertex(200, 20, 0, 0, renderer->TransparentColour);
  renderer->EndPolygon();
  // Clockwise: dropped.
  renderer->BeginPolygon(-1);
  renderer->AddPolygonVertex(20, 150, 0, 0, 0xFFFFFF);
  renderer->AddPolygonVertex(80, 150, 0, 0, 0xFFFFFF);
  renderer->AddPolygonVertex(80, 200, 0, 0, 0xFFFFFF);
  renderer->EndPolygon();
  EXPECT_EQ(Back(70, 160), ColourToRgb565(0x202020));
  // The rasterizer's vertex colour: red full, blue 255 x 0.502 >> 3 = 15.
  EXPECT_EQ(Back(170, 50), 0xF80F);
  // Textured with the strip, u and v in image pixels.
  renderer->BeginPolygon(1);
  renderer->AddPolygonVertex(220, 120, 0, 0, 0xFFFFFF);
  renderer->AddPolygonVertex(230, 200, 0, 32, 0xFFFFFF);
  renderer->AddPolygonVertex(300, 220, 48, 32, 0xFFFFFF);
  renderer->AddPolygonVertex(310, 130, 48, 0, 0xFFFFFF);
  renderer->EndPolygon();
  // The vertices stay for another draw, here in a viewport cut by the
  // buffer's corner: nothing lands outside the viewport.
  renderer->SetViewport(280, 200, 100, 100);
  renderer->EndPolygon();
  renderer->SetViewport(0, 0, 0, 0);
  ExpectGolden("raster_polygons");
}

TEST_F(RasterTest, ViewportOffTheBufferDrawsNothing) {
  renderer->SetViewport(300, 220, 100, 100);
  renderer->BeginPolygon(-1);
  renderer->AddPolygonVertex(-50, -50, 0, 0, 0xFFFFFF);
  renderer->AddPolygonVertex(-50, 500, 0, 0, 0xFFFFFF);
  renderer->AddPolygonVertex(500, 500, 0, 0, 0xFFFFFF);
  renderer->AddPolygonVertex(500, -50, 0, 0, 0xFFFFFF);
  renderer->EndPolygon();
  // Only the 20 x 20 corner of the buffer inside the viewport is covered.
  int covered = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (Back(x, y)) {
        ++covered;
        ASSERT_TRUE(x >= 300 && y >= 220) << x << "," << y;
      }
  EXPECT_EQ(covered, 20 * 20);
}

}  // namespace
