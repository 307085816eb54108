// Background layers: full-screen pictures as grids of square texture tiles,
// loaded from an image file or copied from the screen, drawn with nearest
// filtering so that neighbouring tiles meet without a seam.
#include "background_layers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "gl_entry_points.h"
#include "image_decoding.h"
#include "opengl_prismel.h"
#include "sprite_slots.h"

namespace {

// Loaded pictures are cut into tiles of at most this size.
constexpr int32_t kLoadTileLimit = 512;
// Screen copies start from tiles of this size.
constexpr int32_t kGrabTileStart = 128;

// Deletes the GL texture only when the name is non-zero, then always zeroes the caller's copy, so
// a second call on the same slot does nothing.
void DeleteTexture(uint32_t& name) {
  if (name != 0) {
    GLuint n = name;
    glDeleteTextures(1, &n);
  }
  name = 0;
}

}  // namespace

// Textures are deleted only while ContextReady is 1; otherwise their names are just forgotten. The
// memset then zeroes every field, and tilesAcross 0 marks the layer empty.
void OpenGLPrismel::FreeBackground(int32_t layer) {
  if (!ValidBackgroundLayer(layer)) return;
  BackgroundLayer& b = Backgrounds[layer];
  if (ContextReady == 1) {
    for (int i = 0; i < b.tilesAcross && i < BackgroundLayer::kMaxTilesPerSide; ++i)
      for (int j = 0; j < b.tilesDown && j < BackgroundLayer::kMaxTilesPerSide; ++j)
        DeleteTexture(b.textures[BackgroundLayer::Tile(i, j)]);
  }
  std::memset(&b, 0, sizeof b);
}

bool OpenGLPrismel::LoadBackground(int32_t layer, const char* path) {
  if (!ValidBackgroundLayer(layer) || !GLContext) return false;
  ImageBuffer image;
  // The image is read and checked before FreeBackground, so a file that fails to load leaves the
  // old picture in place.
  if (!LoadImageFile(image, path, -1) || image.width == 0 || image.height == 0) return false;

  // Tile edge T is the smaller of the sprite texture limit and 512. For a 1000 x 700 image with T
  // = 512, tiles start at 0 and 512 both ways (1024 is past the width), giving 2 x 2 tiles;
  // anything past 8 tiles per side is left out. The int64_t products keep j * T from overflowing.
  const int32_t T = std::min(MaxSpriteTextureSize(), kLoadTileLimit);
  if (T <= 0) return false;
  FreeBackground(layer);
  BackgroundLayer& b = Backgrounds[layer];
  int32_t across = 0, down = 0;
  for (int j = 0; j < BackgroundLayer::kMaxTilesPerSide && int64_t{j} * T < image.height; ++j) {
    int columns = 0;
    for (int i = 0; i < BackgroundLayer::kMaxTilesPerSide && int64_t{i} * T < image.width; ++i) {
      const int t = BackgroundLayer::Tile(i, j);
      UploadSpriteImage(image, i * T, j * T, T, T, &b.textures[t], nullptr, false, false);
      b.textureWidths[t] = b.textureHeights[t] = T;
      // Edge tiles also record a full T x T picture part, so DrawBackground draws each loaded tile
      // as a whole square.
      b.imageWidths[t] = b.imageHeights[t] = T;
      columns = i + 1;
    }
    across = std::max(across, columns);
    down = j + 1;
  }
  b.tilesAcross = across;
  b.tilesDown = down;
  return true;
}

