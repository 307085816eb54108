// Sprite and animation drawing read back from a real frame buffer: where
// the pixels land, colour keys, mirroring, rotation direction, and which
// cell of a strip a frame shows.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "sprite_test_support.h"

namespace {

using sprite_test::PixelAt;
using sprite_test::Rgb;

const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// Every pixel of a 4 x 3 sprite has its own colour.
Rgb Patch(int x, int y) { return {40 + x * 50, 30 + y * 60, 200}; }

// The colour of frame f of the test strips.
Rgb FrameColour(int f) { return {30 * (f + 1), 255 - 30 * f, (f % 2) * 200}; }

class SpriteDrawing : public sprite_test::RendererTest {
 protected:
  // True when every pixel of the rectangle is black.
  bool Untouched(int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (!(PixelAt(x, y) == kBlack)) return false;
    return true;
  }
  // A 64 x 32 strip of 16 x 16 cells, each cell of one colour.
  void LoadStrip(int32_t slot) {
    ASSERT_TRUE(Load(slot, 64, 32, [](int x, int y) { return FrameColour(x / 16 + 4 * (y / 16)); }, "strip.bmp"));
    Renderer->SetAnimCellSize(slot, 16, 16);
  }
};

TEST_F(SpriteDrawing, SpriteLandsOnWholePixelsRoundedUp) {
  ASSERT_TRUE(Load(1, 4, 3, Patch));
  Renderer->DrawSprite(1, 10.2f, 5.0f);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(11 + x, 5 + y), Patch(x, y)) << x << "," << y;
  EXPECT_EQ(PixelAt(10, 5), kBlack);
  EXPECT_EQ(PixelAt(15, 5), kBlack);
  EXPECT_EQ(PixelAt(11, 4), kBlack);
  EXPECT_EQ(PixelAt(11, 8), kBlack);
}

TEST_F(SpriteDrawing, KeyColouredPixelsLeaveTheScreenAsItWas) {
  ASSERT_TRUE(Load(2, 3, 1, [](int x, int) { return x == 1 ? sprite_test::kKey : kRed; }));
  Clear(kGreen);
  Renderer->SetSmoothing(false);
  Renderer->DrawSprite(2, 50, 50);
  EXPECT_EQ(PixelAt(50, 50), kRed);
  EXPECT_EQ(PixelAt(51, 50), kGreen);
  EXPECT_EQ(PixelAt(52, 50), kRed);
}

TEST_F(SpriteDrawing, NegativeSizesMirrorWithoutBeingCulled) {
  ASSERT_TRUE(Load(3, 4, 3, Patch));
  struct Case {
    const char* name;
    float w, h;
    bool flipX, flipY;
  } cases[] = {{"plain", 4, 3, false, false},
               {"left-right", -4, 3, true, false},
               {"top-bottom", 4, -3, false, true},
               {"both", -4, -3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    Renderer->DrawSpriteStretched(3, 100, 100, c.w, c.h);
    // The quad spans from the position to position + size, either way.
    const int left = c.w < 0 ? 96 : 100, top = c.h < 0 ? 97 : 100;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PixelAt(left + x, top + y), Patch(c.flipX ? 3 - x : x, c.flipY ? 2 - y : y)) << x << "," << y;
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
  }
  // Stretched to twice its size, each texel covers 2 x 2 pixels.
  Clear();
  Renderer->DrawSpriteStretched(3, 10, 10, 8, 6);
  EXPECT_EQ(PixelAt(10, 10), Patch(0, 0));
  EXPECT_EQ(PixelAt(13, 11), Patch(1, 0));
  EXPECT_EQ(PixelAt(17, 15), Patch(3, 2));
  EXPECT_EQ(PixelAt(18, 15), kBlack);
}

