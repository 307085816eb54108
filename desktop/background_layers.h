// Background layers of the desktop renderer: a full-screen picture held as
// a grid of at most 8 x 8 square texture tiles, loaded from an image file
// or copied from the screen. Layer 0 is the program's background, drawn at
// the start of every frame; the others serve cross-fades and text input.
// Tile textures keep the sprite texture layout: texture row 0 holds the
// tile's bottom row. The operations are members of OpenGLPrismel.
#pragma once

#include <cstdint>

constexpr int32_t kBackgroundLayerCount = 8;

struct BackgroundLayer {
  static constexpr int kMaxTilesPerSide = 8;
  static constexpr int kMaxTiles = kMaxTilesPerSide * kMaxTilesPerSide;

  // Tile (column i, row j) is at index i * 8 + j.
  uint32_t textures[kMaxTiles];
  int32_t textureWidths[kMaxTiles];
  int32_t textureHeights[kMaxTiles];
  // The size of the picture part of each tile.
  int32_t imageWidths[kMaxTiles];
  int32_t imageHeights[kMaxTiles];
  // 0 tiles across: the layer is empty.
  int32_t tilesAcross;
  int32_t tilesDown;

  static constexpr int Tile(int column, int row) { return column * kMaxTilesPerSide + row; }
};
static_assert(sizeof(BackgroundLayer) == 1288);

inline bool ValidBackgroundLayer(int32_t layer) { return layer >= 0 && layer < kBackgroundLayerCount; }