void OpenGLPrismel::GrabBackground(int32_t layer) {
  if (!ValidBackgroundLayer(layer) || !GLContext) return;
  BackgroundLayer& b = Backgrounds[layer];
  const int32_t W = ScreenWidth, H = ScreenHeight;
  const int32_t maxSize = MaxSpriteTextureSize();
  // The edge doubles from 128 until it reaches the larger screen side or the texture limit. For
  // 800 x 600 with a limit of 2048 it goes 128, 256, 512, 1024, and one tile covers the screen;
  // with a limit of 512 it stops at 512, giving a 2 x 2 grid.
  int32_t e = kGrabTileStart;
  while (e < std::max(W, H) && e < maxSize) e *= 2;

  int32_t across = 0, down = 0;
  for (int j = 0; j < BackgroundLayer::kMaxTilesPerSide && j * e < H; ++j) {
    const int32_t y = j * e;
    for (int i = 0; i < BackgroundLayer::kMaxTilesPerSide && i * e < W; ++i) {
      const int32_t x = i * e;
      const int t = BackgroundLayer::Tile(i, j);
      // A texture of the same size is reused by binding it; any other is replaced by a new e x e
      // one from NewScreenCopyTexture.
      if (b.textures[t] != 0 && b.textureWidths[t] == e && b.textureHeights[t] == e) {
        glBindTexture(GL_TEXTURE_2D, b.textures[t]);
      } else {
        DeleteTexture(b.textures[t]);
        b.textures[t] = NewScreenCopyTexture(e, e);
      }
      // Screen rows count from the bottom, so tile row j, counted from the top, reads from H - y -
      // v. With H = 600 and e = 512, row 0 copies 512 rows from y 88 and row 1 the last 88 rows
      // from y 0. That keeps texture row 0 as the tile's bottom row.
      const int32_t o = std::min(e, W - x), v = std::min(e, H - y);
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, H - y - v, o, v);
      b.textureWidths[t] = b.textureHeights[t] = e;
      b.imageWidths[t] = o;
      b.imageHeights[t] = v;
      across = std::max(across, i + 1);
    }
    down = j + 1;
  }
  // Tiles of an earlier, larger grid that this copy does not cover would
  // otherwise keep their textures with nothing left to free them.
  for (int i = 0; i < BackgroundLayer::kMaxTilesPerSide; ++i)
    for (int j = 0; j < BackgroundLayer::kMaxTilesPerSide; ++j) {
      if (i < across && j < down) continue;
      const int t = BackgroundLayer::Tile(i, j);
      DeleteTexture(b.textures[t]);
      b.textureWidths[t] = b.textureHeights[t] = b.imageWidths[t] = b.imageHeights[t] = 0;
    }
  b.tilesAcross = across;
  b.tilesDown = down;
}

void OpenGLPrismel::DrawBackground(int32_t layer) {
  if (!ValidBackgroundLayer(layer) || !GLContext) return;
  const BackgroundLayer& b = Backgrounds[layer];
  // A layer with no tiles draws nothing and leaves the GL state untouched.
  if (b.tilesAcross == 0) return;

  glDisable(GL_ALPHA_TEST);
  if (GLEntryPoints.glActiveTextureARB) {
    GLEntryPoints.glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    GLEntryPoints.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glEnable(GL_TEXTURE_2D);
  // Tiles are bound directly with glBindTexture, so the renderer's bound-sprite record is cleared
  // first. BindSpriteTexture(-1, ...) at the end hands binding back to it.
  BoundSprite = 0;
  for (int i = 0; i < b.tilesAcross && i < BackgroundLayer::kMaxTilesPerSide; ++i) {
    for (int j = 0; j < b.tilesDown && j < BackgroundLayer::kMaxTilesPerSide; ++j) {
      const int t = BackgroundLayer::Tile(i, j);
      const float tw = static_cast<float>(b.textureWidths[t]), th = static_cast<float>(b.textureHeights[t]);
      if (tw <= 0 || th <= 0) continue;
      glBindTexture(GL_TEXTURE_2D, b.textures[t]);
      // Nearest filtering: no tile blends with the texels beyond its edge.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      // Tiles are placed at i * tw, j * th, so every tile of a layer must have the same texture
      // size; both loaders make them so.
      const float X = static_cast<float>(i) * tw, Y = static_cast<float>(j) * th;
      const float iw = static_cast<float>(b.imageWidths[t]), ih = static_cast<float>(b.imageHeights[t]);
      // The corner at Y + ih gets t = 0, texture row 0, which holds the tile's bottom row; the
      // corner at Y gets ih / th. For an 88-row edge tile in a 512 texture that is 0.171875, so
      // unused texels are never sampled.
      const QuadCorner corners[4] = {
          {X, Y + ih, 0, 0}, {X + iw, Y + ih, iw / tw, 0}, {X + iw, Y, iw / tw, ih / th}, {X, Y, 0, ih / th}};
      DrawTexturedQuad(corners);
    }
  }
  glEnable(GL_ALPHA_TEST);
  BindSpriteTexture(-1, -1, false, nullptr);
}
