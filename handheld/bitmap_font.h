// BitmapFont: a font of the handheld renderer, a grid of 16 character cells
// per row cut from one image into separate glyph images.
//
// An image narrower than it is high holds 16 rows of cells (256 glyphs),
// any other 8 rows (128 glyphs). Text is drawn glyph by glyph at the cell
// width, without line breaks; byte b draws glyph b modulo the glyph count.
// Glyphs are keyed on black: pixels of alpha 0 in the image. Relies on
// PixelImage and the image decoders. Main thread only.
#pragma once

#include <cstdint>

#include "pixel_image.h"
#include "runtime/image_buffer.h"

struct BitmapFont {
  static constexpr int32_t kMaxGlyphs = 256;

  int16_t CellWidth = 0;
  int16_t CellHeight = 0;
  PixelImage Glyphs[kMaxGlyphs];
  int32_t GlyphCount = 128;

  BitmapFont() = default;
  ~BitmapFont();
  BitmapFont(const BitmapFont&) = delete;
  BitmapFont& operator=(const BitmapFont&) = delete;

  // Decodes the image file (bitmap reader, then the PNG reader) with the key
  // colour 0xBBGGRR and cuts it into glyphs. False, with the font left
  // empty, when neither reader could read it.
  bool LoadFile(const char* name, int32_t keyColour);
  // Cuts the image into glyphs; an image too small for one cell leaves the
  // font empty.
  void SplitGlyphs(const ImageBuffer& buffer);
  // Draws the text's bytes up to its end or a zero byte from viewport
  // position (x, y) rightwards.
  void Print(const char* text, int32_t length, int32_t x, int32_t y) const;

 private:
  void FreeGlyphs();
};