TEST_F(SpriteDrawing, PositiveAnglesTurnCounterClockwise) {
  // Red top half, blue bottom half.
  ASSERT_TRUE(Load(4, 8, 8, [](int, int y) { return y < 4 ? kRed : kBlue; }));
  struct Case {
    float angle, zoom;
    int probe;  // distance of the probes left and right of the centre
    Rgb left, right, above;
  } cases[] = {{90, 1, 3, kRed, kBlue, kBlack},
               {-90, 1, 3, kBlue, kRed, kBlack},
               {180, 1, 3, kBlack, kBlack, kBlue},
               {90, 2, 7, kRed, kBlue, kBlack}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " zoom " << c.zoom);
    Clear();
    Renderer->DrawSpriteRotoZoom(4, 100, 100, c.angle, c.zoom);
    // Centre (104, 104).
    if (!(c.left == kBlack)) {
      EXPECT_EQ(PixelAt(104 - c.probe, 104), c.left);
    }
    if (!(c.right == kBlack)) {
      EXPECT_EQ(PixelAt(104 + c.probe - 1, 104), c.right);
    }
    if (!(c.above == kBlack)) {
      EXPECT_EQ(PixelAt(104, 101), c.above);
    }
  }
  // Zoom 2 reaches twice as far from the centre.
  EXPECT_EQ(PixelAt(104 - 7, 104), kRed);
  EXPECT_EQ(PixelAt(104 - 9, 104), kBlack);
}

TEST_F(SpriteDrawing, UnturnedRotoZoomCoversWhatDrawSpriteCovers) {
  // Even sizes: the centre is a whole pixel corner.
  ASSERT_TRUE(Load(5, 4, 4, Patch));
  Renderer->DrawSpriteRotoZoom(5, 30, 40, 0, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(30 + x, 40 + y), Patch(x, y)) << x << "," << y;
  EXPECT_TRUE(Untouched(26, 36, 4, 10));
  EXPECT_TRUE(Untouched(34, 36, 4, 10));
}

TEST_F(SpriteDrawing, FramesShowTheirCellsRowByRow) {
  LoadStrip(6);
  for (int f = 0; f < 8; ++f) {
    SCOPED_TRACE(f);
    Renderer->DrawAnimFrame(6, f, f * 20 + 0.5f, 100);  // rounded up to f * 20 + 1
    const int x = f * 20 + 1;
    EXPECT_EQ(PixelAt(x, 100), FrameColour(f));
    EXPECT_EQ(PixelAt(x + 15, 115), FrameColour(f));
    EXPECT_EQ(PixelAt(x + 16, 108), kBlack);
    EXPECT_EQ(PixelAt(x, 116), kBlack);
  }
  // A 64 x 32 strip of 16 x 16 cells has 4 per row: frame 5 is column 1 of row 1.
  Clear();
  Renderer->DrawAnimFrame(6, 5, 0, 0);
  EXPECT_EQ(PixelAt(8, 8), FrameColour(5));
}

