// Sprite slots, animation strips and background layers of the handheld
// renderer: loading (also by the sprite command, through the console's
// lookup), golden frames of plain, keyed, blended, stretched and turned
// sprites and of a background layer, cells of a strip, grabbing.
#include "drawing_fixture.h"
#include "pixel_operations.h"
#include "runtime/graphics/graphics_commands.h"

namespace {

using drawing_test::DrawingTest;
using drawing_test::kH;
using drawing_test::kW;
using drawing_test::Rgba;

// A 24 x 16 opaque gradient with a white border.
Rgba Gradient(int x, int y) {
  if (x == 0 || y == 0 || x == 23 || y == 15) return {255, 255, 255, 255};
  return {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 160, 255};
}
// A 20 x 20 ring on a transparent background, with a patch of the default
// transparent colour (opaque in the file, keyed by the load).
Rgba Ring(int x, int y) {
  const int dx = 2 * x - 19, dy = 2 * y - 19, d = dx * dx + dy * dy;
  if (x >= 8 && x < 12 && y >= 8 && y < 12) return {0xFF, 0x00, 0x80, 255};
  if (d < 120) return {40, 200, 40, 255};
  if (d < 361) return {250, 220, 0, 255};
  return {0, 0, 0, 0};
}
// A 64 x 32 strip of 16 x 16 cells: cell k is filled with the RGB565 red
// value k, and its top-left pixel is white.
Rgba Strip(int x, int y) {
  if (x % 16 == 0 && y % 16 == 0) return {255, 255, 255, 255};
  const int k = (y / 16) * 4 + x / 16;
  return {static_cast<uint8_t>(k << 3), 0, 0, 255};
}

// Stripes of four colours behind the sprites, so keying and blending show.
void Backdrop(OpenGLPrismel& r) {
  const int32_t colours[] = {0x402010, 0x104020, 0x201040, 0x808080};
  for (int i = 0; i < 8; ++i) r.FillRect(0, i * 30.0f, 320, 30, colours[i % 4]);
}

class SpritesTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    LoadSprite(1, "gradient.png", 24, 16, Gradient);
    LoadSprite(2, "ring.png", 20, 20, Ring);
  }
};

TEST_F(SpritesTest, LoadingSetsTheRecordAndAMissingFileEmptiesTheSlot) {
  int32_t w = 0, h = 0;
  renderer->GetSpriteSize(1, w, h);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(renderer->SpriteRecords[1].textureWidth, 24);
  EXPECT_EQ(renderer->SpriteImages[2].HasKey, 1);

  renderer->SetAnimCellSize(1, 8, 8);
  EXPECT_FALSE(renderer->LoadSprite(1, (folder / "missing.png").c_str(), -1, false));
  renderer->GetSpriteSize(1, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(renderer->SpriteRecords[1].textureWidth, -1);
  EXPECT_EQ(renderer->SpriteRecords[1].textureHeight, -1);
  EXPECT_EQ(renderer->SpriteRecords[1].cellWidth, 8);  // the cell size stays
  renderer->DrawSprite(1, 0, 0);
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0));

  // Slot numbers outside the table answer nothing and touch nothing.
  EXPECT_FALSE(renderer->LoadSprite(-1, (folder / "gradient.png").c_str(), -1, false));
  EXPECT_FALSE(renderer->LoadSprite(65536, (folder / "gradient.png").c_str(), -1, false));
  renderer->GetSpriteSize(70000, w, h);
  EXPECT_EQ(w, 0);
}

