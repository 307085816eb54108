// Text on a real display: the built-in font's glyphs where the text puts
// them, fonts of 8 and 16 cell rows, the font colour key, text at a 3D
// point and the camera-facing sprite.
#include <GL/gl.h>

#include "fonts.h"
#include "graphics_commands_fixture.h"

namespace {

using namespace text2d_test;

// What the built-in font's cell of a code shows at cell pixel (px, py) on
// a black screen.
Rgb BuiltinGlyphPixel(const ImageBuffer& font, int code, int px, int py) {
  const uint8_t* p = font.Pixel(8 * (code % 16) + px, 8 * (code / 16) + py);
  return p[3] ? Rgb{p[0], p[1], p[2]} : kBlack;
}

class FontText : public RendererTest {};

TEST_F(FontText, BuiltinTextLandsOnWholePixelsCellByCell) {
  Renderer->LoadBuiltinFont(0);
  ImageBuffer font;
  MakeBuiltinFontImage(font);
  Renderer->PrintText(0, EngineString("AB"), 0.5f, 0.0f, 0.0f);
  ScreenGrab screen(0, 0, 24, 10);
  // "AB" at (0.5, 0) covers x 1..17, y 0..8.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 24; ++x) {
      Rgb expected = kBlack;
      if (x >= 1 && x < 17 && y < 8) expected = BuiltinGlyphPixel(font, x < 9 ? 'A' : 'B', (x - 1) % 8, y);
      ASSERT_EQ(screen.At(x, y), expected) << "at " << x << "," << y;
    }
  }
}

TEST_F(FontText, CodesWrapAtTheFontsCodeCount) {
  Renderer->LoadBuiltinFont(3);
  int32_t cw = 0, ch = 0;
  Renderer->GetFontCellSize(3, cw, ch);
  EXPECT_EQ(cw, 8);
  EXPECT_EQ(ch, 8);
  // The built-in font has 128 codes: 200 prints the glyph of 72 ('H').
  Renderer->PrintText(3, EngineString("H"), 10, 10, 0);
  Renderer->PrintText(3, EngineString("\xC8"), 30, 10, 0);
  ScreenGrab a(10, 10, 8, 8), b(30, 10, 8, 8);
  bool lit = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(a.At(10 + x, 10 + y), b.At(30 + x, 10 + y)) << x << "," << y;
      lit = lit || a.At(10 + x, 10 + y) == kWhite;
    }
  EXPECT_TRUE(lit);
}

// A font image whose every cell is one colour of its own (its code), with a
// black top-left pixel.
Rgb CellColour(int code) { return {40 + (code % 16) * 13, 40 + (code / 16) * 13, 200}; }

