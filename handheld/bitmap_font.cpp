#include "bitmap_font.h"

BitmapFont::~BitmapFont() {
  for (int32_t i = kMaxGlyphs - 1; i >= 0; --i) Glyphs[i].Free();
}

void BitmapFont::FreeGlyphs() {
  for (int32_t i = 0; i < GlyphCount; ++i) Glyphs[i].Free();
  CellWidth = CellHeight = 0;
}

bool BitmapFont::LoadFile(const char* name, int32_t keyColour) {
  FreeGlyphs();
  ImageBuffer buffer;
  if (!name || (!buffer.LoadBmp(name, keyColour) && !buffer.LoadFile(name, keyColour))) return false;
  SplitGlyphs(buffer);
  return true;
}

void BitmapFont::SplitGlyphs(const ImageBuffer& buffer) {
  FreeGlyphs();
  // The sizes are taken as the 16-bit values the cell size is kept in.
  const int32_t width = static_cast<int16_t>(buffer.width), height = static_cast<int16_t>(buffer.height);
  const int32_t cw = width / 16;
  int32_t ch = 0;
  if (width < height) {
    GlyphCount = 256;
    ch = height / 16;
  } else {
    GlyphCount = 128;
    ch = height / 8;
  }
  // Too small for a cell: no glyphs, and text then advances by nothing.
  if (cw <= 0 || ch <= 0) return;
  for (int32_t i = 0; i < GlyphCount; ++i) {
    const int32_t x0 = (i % 16) * cw, y0 = (i / 16) * ch;
    const ImageRect rect{x0, x0 + cw - 1, y0, y0 + ch - 1};
    UploadSpriteImage(Glyphs[i], buffer, 0, &rect);
  }
  CellWidth = static_cast<int16_t>(cw);
  CellHeight = static_cast<int16_t>(ch);
}

void BitmapFont::Print(const char* text, int32_t length, int32_t x, int32_t y) const {
  if (!text || GlyphCount <= 0) return;
  int64_t pen = x;
  for (int32_t i = 0; i < length && text[i] != '\0'; ++i) {
    // Past the right edge of any framebuffer nothing more can show.
    if (pen > INT32_MAX) break;
    const PixelImage& g = Glyphs[static_cast<unsigned char>(text[i]) % GlyphCount];
    g.Draw(static_cast<int32_t>(pen), y, 0, 0, g.Width, g.Height);
    pen += CellWidth;
  }
}