TEST_F(SpritesTest, TheSpriteCommandFindsFilesWithoutCaseAndReportsAMissingOne) {
  const std::string asked = folder / "GRADIENT.PNG";
  testing::internal::CaptureStdout();
  LOADSPRITE(EngineString(asked.c_str()), 3);
  std::string said = testing::internal::GetCapturedStdout();
  int32_t w = 0, h = 0;
  renderer->GetSpriteSize(3, w, h);
  EXPECT_EQ(std::pair(w, h), std::pair(24, 16));
  EXPECT_NE(said.find("can open(\"" + (folder / "gradient.png") + "\") luckily\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("LOADSPRITE"), std::string::npos) << said;

  const std::string missing = folder / "missing.png";
  testing::internal::CaptureStdout();
  LOADSPRITE(EngineString(missing.c_str()), 3);
  said = testing::internal::GetCapturedStdout();
  renderer->GetSpriteSize(3, w, h);
  EXPECT_EQ(std::pair(w, h), std::pair(0, 0));
  const std::string end = "GetNoCaseName4Input - bailing out\nLOADSPRITE: failed to open file: " + missing + "\n";
  ASSERT_GE(said.size(), end.size()) << said;
  EXPECT_EQ(said.substr(said.size() - end.size()), end);
}

TEST_F(SpritesTest, PlainKeyedAndBlendedGolden) {
  Backdrop(*renderer);
  renderer->DrawSprite(1, 10, 10);
  renderer->DrawSprite(2, 50, 8);
  renderer->DrawSprite(2, -5, 100);    // cut at the left
  renderer->DrawSprite(1, 310, 230);   // cut at the right and bottom
  renderer->DrawSprite(1, 100.9f, -3.5f);  // truncated position, cut at the top
  renderer->SetBlendMode(-0.5f);
  renderer->DrawSprite(1, 10, 60);
  renderer->DrawSprite(2, 50, 60);
  renderer->SetBlendMode(0.5f);
  renderer->DrawSprite(1, 10, 100);
  renderer->DrawSprite(2, 50, 100);
  renderer->SetBlendMode(0.0f);
  renderer->SetViewport(150, 150, 30, 30);
  renderer->DrawSprite(1, 20, 20);  // cut by the viewport
  renderer->SetViewport(0, 0, 0, 0);
  EXPECT_EQ(gp2x::sim::RefusedOperations(), 0) << gp2x::sim::LastRefusal();
  ExpectGolden("sprites_plain_keyed_blended");
}

TEST_F(SpritesTest, StretchedAndTurnedGolden) {
  Backdrop(*renderer);
  renderer->DrawSpriteStretched(1, 10, 10, 48, 32);
  renderer->DrawSpriteStretched(1, 120, 60, -48, -32);  // the same, never mirrored
  renderer->DrawSpriteStretched(2, 130, 10, 10, 40);
  renderer->DrawSpriteRotoZoom(1, 40, 120, 30.0f, 1.0f);
  renderer->DrawSpriteRotoZoom(2, 100, 120, 45.0f, 2.0f);
  renderer->DrawSpriteRotoZoom(1, 160, 120, 90.0f, -1.5f);
  renderer->SetBlendMode(-0.5f);
  renderer->DrawSpriteRotoZoom(1, 220, 120, -60.0f, 1.0f);
  renderer->DrawSpriteStretched(2, 250, 10, 40, 40);
  ExpectGolden("sprites_stretched_turned");
}

TEST_F(SpritesTest, BackgroundLayerFillsEveryNewFrame) {
  const std::string path = SpriteFile("back.png", 320, 240, [](int x, int y) {
    return Rgba{static_cast<uint8_t>(x * 255 / 319), static_cast<uint8_t>(y * 255 / 239),
                static_cast<uint8_t>((x ^ y) & 0x80 ? 200 : 40), 255};
  });
  ASSERT_TRUE(renderer->LoadBackground(0, path.c_str()));
  EXPECT_FALSE(renderer->LoadBackground(0, (folder / "missing.png").c_str()));  // keeps its picture
  EXPECT_FALSE(renderer->LoadBackground(8, path.c_str()));
  renderer->PresentFrame();
  renderer->DrawSprite(2, 150, 110);
  ExpectGolden("background_layer");
  renderer->PresentFrame();
  renderer->DrawBackground(0);
  const std::vector<uint16_t> again = BackPixels();
  renderer->FreeBackground(0);
  renderer->PresentFrame();
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0));
  renderer->DrawBackground(0);  // an empty layer draws nothing
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0));
  EXPECT_NE(again, BackPixels());
}

