// Turning images and pixel-exact collisions on the handheld: the fast sine,
// the turned square, and the collision tables.
#include <cmath>
#include <limits>

#include "drawing_fixture.h"

namespace {

using drawing_test::DrawingTest;
using drawing_test::Rgba;

TEST(FastSine, Table) {
  const std::pair<float, int32_t> cases[] = {{90, 65536}, {30, 32768}, {45, 46387}, {1, 1129}, {0, 0},
                                             {180, 0},    {270, -65536}, {-90, -65536}, {450, 65536}, {-270, 65536}};
  for (auto [deg, want] : cases) EXPECT_NEAR(FastSine16(deg), want, 2) << deg;
  EXPECT_EQ(FastSine16(360.0f + 30.0f), FastSine16(30.0f));
  EXPECT_EQ(FastSine16(-330.0f), FastSine16(30.0f));
}

TEST(FastSine, HugeAndUndefinedAnglesEnd) {
  // Each would step by 360 forever (or for 10^35 rounds).
  for (float d : {1e30f, -1e30f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()})
    EXPECT_LE(std::abs(FastSine16(d)), 65536) << d;
  EXPECT_EQ(FastSine16(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(FastSine16(std::numeric_limits<float>::infinity()), 0);
  EXPECT_EQ(FastSine16(-std::numeric_limits<float>::infinity()), 0);
}

// An image of w x h whose pixel (x, y) is y * 64 + x + 1, optionally keyed.
void Numbered(PixelImage& image, int32_t w, int32_t h, bool keyed = false, int kx = -1, int ky = -1) {
  ImageBuffer b;
  ASSERT_TRUE(b.Allocate(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = y * 64 + x + 1;
      uint8_t* p = b.Pixel(x, y);
      p[0] = static_cast<uint8_t>((v >> 11) << 3);
      p[1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
      p[2] = static_cast<uint8_t>((v & 31) << 3);
      p[3] = keyed && x == kx && y == ky ? 0 : 255;
    }
  ASSERT_TRUE(UploadSpriteImage(image, b, 0x8000FF, nullptr));
}

class RotationTest : public DrawingTest {};

TEST_F(RotationTest, TurnedSquareAtZeroAndNinetyDegrees) {
  PixelImage source, out;
  Numbered(source, 40, 20, true, 39, 19);
  MakeRotatedImage(source, 0.0f, out);
  ASSERT_EQ(out.Width, 56);
  ASSERT_EQ(out.Height, 56);
  EXPECT_EQ(out.Key, source.Key);
  EXPECT_EQ(out.HasKey, 1);
  // Source column 0 lands at column 8, row 0 at row 18.
  EXPECT_EQ(out.Pixel(8, 18), 1);
  EXPECT_EQ(out.Pixel(47, 37), source.Key);  // the source's own transparent pixel
  EXPECT_EQ(out.Pixel(46, 37), 19 * 64 + 39);
  EXPECT_EQ(out.Pixel(7, 18), out.Key);
  EXPECT_EQ(out.Pixel(8, 17), out.Key);
  for (int r = 0; r < 56; ++r) ASSERT_EQ(out.RowHasKey[r], 1) << r;

  // A quarter turn: the source's top row becomes the turned sprite's
  // left-hand column, its left end at the bottom.
  MakeRotatedImage(source, 90.0f, out);
  int topRowColumn = -1;
  for (int x = 0; x < 56 && topRowColumn < 0; ++x)
    for (int y = 0; y < 56; ++y)
      if (out.Pixel(x, y) == 1) topRowColumn = x;
  ASSERT_GE(topRowColumn, 0);
  int firstRow = -1, lastRow = -1;
  for (int y = 0; y < 56; ++y) {
    const uint16_t p = out.Pixel(topRowColumn, y);
    if (p >= 1 && p <= 40) {
      if (firstRow < 0) firstRow = y;
      lastRow = y;
      EXPECT_EQ(p, 40 - (y - firstRow)) << y;  // right end at the top
    }
  }
  EXPECT_EQ(lastRow - firstRow, 39);
  for (int x = 0; x < topRowColumn; ++x)
    for (int y = 0; y < 56; ++y) ASSERT_EQ(out.Pixel(x, y), out.Key) << x << "," << y;
}

TEST_F(RotationTest, TurnedCopiesGiveTheirMemoryBack) {
  // Each turn of a 200 x 200 sprite takes a square of 284 x 284 (161 KB):
  // 400 of them (64 MB) fit only when each is given back after its draw.
  Numbered(renderer->SpriteImages[1], 200, 200);
  for (int i = 0; i < 400; ++i) {
    PixelImage out;
    MakeRotatedImage(renderer->SpriteImages[1], static_cast<float>(i), out);
    ASSERT_FALSE(out.Empty()) << i;
    if (i % 4 == 0) renderer->DrawSpriteRotoZoom(1, 10, 10, static_cast<float>(i), i % 8 ? 1.0f : 0.5f);
  }
}

TEST_F(RotationTest, EmptyAndTooLargeSourcesGiveNothing) {
  PixelImage empty, out;
  MakeRotatedImage(empty, 30.0f, out);
  EXPECT_TRUE(out.Empty());
  renderer->DrawSpriteRotoZoom(9, 10, 10, 30.0f, 1.0f);
  renderer->DrawSpriteRotoZoom(-1, 10, 10, 30.0f, 1.0f);
  renderer->DrawSpriteRotoZoom(70000, 10, 10, 30.0f, 1.0f);
  // Angles and zooms that are no numbers draw nothing; huge angles draw.
  Numbered(renderer->SpriteImages[1], 8, 8);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  renderer->DrawSpriteRotoZoom(1, 50, 50, nan, 1.0f);
  renderer->DrawSpriteRotoZoom(1, 50, 50, inf, 1.0f);
  renderer->DrawSpriteRotoZoom(1, 50, 50, 30.0f, nan);
  renderer->DrawSpriteRotoZoom(1, 50, 50, 30.0f, -inf);
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(drawing_test::kW * drawing_test::kH, 0));
  renderer->DrawSpriteRotoZoom(1, 50, 50, 1e30f, 1.0f);
  EXPECT_NE(BackPixels(), std::vector<uint16_t>(drawing_test::kW * drawing_test::kH, 0));
  renderer->SpriteImages[1].Free();
  ClearBack(0);
  // 4000 pixels turn into a square of 5680 x 5680, more than upper memory.
  PixelImage wide;
  Numbered(wide, 4000, 1);
  MakeRotatedImage(wide, 30.0f, out);
  EXPECT_TRUE(out.Empty());
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(drawing_test::kW * drawing_test::kH, 0));
}

TEST_F(RotationTest, CollisionTable) {
  PixelImage a, b, keyed, cornerless;
  Numbered(a, 10, 10);
  Numbered(b, 10, 10);
  Numbered(keyed, 10, 10, true, 0, 0);  // only its top-left pixel transparent
  Numbered(cornerless, 10, 10, true, 9, 9);
  PixelImage empty;
  struct Case {
    const char* what;
    const PixelImage &p, &q;
    int32_t px, py, qx, qy;
    bool hit;
  } cases[] = {
      {"overlapping corner", a, b, 0, 0, 9, 9, true},
      {"touching edges", a, b, 0, 0, 10, 0, false},
      {"apart", a, b, 0, 0, 50, 50, false},
      {"transparent over opaque", cornerless, keyed, 0, 0, 9, 9, false},
      {"opaque over opaque", cornerless, keyed, 0, 0, 8, 8, true},
      {"keyed against plain", keyed, b, 8, 8, 0, 0, true},
      {"transparent corner against plain", keyed, b, 9, 9, 0, 0, false},
      {"empty image", empty, b, 0, 0, 0, 0, false},
      {"far apart at the ends of 32 bits", a, b, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false},
  };
  for (const Case& c : cases) {
    const bool hit = CollideSpritePixels(c.p, c.px, c.py, c.q, c.qx, c.qy, INT32_MIN, INT32_MAX, INT32_MIN,
                                         INT32_MAX);
    EXPECT_EQ(hit, c.hit) << c.what;
  }
  // Cells: one reaching outside its image never collides.
  EXPECT_TRUE(CollideImageCells(a, 0, 0, 5, 5, 5, 5, b, 4, 4, 0, 0, 5, 5));
  EXPECT_FALSE(CollideImageCells(a, 0, 0, 6, 6, 5, 5, b, 0, 0, 0, 0, 5, 5));
  EXPECT_FALSE(CollideImageCells(a, 0, 0, -1, 0, 5, 5, b, 0, 0, 0, 0, 5, 5));
  EXPECT_FALSE(CollideImageCells(a, 0, 0, 0, 0, 0, 5, b, 0, 0, 0, 0, 5, 5));
}

TEST_F(RotationTest, RendererCollisionsOfSpritesAndCells) {
  // A 64 x 32 strip of 16 x 16 cells: only cell 5 (source (16, 16)) has
  // opaque pixels.
  LoadSprite(1, "strip.png", 64, 32, [](int x, int y) {
    return x >= 16 && x < 32 && y >= 16 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};
  });
  LoadSprite(2, "dot.png", 1, 1, [](int, int) { return Rgba{0, 255, 0, 255}; });
  renderer->SetAnimCellSize(1, 16, 16);
  EXPECT_TRUE(renderer->CollideAnimFrames(1, 5, 100, 100, 2, 0, 107, 107));
  EXPECT_FALSE(renderer->CollideAnimFrames(1, 4, 100, 100, 2, 0, 107, 107));
  EXPECT_FALSE(renderer->CollideAnimFrames(1, -1, 100, 100, 2, 0, 107, 107));
  EXPECT_FALSE(renderer->CollideAnimFrames(1, 8, 100, 100, 2, 0, 107, 107));
  // Whole sprites: the dot over the opaque cell of the strip.
  EXPECT_TRUE(renderer->CollideSprites(1, 2, 0, 0, 20, 20));
  EXPECT_FALSE(renderer->CollideSprites(1, 2, 0, 0, 2, 2));
  EXPECT_FALSE(renderer->CollideSprites(1, 3, 0, 0, 20, 20));  // empty slot
  EXPECT_FALSE(renderer->CollideSprites(1, 65536, 0, 0, 20, 20));
  // A strip narrower than its cell has no frames.
  renderer->SetAnimCellSize(1, 65, 16);
  EXPECT_FALSE(renderer->CollideAnimFrames(1, 0, 0, 0, 2, 0, 20, 20));
}

}  // namespace
