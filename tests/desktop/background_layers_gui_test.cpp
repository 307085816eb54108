// Background layers on a real display: pictures cut into tiles that meet
// without a seam, screen copies, empty layers and layer numbers outside the
// table.
#include <GL/gl.h>

#include "graphics_commands_fixture.h"

namespace {

using namespace text2d_test;

// A picture whose every pixel differs from its neighbours.
Rgb Pattern(int x, int y) { return {(x * 7) & 255, (y * 5) & 255, ((x >> 8) * 60 + (y >> 8) * 120 + 30) & 255}; }

class BackgroundLayers : public RendererTest {};

TEST_F(BackgroundLayers, LoadedPictureIsDrawnPixelForPixelAcrossItsTiles) {
  const std::string path = Path("back.bmp");
  WriteBitmap(path, 640, 480, Pattern);
  ASSERT_TRUE(Renderer->LoadBackground(0, path.c_str()));
  const BackgroundLayer& b = Renderer->Backgrounds[0];
  // 512-pixel tiles: two across, one down.
  EXPECT_EQ(b.tilesAcross, 2);
  EXPECT_EQ(b.tilesDown, 1);
  EXPECT_EQ(b.textureWidths[BackgroundLayer::Tile(1, 0)], 512);
  EXPECT_NE(b.textures[BackgroundLayer::Tile(1, 0)], 0u);

  Renderer->DrawBackground(0);
  ScreenGrab screen(0, 0, 640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(screen.At(x, y), Pattern(x, y)) << "at " << x << "," << y;
  // Drawing restores the alpha test and binds no sprite.
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_EQ(BoundSprite, -1);
}

// A layer covers whole tiles: past a small picture its tile is transparent
// black, drawn as it is (backgrounds are drawn without the alpha test);
// past the tile the screen is untouched.
TEST_F(BackgroundLayers, SmallPictureCoversItsWholeTile) {
  const std::string path = Path("small.bmp");
  WriteBitmap(path, 100, 60, [](int, int) { return kRed; });
  ClearTo(kBlue);
  ASSERT_TRUE(Renderer->LoadBackground(3, path.c_str()));
  const int tile = Renderer->Backgrounds[3].textureWidths[0];
  // Loaded tiles are at most 512 texels: the tile's right edge is on the
  // 640-pixel screen.
  ASSERT_GE(tile, 128);
  ASSERT_LE(tile, 512);
  Renderer->DrawBackground(3);
  EXPECT_EQ(PixelAt(0, 0), kRed);
  EXPECT_EQ(PixelAt(99, 59), kRed);
  EXPECT_EQ(PixelAt(110, 70), kBlack);
  // The whole tile and nothing beyond it.
  EXPECT_EQ(PixelAt(tile - 1, 10), kBlack);
  EXPECT_EQ(PixelAt(tile + 1, 10), kBlue);
}

TEST_F(BackgroundLayers, FailedLoadLeavesTheLayerAsItWas) {
  const std::string path = Path("back.bmp");
  WriteBitmap(path, 64, 64, [](int, int) { return kGreen; });
  ASSERT_TRUE(Renderer->LoadBackground(1, path.c_str()));
  const uint32_t texture = Renderer->Backgrounds[1].textures[0];
  EXPECT_FALSE(Renderer->LoadBackground(1, Path("missing.png").c_str()));
  EXPECT_EQ(Renderer->Backgrounds[1].textures[0], texture);
  Renderer->DrawBackground(1);
  EXPECT_EQ(PixelAt(5, 5), kGreen);
}

TEST_F(BackgroundLayers, GrabbedScreenComesBackUnchanged) {
  for (int y = 0; y < 480; y += 16)
    for (int x = 0; x < 640; x += 16) {
      Rgb c = Pattern(x, y);
      glScissor(x, y, 16, 16);
      glEnable(GL_SCISSOR_TEST);
      glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  ScreenGrab before(0, 0, 640, 480);

  Renderer->GrabBackground(2);
  const BackgroundLayer& b = Renderer->Backgrounds[2];
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (maxSize >= 1024) {
    // One 1024 x 1024 tile holding a 640 x 480 picture.
    EXPECT_EQ(b.tilesAcross, 1);
    EXPECT_EQ(b.tilesDown, 1);
    EXPECT_EQ(b.textureWidths[0], 1024);
    EXPECT_EQ(b.imageWidths[0], 640);
    EXPECT_EQ(b.imageHeights[0], 480);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  Renderer->DrawBackground(2);
  EXPECT_TRUE(ScreenGrab(0, 0, 640, 480) == before);

  // A second copy of the same size reuses the tile's texture.
  const uint32_t texture = b.textures[0];
  Renderer->GrabBackground(2);
  EXPECT_EQ(b.textures[0], texture);
}

TEST_F(BackgroundLayers, CopyOverALoadedGridFreesTheTilesItDoesNotUse) {
  const std::string path = Path("back.bmp");
  WriteBitmap(path, 640, 480, Pattern);
  ASSERT_TRUE(Renderer->LoadBackground(0, path.c_str()));
  const uint32_t second = Renderer->Backgrounds[0].textures[BackgroundLayer::Tile(1, 0)];
  ASSERT_TRUE(glIsTexture(second));
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (maxSize < 1024) GTEST_SKIP() << "screen copies need 1024 texels here";
  Renderer->GrabBackground(0);
  EXPECT_EQ(Renderer->Backgrounds[0].tilesAcross, 1);
  EXPECT_FALSE(glIsTexture(second));
  EXPECT_EQ(Renderer->Backgrounds[0].textures[BackgroundLayer::Tile(1, 0)], 0u);
}

TEST_F(BackgroundLayers, EmptyLayerDrawsNothingAndLeavesTheAlphaTest) {
  ClearTo(kBlue);
  glDisable(GL_ALPHA_TEST);
  Renderer->DrawBackground(4);
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_EQ(PixelAt(10, 10), kBlue);

  // Freeing a loaded layer empties it.
  const std::string path = Path("back.bmp");
  WriteBitmap(path, 32, 32, [](int, int) { return kRed; });
  ASSERT_TRUE(Renderer->LoadBackground(4, path.c_str()));
  const uint32_t texture = Renderer->Backgrounds[4].textures[0];
  Renderer->FreeBackground(4);
  EXPECT_EQ(Renderer->Backgrounds[4].tilesAcross, 0);
  EXPECT_FALSE(glIsTexture(texture));
  Renderer->DrawBackground(4);
  EXPECT_EQ(PixelAt(10, 10), kBlue);
}

TEST_F(BackgroundLayers, LayerNumbersOutsideTheTableAreIgnored) {
  const std::string path = Path("back.bmp");
  WriteBitmap(path, 32, 32, [](int, int) { return kRed; });
  for (int layer : {-1, 8, 1 << 30}) {
    EXPECT_FALSE(Renderer->LoadBackground(layer, path.c_str()));
    Renderer->GrabBackground(layer);
    Renderer->DrawBackground(layer);
    Renderer->FreeBackground(layer);
  }
  EXPECT_EQ(PixelAt(10, 10), kBlack);
}

}  // namespace