TEST_F(SpritesTest, AnimationCellsAndTheirLimits) {
  LoadSprite(3, "strip.png", 64, 32, Strip);
  renderer->SetAnimCellSize(3, 16, 16);
  // Frame 5 is source (16, 16)-(32, 32): cell value 5.
  renderer->DrawAnimFrame(3, 5, 100.7f, 50.2f);
  EXPECT_EQ(Back(100, 50), 0xFFFF);
  EXPECT_EQ(Back(101, 51), 5 << 11);
  EXPECT_EQ(Back(115, 65), 5 << 11);
  EXPECT_EQ(Back(116, 65), 0);
  EXPECT_EQ(Back(115, 66), 0);

  // Negative frames, frames past the strip, and strips narrower or lower
  // than one cell draw nothing.
  ClearBack(0);
  for (int32_t frame : {-1, 8, 9, INT32_MAX, INT32_MIN}) renderer->DrawAnimFrame(3, frame, 0, 0);
  renderer->SetAnimCellSize(3, 65, 16);
  renderer->DrawAnimFrame(3, 0, 0, 0);
  renderer->SetAnimCellSize(3, 16, 33);
  renderer->DrawAnimFrame(3, 0, 0, 0);
  renderer->SetAnimCellSize(3, 0, 16);
  renderer->DrawAnimFrame(3, 0, 0, 0);
  renderer->SetAnimCellSize(3, -16, 16);
  renderer->DrawAnimFrame(3, 0, 0, 0);
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0));
}

TEST_F(SpritesTest, GrabSpriteTakesTheViewportRectangle) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) VideoDevice::Video.BackBuffer[y * kW + x] = static_cast<uint16_t>(y * kW + x);
  renderer->SetViewport(5, 5, 100, 100);
  ASSERT_TRUE(renderer->GrabSprite(4, 10, 10, 20, 20));
  int32_t w = 0, h = 0;
  renderer->GetSpriteSize(4, w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(renderer->SpriteRecords[4].textureWidth, 20);
  const PixelImage& image = renderer->SpriteImages[4];
  EXPECT_EQ(image.Pixel(0, 0), 15 * kW + 15);
  EXPECT_EQ(image.Pixel(19, 19), 34 * kW + 34);

  // A size of 0 or less is refused and leaves the slot as it was.
  for (auto [gw, gh] : {std::pair{0, 5}, {5, 0}, {-5, 5}, {5, -5}, {INT32_MIN, 1}}) {
    EXPECT_FALSE(renderer->GrabSprite(4, 0, 0, gw, gh));
    renderer->GetSpriteSize(4, w, h);
    EXPECT_EQ(w, 20);
  }
}

TEST_F(SpritesTest, UpperMemoryComesBackFromFreedSlotsAndRenderers) {
  // Whole-screen grabs take 153600 bytes of upper memory each: 4 rounds of
  // 120 (74 MB) fit only when every replaced, freed or destroyed image gives
  // its storage back.
  const std::string path = SpriteFile("big.png", 160, 100, [](int x, int y) {
    return Rgba{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255};
  });
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(renderer->LoadSprite(100, path.c_str(), -1, false));
      renderer->FreeSprite(100);
      ASSERT_TRUE(renderer->LoadSprite(101 + i, path.c_str(), -1, false));
    }
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(renderer->GrabSprite(10 + i % 10, 0, 0, 320, 240)) << i;
    for (int i = 0; i < 120; ++i) renderer->GrabBackground(i % 8);
    EXPECT_EQ(renderer->SpriteImages[10].Width, 320);
    EXPECT_FALSE(renderer->SpriteImages[19].Empty());
    // A new renderer in place of the old one.
    TearDown();
    SetUp();
  }
}

}  // namespace