TEST_F(SpriteDrawing, FramesOutsideTheStripAndSlotsWithoutCellsDrawNothing) {
  LoadStrip(7);
  for (int32_t f : {8, 9, 100, -1, -4, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(f);
    Renderer->DrawAnimFrame(7, f, 10, 10);
    Renderer->DrawAnimFrameStretched(7, f, 10, 10, 20, 20);
    Renderer->DrawAnimFrameRotoZoom(7, f, 10, 10, 30, 1);
    EXPECT_TRUE(Untouched(0, 0, 40, 40));
  }
  // Cells wider than the image, or none at all.
  for (auto cell : {std::pair{65, 16}, std::pair{0, 16}, std::pair{16, 0}, std::pair{-16, 16}}) {
    Renderer->SetAnimCellSize(7, cell.first, cell.second);
    Renderer->DrawAnimFrame(7, 0, 10, 10);
    Renderer->DrawAnimFrameStretched(7, 0, 10, 10, 20, 20);
    Renderer->DrawAnimFrameRotoZoom(7, 0, 10, 10, 30, 1);
    EXPECT_TRUE(Untouched(0, 0, 40, 40)) << cell.first << " x " << cell.second;
  }
  // The whole image still draws as a sprite.
  Renderer->DrawSprite(7, 0, 0);
  EXPECT_EQ(PixelAt(63, 31), FrameColour(7));
}

TEST_F(SpriteDrawing, EmptyAndInvalidSlotsDrawNothing) {
  ASSERT_TRUE(Load(8, 4, 4, [](int, int) { return kRed; }));
  Renderer->SetAnimCellSize(8, 2, 2);
  Renderer->FreeSprite(8);
  for (int32_t slot : {8, 9, -1, 65536, INT_MIN}) {
    Renderer->DrawSprite(slot, 10, 10);
    Renderer->DrawSpriteStretched(slot, 10, 10, 30, 30);
    Renderer->DrawSpriteRotoZoom(slot, 10, 10, 20, 3);
    Renderer->DrawAnimFrame(slot, 0, 10, 10);
    Renderer->DrawAnimFrameStretched(slot, 0, 10, 10, 30, 30);
    Renderer->DrawAnimFrameRotoZoom(slot, 0, 10, 10, 20, 3);
    EXPECT_TRUE(Untouched(0, 0, 60, 60)) << slot;
  }
}

TEST_F(SpriteDrawing, StretchedFramesFillTheirRectangle) {
  LoadStrip(9);
  Renderer->DrawAnimFrameStretched(9, 5, 200, 20, 32, 24);
  EXPECT_EQ(PixelAt(200, 20), FrameColour(5));
  EXPECT_EQ(PixelAt(231, 43), FrameColour(5));
  EXPECT_EQ(PixelAt(232, 30), kBlack);
  EXPECT_EQ(PixelAt(215, 44), kBlack);
  EXPECT_EQ(PixelAt(199, 30), kBlack);
}

TEST_F(SpriteDrawing, TurnedFramesTurnCounterClockwiseAboutTheCellCentre) {
  // Cell 1 of a 32 x 16 strip: red top half, blue bottom half; cell 0 green.
  ASSERT_TRUE(Load(10, 32, 16, [](int x, int y) { return x < 16 ? kGreen : y < 8 ? kRed : kBlue; }));
  Renderer->SetAnimCellSize(10, 16, 16);
  Renderer->DrawAnimFrameRotoZoom(10, 1, 150, 150, 90, 1);  // centre (158, 158)
  EXPECT_EQ(PixelAt(152, 158), kRed);
  EXPECT_EQ(PixelAt(164, 158), kBlue);

  // Unturned, it covers what DrawAnimFrame covers.
  Clear();
  Renderer->DrawAnimFrameRotoZoom(10, 1, 20, 20, 0, 1);
  EXPECT_EQ(PixelAt(20, 20), kRed);
  EXPECT_EQ(PixelAt(35, 35), kBlue);
  EXPECT_EQ(PixelAt(36, 30), kBlack);
  EXPECT_EQ(PixelAt(19, 30), kBlack);
  EXPECT_EQ(PixelAt(30, 36), kBlack);
}

}  // namespace

namespace {

TEST_F(SpriteDrawing, EachDrawShowsItsOwnSlotWhateverWasBoundBetween) {
  ASSERT_TRUE(Load(11, 2, 2, [](int, int) { return kRed; }, "a.bmp"));
  ASSERT_TRUE(Load(12, 2, 2, [](int, int) { return kBlue; }, "b.bmp"));
  Renderer->DrawSprite(11, 0, 0);
  // Another texture bound directly, as the background tiles and the 3D
  // renderer do, then the same slot again.
  glBindTexture(GL_TEXTURE_2D, Renderer->SpriteRecords[12].texture);
  Renderer->DrawSprite(11, 10, 0);
  Renderer->DrawAnimFrame(12, 0, 20, 0);  // no cells: nothing
  Renderer->SetAnimCellSize(11, 1, 1);
  Renderer->DrawAnimFrame(11, 3, 30, 0);
  Renderer->BindSpriteTexture(11, 12, false, nullptr);  // a pair, as 3D mesh drawing binds
  Renderer->DrawSprite(11, 40, 0);
  Renderer->DrawSprite(12, 50, 0);
  Renderer->DrawSprite(11, 60, 0);
  EXPECT_EQ(PixelAt(0, 0), kRed);
  EXPECT_EQ(PixelAt(10, 0), kRed);
  EXPECT_EQ(PixelAt(20, 0), kBlack);
  EXPECT_EQ(PixelAt(30, 0), kRed);
  EXPECT_EQ(PixelAt(40, 0), kRed);
  EXPECT_EQ(PixelAt(50, 0), kBlue);
  EXPECT_EQ(PixelAt(60, 0), kRed);
}

}  // namespace