// Only an image taller than wide has 16 rows of cells (256 codes); any
// other has 8 rows (128 codes), a square one too.
TEST_F(FontText, FontImagesOfSixteenAndEightRows) {
  struct Case {
    int w, h;
    int cellWidth, cellHeight;
  };
  for (const Case c : {Case{128, 256, 8, 16}, Case{256, 128, 16, 16}, Case{256, 256, 16, 32}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const std::string path = Path("font.bmp");
    const int rows = c.h / c.cellHeight;
    WriteBitmap(path, c.w, c.h, [&](int x, int y) {
      if (x % c.cellWidth == 0 && y % c.cellHeight == 0) return kBlack;
      return CellColour((y / c.cellHeight) * 16 + x / c.cellWidth);
    });
    ASSERT_TRUE(Renderer->LoadFont(5, path.c_str()));
    int32_t cw = 0, ch = 0;
    Renderer->GetFontCellSize(5, cw, ch);
    EXPECT_EQ(cw, c.cellWidth);
    EXPECT_EQ(ch, c.cellHeight);

    glClear(GL_COLOR_BUFFER_BIT);
    const int codes = rows * 16;
    Renderer->PrintText(5, EngineString("\x41\xC8"), 100, 100, 0);
    EXPECT_EQ(PixelAt(100 + 5, 100 + 5), CellColour(0x41));
    EXPECT_EQ(PixelAt(100 + c.cellWidth + 5, 100 + 5), CellColour(200 % codes));
    EXPECT_EQ(PixelAt(100 + 2 * c.cellWidth + 1, 100 + 5), kBlack);
    // Fonts are keyed on black until a transparent colour is set.
    EXPECT_EQ(PixelAt(100, 100), kBlack);
    ClearTo(kBlue);
    Renderer->PrintText(5, EngineString("A"), 100, 100, 0);
    EXPECT_EQ(PixelAt(100, 100), kBlue);
    EXPECT_EQ(PixelAt(101, 100), CellColour(0x41));
  }
}

TEST_F(FontText, FontsOutsideTheirRangeAreIgnoredOrClamped) {
  const std::string path = Path("missing.bmp");
  EXPECT_FALSE(Renderer->LoadFont(4, path.c_str()));
  EXPECT_FALSE(Renderer->LoadFont(32, path.c_str()));
  EXPECT_FALSE(Renderer->LoadFont(-1, path.c_str()));
  int32_t cw = 1, ch = 1;
  Renderer->GetFontCellSize(40, cw, ch);
  EXPECT_EQ(cw, 0);
  EXPECT_EQ(ch, 0);
  // An empty font slot prints nothing.
  Renderer->PrintText(4, EngineString("HH"), 0, 0, 0);
  Renderer->PrintText(99, EngineString("HH"), 0, 0, 0);
  EXPECT_EQ(PixelAt(2, 2), kBlack);
  // The built-in font goes to the nearest font number.
  Renderer->LoadBuiltinFont(40);
  Renderer->GetFontCellSize(31, cw, ch);
  EXPECT_EQ(cw, 8);
  Renderer->LoadBuiltinFont(-7);
  Renderer->GetFontCellSize(0, cw, ch);
  EXPECT_EQ(ch, 8);
}

TEST_F(FontText, FlatTextAtA3DPointIsCentredAboveIt) {
  Renderer->LoadBuiltinFont(0);
  // Under the 2D projection the point (100, 200) is the screen pixel
  // (100, 200): one cell of text is centred on it and stands on it.
  Renderer->PrintText3D(0, EngineString("H"), 100, 200, 0, 0);
  ScreenGrab three(90, 185, 20, 20);
  glClear(GL_COLOR_BUFFER_BIT);
  Renderer->PrintText(0, EngineString("H"), 96, 192, 0);
  ScreenGrab flat(90, 185, 20, 20);
  EXPECT_TRUE(three == flat);
  EXPECT_EQ(flat.At(96 + 2, 192 + 1), kWhite);
}

TEST_F(FontText, TextAtTheEyePlaneDrawsNothingAndKeepsCullingAndLighting) {
  Renderer->LoadBuiltinFont(0);
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "culling and lighting on" : "off");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (on) {
      glEnable(GL_CULL_FACE);
      glEnable(GL_LIGHTING);
    } else {
      glDisable(GL_CULL_FACE);
      glDisable(GL_LIGHTING);
    }
    // The eye point itself: clip w is 0.
    Renderer->PrintText3D(0, EngineString("HELLO"), 0, 0, 0, 0);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), on ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), on ? GL_TRUE : GL_FALSE);
    // A text in 3D keeps them as well.
    Renderer->PrintText3D(0, EngineString("HELLO"), 0, 0, -5, 0.01f);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), on ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), on ? GL_TRUE : GL_FALSE);
  }
  glDisable(GL_LIGHTING);
  Renderer->SetViewport(0, 0, 0, 0);
  ScreenGrab all(0, 0, 640, 480);
  glClear(GL_COLOR_BUFFER_BIT);
  // Only the 3D texts were drawn, in the middle of the screen; nothing at
  // the corners.
  EXPECT_EQ(all.At(0, 0), kBlack);
  EXPECT_EQ(all.At(639, 479), kBlack);
}

TEST_F(FontText, TextIn3DIsARowOfCellsCentredOnThePoint) {
  Renderer->LoadBuiltinFont(0);
  // A y-up projection in pixels: a size of 1 makes each cell 8 pixels.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Renderer->PrintText3D(0, EngineString("HH"), 200, 100, 0, 1);
  // Two cells from x 192 to 208, standing on y 100 (rows 372..379 from the
  // top); the glyph is upright: its top row at the top.
  ImageBuffer font;
  MakeBuiltinFontImage(font);
  ScreenGrab s(188, 368, 24, 16);
  for (int y = 368; y < 384; ++y)
    for (int x = 188; x < 212; ++x) {
      Rgb expected = kBlack;
      if (x >= 192 && x < 208 && y >= 372 && y < 380) expected = BuiltinGlyphPixel(font, 'H', (x - 192) % 8, y - 372);
      ASSERT_EQ(s.At(x, y), expected) << x << "," << y;
    }
}

TEST_F(FontText, BillboardStandsOnThePointAtHalfSizeTimesScale) {
  const std::string path = Path("two.bmp");
  // 16 x 8: the top half red, the bottom half green.
  WriteBitmap(path, 16, 8, [](int, int y) { return y < 4 ? kRed : kGreen; });
  ASSERT_TRUE(Renderer->LoadSprite(7, path.c_str(), -1, false));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  Renderer->DrawBillboardSprite(7, 100, 100, 0, 4);
  // Width (16 div 4) x 4 x 2 = 32 about x 100, height (8 div 2) x 4 = 16
  // above y 100: screen rows 364..379 from the top.
  EXPECT_EQ(PixelAt(100, 366), kRed);
  EXPECT_EQ(PixelAt(90, 377), kGreen);
  EXPECT_EQ(PixelAt(100, 362), kBlack);
  EXPECT_EQ(PixelAt(100, 381), kBlack);
  EXPECT_EQ(PixelAt(82, 370), kBlack);
  EXPECT_EQ(PixelAt(118, 370), kBlack);
  // The slot's texture wraps again afterwards.
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_REPEAT);
  // A slot outside the table or an empty slot draws nothing.
  Renderer->DrawBillboardSprite(70000, 300, 300, 0, 4);
  Renderer->DrawBillboardSprite(8, 300, 300, 0, 4);
  EXPECT_EQ(PixelAt(300, 170), kBlack);
}

}  // namespace
