// Bitmap fonts on the handheld: cutting images into glyphs, printing, the
// built-in font, and golden frames of text and of the start-up frame.
#include "bitmap_font.h"

#include "drawing_fixture.h"

namespace {

using drawing_test::DrawingTest;
using drawing_test::kH;
using drawing_test::kW;
using drawing_test::Rgba;

// A font image whose cell k holds the RGB565 value k + 1 (opaque)
// everywhere except a transparent top-left pixel.
ImageBuffer NumberedCells(int32_t w, int32_t h, int32_t cw, int32_t ch) {
  ImageBuffer b;
  EXPECT_TRUE(b.Allocate(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.Pixel(x, y);
      const int k = (y / ch) * 16 + x / cw + 1;
      p[0] = 0;
      p[1] = static_cast<uint8_t>((k >> 5) << 2);
      p[2] = static_cast<uint8_t>((k & 31) << 3);
      p[3] = (x % cw == 0 && y % ch == 0) ? 0 : 255;
    }
  return b;
}

class FontTest : public DrawingTest {};

TEST_F(FontTest, CellsFromTheImageSize) {
  struct Case {
    int32_t w, h;
    int32_t glyphs, cw, ch;
  } cases[] = {{128, 64, 128, 8, 8}, {128, 256, 256, 8, 16}, {256, 256, 128, 16, 32}, {100, 80, 128, 6, 10},
               {15, 64, 256, 0, 4}};
  for (const Case& c : cases) {
    BitmapFont font;
    ImageBuffer b;
    ASSERT_TRUE(b.Allocate(c.w, c.h));
    font.SplitGlyphs(b);
    EXPECT_EQ(font.GlyphCount, c.glyphs) << c.w << "x" << c.h;
    EXPECT_EQ(font.CellWidth, c.cw) << c.w << "x" << c.h;
    EXPECT_EQ(font.CellHeight, c.cw ? c.ch : 0) << c.w << "x" << c.h;
    if (c.cw) {
      EXPECT_EQ(font.Glyphs[c.glyphs - 1].Width, c.cw);
      EXPECT_EQ(font.Glyphs[c.glyphs - 1].Height, c.ch);
    }
  }
}

TEST_F(FontTest, PrintDrawsGlyphsAtTheCellAdvance) {
  BitmapFont font;
  font.SplitGlyphs(NumberedCells(128, 64, 8, 8));
  // "AB" at x = 10: glyphs 65 and 66 at x = 10 and x = 18.
  font.Print("AB", 2, 10, 20);
  EXPECT_EQ(Back(11, 21), 66);
  EXPECT_EQ(Back(17, 27), 66);
  EXPECT_EQ(Back(19, 21), 67);
  EXPECT_EQ(Back(10, 20), 0);  // the glyph's transparent pixel
  EXPECT_EQ(Back(26, 21), 0);
  // With 128 glyphs the byte 0xC1 draws glyph 65.
  ClearBack(0);
  font.Print("\xC1", 1, 0, 0);
  EXPECT_EQ(Back(1, 1), 66);
  // The text ends at its length or at a zero byte.
  ClearBack(0);
  font.Print("A\0B", 3, 0, 0);
  font.Print("AB", 1, 0, 10);
  EXPECT_EQ(Back(9, 1), 0);
  EXPECT_EQ(Back(9, 11), 0);
  // Far right or left starts cost nothing and draw only what shows.
  ClearBack(0);
  font.Print("AAAA", 4, INT32_MAX - 8, 0);
  font.Print("AB", 2, -8, 30);
  EXPECT_EQ(Back(1, 31), 67);
}

TEST_F(FontTest, BlackInAGlyphWithTransparencyIsTransparentToTheBlitter) {
  // Glyph 1's opaque pixel (1, 1) is black; its (0, 0) is transparent.
  ImageBuffer b = NumberedCells(128, 64, 8, 8);
  uint8_t* black = b.Pixel(9, 1);
  black[0] = black[1] = black[2] = 0;
  BitmapFont font;
  font.SplitGlyphs(b);
  ASSERT_EQ(font.Glyphs[1].Key, 0);
  ClearBack(0x1234);
  font.Print("\x01", 1, 0, 0);
  EXPECT_EQ(Back(1, 1), 0x1234);  // black: keyed by the blit
  EXPECT_EQ(Back(2, 1), 2);
}

TEST_F(FontTest, RendererFontOperations) {
  int32_t w = 0, h = 0;
  EXPECT_FALSE(renderer->LoadFont(3, (folder / "missing.bmp").c_str()));
  renderer->GetFontCellSize(3, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_FALSE(renderer->LoadFont(32, (folder / "missing.bmp").c_str()));

  const std::string path = SpriteFile("font.png", 256, 128, [](int x, int y) {
    return (x + y) % 5 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
  });
  ASSERT_TRUE(renderer->LoadFont(3, path.c_str()));
  renderer->GetFontCellSize(3, w, h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  // The file has alpha, all of it opaque: its black stays black.
  EXPECT_EQ(renderer->Fonts[3].Glyphs[0].HasKey, 0);

  renderer->LoadBuiltinFont(99);  // clamped to font 31
  renderer->GetFontCellSize(31, w, h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(renderer->Fonts[31].GlyphCount, 128);
  // Codes 0..31 are blank.
  EXPECT_TRUE(renderer->Fonts[31].Glyphs[5].HasKey);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(renderer->Fonts[31].Glyphs[5].Pixels[i], renderer->Fonts[31].Glyphs[5].Key);
}

TEST_F(FontTest, TextGolden) {
  renderer->FillRect(0, 120, 320, 120, 0x605040);
  renderer->LoadBuiltinFont(0);
  const EngineString lines[] = {EngineString("THE QUICK BROWN FOX 0123456789"),
                                EngineString("jumps over the lazy dog !?#%&*()"), EngineString("~{|}[\\]^_`@<=>")};
  for (int i = 0; i < 3; ++i) renderer->PrintText(0, lines[i], 4.9f, 10.0f + 10 * i, 0);
  renderer->PrintText(0, EngineString("cut at the edges of the screen"), 200, 236, 0);
  renderer->PrintText(0, EngineString("left"), -13, 60, 0);
  renderer->SetBlendMode(-0.5f);
  renderer->PrintText(0, EngineString("blended half"), 10, 130, 0);
  renderer->SetBlendMode(0.5f);
  renderer->PrintText(0, EngineString("added half"), 10, 140, 0);
  renderer->SetBlendMode(0);
  renderer->SetViewport(100, 160, 40, 20);
  renderer->PrintText(0, EngineString("in a viewport"), 0, 5, 0);
  ExpectGolden("fonts_builtin");
}

TEST_F(FontTest, LoadingFrameGolden) {
  // The start-up frame: the built-in font, "Loading..." in the middle.
  renderer->LoadBuiltinFont(0);
  int32_t cw = 0, ch = 0;
  renderer->GetFontCellSize(0, cw, ch);
  const EngineString text("Loading...");
  renderer->PrintText(0, text, (kW - text.Length() * cw) * 0.5f, (kH - ch) * 0.5f, 0);
  ExpectGolden("loading_frame");
}

}  // namespace
