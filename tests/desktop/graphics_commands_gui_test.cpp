// The graphics commands on a real display: blend modes, text in the
// selected font, font and background loading with their fall-backs and
// trace lines, the cross-fade, the start-up text, and the number
// conversions on the way to the renderer.
#include <GL/gl.h>
#include <unistd.h>

#include <chrono>

#include "fonts.h"
#include "graphics_commands_fixture.h"
#include "packed_archive_writer.h"
#include "runtime/packed_media.h"

namespace {

using namespace text2d_test;

// Each test gets a fresh renderer with its own 640 x 480 window, a cleared black back buffer and
// its own temporary folder.
class GraphicsCommands : public RendererTest {};

TEST_F(GraphicsCommands, BlendModes) {
  const Rgb base{100, 100, 100};
  const Rgb paint{100, 0, 200};
  // Each case paints the grey base, then the paint colour on top of it with the case's mode. A
  // positive mode adds the colour and a negative one mixes it, with strength min(|mode|, 1). For
  // example, 0.5 adds half the paint to 100: red 100 + 50, green 100, blue 100 + 100. A mode of 2
  // clamps blue 100 + 200 to 255.
  const struct {
    double mode;
    Rgb expected;
    float alpha;
  } cases[] = {
      {0.5, {150, 100, 150 + 50}, 0.5f},  // additive at half strength
      {-0.5, {100, 50, 150}, 0.5f},       // half opacity
      {2, {200, 100, 255}, 1.0f},         // additive, alpha 1
      {-2, {100, 0, 200}, 1.0f},          // opaque
      {0, {100, 0, 200}, 1.0f},           // blending off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The base is drawn with blending off so that the previous case's mode can't tint it.
    SetBlendMode(0);
    FillRect(10, 10, 20, 20, Colour(base));
    SetBlendMode(c.mode);
    EXPECT_EQ(Renderer->Alpha, c.alpha);
    FillRect(10, 10, 20, 20, Colour(paint));
    // A tolerance of 2 absorbs the 8-bit rounding of the half-strength blends.
    EXPECT_TRUE(Near(PixelAt(20, 20), c.expected, 2)) << PixelAt(20, 20);
  }
  // Mode 0 must leave GL blending disabled for the next drawing.
  SetBlendMode(0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GraphicsCommands, TextGoesOutInTheSelectedFont) {
  // An empty name puts the built-in 8 x 8 font in slot 6 and also selects it.
  LoadFontImage(EngineString(""), 6);
  EXPECT_EQ(CurrentFont, 6);
  // The x value 20.2 is expected to land on column 21, giving the same picture as printing "3.5"
  // at (21, 30) directly.
  PrintNumber(3.5, 20.2, 30);
  ScreenGrab viaCommand(16, 26, 40, 16);
  glClear(GL_COLOR_BUFFER_BIT);
  Renderer->PrintText(6, EngineString("3.5"), 21, 30, 0);
  EXPECT_TRUE(ScreenGrab(16, 26, 40, 16) == viaCommand);
  // The first glyph has a lit pixel here, so the equality above compares drawn text and not two
  // blank grabs.
  EXPECT_EQ(viaCommand.At(21 + 2, 31), kWhite);

  // Another font selected: an empty slot prints nothing.
  SelectFont(7);
  glClear(GL_COLOR_BUFFER_BIT);
  PrintText(EngineString("HELLO"), 0, 0);
  // The grab at (100, 100) is blank, so this shows that printing in the empty slot drew nothing.
  EXPECT_TRUE(ScreenGrab(0, 0, 48, 10) == ScreenGrab(100, 100, 48, 10));
  // The values start at -1 so that the call is seen to write 0 for an empty slot.
  double cw = -1, ch = -1;
  GetFontCellSize(cw, ch);
  EXPECT_EQ(cw, 0);
  SelectFont(6);
  GetFontCellSize(cw, ch);
  EXPECT_EQ(cw, 8);
  EXPECT_EQ(ch, 8);
}

TEST_F(GraphicsCommands, FontImageThatCannotBeReadGivesTheBuiltinFont) {
  const std::string good = Path("big.bmp");
  // A 256 x 128 image gives cells of 16 x 16, 16 across and 8 down. The first column of each cell
  // is black.
  WriteBitmap(good, 256, 128, [](int x, int) { return x % 16 ? kRed : kBlack; });
  LoadFontImage(EngineString(good.c_str()), 2);
  double cw = 0, ch = 0;
  GetFontCellSize(cw, ch);
  EXPECT_EQ(cw, 16);
  EXPECT_EQ(ch, 16);
  // A missing file replaces slot 2 with the built-in font and keeps it selected.
  LoadFontImage(EngineString(Path("missing.bmp").c_str()), 2);
  EXPECT_EQ(CurrentFont, 2);
  GetFontCellSize(cw, ch);
  EXPECT_EQ(cw, 8);
  EXPECT_EQ(ch, 8);
  PrintText(EngineString("H"), 0, 0);
  EXPECT_EQ(PixelAt(2, 1), kWhite);
  // Font numbers beyond the table go to the nearest font.
  LoadFontImage(EngineString(""), 99);
  EXPECT_EQ(CurrentFont, 31);
}

TEST_F(GraphicsCommands, LoadingTextIsCentredInTheStartupFont) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Running in the empty temporary folder means no "smalfont.bmp" is found until the test writes
  // one. The old folder is restored at the end.
  ASSERT_EQ(chdir(tmp_.c_str()), 0);
  // Without "smalfont.bmp" the built-in font stays font 0.
  ShowLoadingText();
  EXPECT_EQ(CurrentFont, 0);
  // The grab spans the 80 x 8 text at (280, 236) with margins.
  ScreenGrab shown(270, 230, 100, 20);
  glClear(GL_COLOR_BUFFER_BIT);
  // (640 - 10 x 8) / 2 and (480 - 8) / 2.
  Renderer->PrintText(0, EngineString("Loading..."), 280, 236, 0);
  EXPECT_TRUE(ScreenGrab(270, 230, 100, 20) == shown);
  EXPECT_EQ(shown.At(282, 237), kWhite);

  // With it, that image is font 0: cells of 16 x 16 here.
  WriteBitmap(Path("smalfont.bmp"), 256, 128, [](int x, int y) { return (x % 16) && (y % 16) ? kGreen : kBlack; });
  glClear(GL_COLOR_BUFFER_BIT);
  ShowLoadingText();
  // (640 - 10 x 16) / 2 = 240, (480 - 16) / 2 = 232.
  EXPECT_EQ(PixelAt(241, 233), kGreen);
  // Column 400 = 240 + 160 is the first one past the ten cells.
  EXPECT_EQ(PixelAt(241 + 159, 233), kBlack);
  // Column 398 lies inside the last cell, which runs from 384 to 399.
  EXPECT_EQ(PixelAt(240 + 158, 233), kGreen);
  // Column 238 is left of the text's start at 240.
  EXPECT_EQ(PixelAt(238, 233), kBlack);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(GraphicsCommands, BackgroundLoadLeavesItsTraceAndShowsThePicture) {
  const std::string path = Path("back.bmp");
  WriteBitmap(path, 640, 480, [](int x, int) { return x < 320 ? kRed : kGreen; });
  LoadBackground(EngineString(path.c_str()));
  // The trace lines are compared as they stand, with CR LF endings.
  EXPECT_EQ(ErrorLog(), "Loadbmp\r\nKistleing\r\nOK?\r\n");
  EXPECT_EQ(PixelAt(10, 10), kRed);
  EXPECT_EQ(PixelAt(630, 470), kGreen);
  // The 640-wide picture is held as 2 tiles across. An 8-wide one is held as 1 (see below).
  EXPECT_EQ(Renderer->Backgrounds[0].tilesAcross, 2);

  // A missing picture: the background goes and the screen is black.
  LoadBackground(EngineString(Path("missing.bmp").c_str()));
  // The log is appended to and not rewritten. A failed load ends its trace with "failed" where a
  // good one ends with "OK?".
  EXPECT_EQ(ErrorLog(), "Loadbmp\r\nKistleing\r\nOK?\r\nLoadbmp\r\nKistleing\r\nfailed\r\n");
  EXPECT_EQ(PixelAt(10, 10), kBlack);
  EXPECT_EQ(Renderer->Backgrounds[0].tilesAcross, 0);
}

TEST_F(GraphicsCommands, ClearDisplayDropsTheBackground) {
  const std::string path = Path("back.bmp");
  WriteBitmap(path, 64, 64, [](int, int) { return kRed; });
  LoadBackground(EngineString(path.c_str()));
  GrabBackground();
  ClearDisplay();
  EXPECT_EQ(Renderer->Backgrounds[0].tilesAcross, 0);
  EXPECT_EQ(PixelAt(10, 10), kBlack);
}

TEST_F(GraphicsCommands, CrossFadeEndsOnTheNewPicture) {
  ClearTo(kBlue);
  // An unknown name changes nothing and shows no frame.
  const auto start = std::chrono::steady_clock::now();
  CrossFadeBackground(EngineString(Path("missing.bmp").c_str()));
  EXPECT_EQ(PixelAt(10, 10), kBlue);
  // Slot 2 stays empty because nothing was loaded.
  EXPECT_EQ(Renderer->Backgrounds[2].tilesAcross, 0);

  const std::string path = Path("next.bmp");
  WriteBitmap(path, 640, 480, [](int, int) { return kGreen; });
  CrossFadeBackground(EngineString(path.c_str()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // It runs on the clock for 1.5 s.
  EXPECT_GE(seconds, 1.4);
  // After the fade the new picture is in slot 0 and slots 1 and 2 are emptied. Blending is off and
  // alpha is back at 1.
  EXPECT_EQ(Renderer->Backgrounds[0].tilesAcross, 2);
  EXPECT_EQ(Renderer->Backgrounds[1].tilesAcross, 0);
  EXPECT_EQ(Renderer->Backgrounds[2].tilesAcross, 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Renderer->Alpha, 1.0f);
  // The frame after it starts with the new background.
  EXPECT_EQ(PixelAt(10, 10), kGreen);
}

TEST_F(GraphicsCommands, SpritesThroughTheCommands) {
  const std::string path = Path("sprite.bmp");
  // Column 0 has the colour (255, 0, 128), which is drawn as transparent.
  WriteBitmap(path, 16, 16, [](int x, int) { return x == 0 ? Rgb{255, 0, 128} : kRed; });
  LOADSPRITE(EngineString(path.c_str()), 3);
  double w = 0, h = 0;
  QuerySpriteSize(3, w, h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  SetSmoothing(0);
  // The x value 100.2 puts the sprite's first column at 101. That column is keyed, so black shows
  // through, and red starts at 102.
  PutSprite(3, 100.2, 100);
  EXPECT_EQ(PixelAt(101, 100), kBlack);  // the keyed column
  EXPECT_EQ(PixelAt(102, 100), kRed);
  // Zoomed about its centre: 32 x 32 from (192, 92).
  SetSmoothing(0);
  DrawSpriteZoomed(3, 200, 100, 2, 2);
  // The doubled keyed column covers 192 and 193, so red starts at 194. The sprite's last pixel is
  // at (223, 123).
  EXPECT_EQ(PixelAt(194, 92), kRed);
  EXPECT_EQ(PixelAt(223, 123), kRed);
  EXPECT_EQ(PixelAt(224, 110), kBlack);
  EXPECT_EQ(PixelAt(200, 90), kBlack);
  // Slots outside the table.
  for (double slot : {-1.0, 65536.0, 1e12}) {
    PutSprite(slot, 300, 300);
    LOADSPRITE(EngineString(path.c_str()), slot);
    QuerySpriteSize(slot, w, h);
    EXPECT_EQ(w, 0);
  }
  EXPECT_EQ(PixelAt(305, 305), kBlack);
}

// A name found in the media archive resolves to a longer path of an
// extracted file; the caller's text is read, never written.
TEST_F(GraphicsCommands, NamesResolveThroughTheArchiveWithoutTouchingTheCallersText) {
  const std::string bitmap = Path("source.bmp");
  WriteBitmap(bitmap, 8, 4, [](int, int) { return kGreen; });
  std::ifstream in(bitmap, std::ios::binary);
  // The bitmap's bytes become the archive member "s.bmp".
  const PackedArchiveWriter::Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PackedArchiveWriter archive;
  archive.AddMember("s.bmp", content);
  const PackedArchiveWriter::Bytes packed = archive.Build();
  const std::string archivePath = Path("media.pak");
  std::ofstream(archivePath, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), packed.size());
  CreateMediaArchives();
  // The same archive is named for both archive roles.
  SetArchiveNames(EngineString(archivePath.c_str()), EngineString(archivePath.c_str()));

  EngineString name;
  name.AssignExact("s.bmp");
  // The capacity is recorded so that the checks below catch any growth or rewrite of the caller's
  // buffer.
  const unsigned capacity = name.Capacity();
  LOADSPRITE(name, 5);
  LoadBackground(name);
  LoadFontImage(name, 1);
  // The archives are released before the checks, so the loaded images must outlive them.
  ReleaseMediaArchives();

  EXPECT_STREQ(name.CStr(), "s.bmp");
  EXPECT_EQ(name.Length(), 5);
  EXPECT_EQ(name.Capacity(), capacity);
  double w = 0, h = 0;
  QuerySpriteSize(5, w, h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(Renderer->Backgrounds[0].tilesAcross, 1);
  // Font slot 1 is kept in the sprite table at kFirstFontSlot + 1.
  EXPECT_EQ(Renderer->SpriteRecords[kFirstFontSlot + 1].width, 8);
}

TEST_F(GraphicsCommands, AnimationCellsAreSetOnlyForALoadedImage) {
  const std::string path = Path("strip.bmp");
  WriteBitmap(path, 64, 16, [](int x, int) { return x < 16 ? kRed : kGreen; });
  LoadAnimation(EngineString(path.c_str()), 9, 16, 16);
  EXPECT_EQ(Renderer->SpriteRecords[9].cellWidth, 16);
  LoadAnimation(EngineString(Path("missing.bmp").c_str()), 9, 8, 8);
  // A failed load keeps the old cell width and leaves the image empty (width 0).
  EXPECT_EQ(Renderer->SpriteRecords[9].cellWidth, 16);
  EXPECT_EQ(Renderer->SpriteRecords[9].width, 0);
}

TEST_F(GraphicsCommands, ColoursPassTheirLowThirtyTwoBits) {
  // Only the low 32 bits of 2^32 + 255 pass, which leaves 255, drawn as red. In this byte order
  // red is the low byte, 0xFF00 is green and 0xFF0000 is blue.
  FillRect(0, 0, 10, 10, 4294967296.0 + 255);
  EXPECT_EQ(PixelAt(5, 5), kRed);
  // The end x of 30.9 still reaches column 30.
  PutLine(20, 5, 30.9, 5, 0xFF00);
  EXPECT_EQ(PixelAt(30, 5), kGreen);
  PutPixel(40, 5, 0xFF0000);
  EXPECT_EQ(ReadPixel(40, 5), 0xFF0000);
  // The point (5.9, 5) reads from inside the red square.
  EXPECT_EQ(ReadPixel(5.9, 5), 255);
}

TEST_F(GraphicsCommands, PolygonsThroughTheCommands) {
  BeginPolygon(-1);
  // Here 0xFF0000 is blue. The corner at (100.9, 200.9) is expected to cover (101, 199).
  AddPolygonVertex(100.9, 200.9, 0, 0, 0xFF0000);
  AddPolygonVertex(200, 200, 0, 0, 0xFF0000);
  AddPolygonVertex(200, 100, 0, 0, 0xFF0000);
  AddPolygonVertex(100, 100, 0, 0, 0xFF0000);
  EndPolygon();
  EXPECT_EQ(PixelAt(101, 199), kBlue);
  EXPECT_EQ(PixelAt(150, 150), kBlue);
  // Column 99 is left of the square's left edge at 100.
  EXPECT_EQ(PixelAt(99, 150), kBlack);
}

TEST_F(GraphicsCommands, OffScreenScreensThroughTheCommands) {
  // Target 1 is shown through sprite slot 44 and is 32 x 32.
  CreateRenderTarget(1, 44, 32, 32);
  // The value 1.7 selects target 1.
  UseRenderTarget(1.7);
  EXPECT_EQ(Renderer->CurrentTarget, 1);
  FillRect(0, 0, 32, 32, 0xFF00);
  UseRenderTarget(-1);
  EXPECT_EQ(Renderer->CurrentTarget, -1);
  FillRect(0, 0, 4, 4, 255);
  EXPECT_EQ(PixelAt(1, 1), kRed);
  // The screen's red square doesn't reach the sprite, which shows the target's green fill.
  PutSprite(44, 100, 100);
  EXPECT_EQ(PixelAt(110, 110), kGreen);
}

TEST_F(GraphicsCommands, ViewportFrameRateAndScreenQueries) {
  // A width of 0 means the full screen width of 640.
  SetViewport(10, 20, 0, 100);
  EXPECT_EQ(Renderer->Viewport[0], 10);
  EXPECT_EQ(Renderer->Viewport[2], 640);
  SetViewport(0, 0, 0, 0);
  double w = 0, h = 0;
  QueryScreenSize(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  SetFrameRate(0);
  // A rate of 0 gives a period of 2.0.
  EXPECT_EQ(Renderer->FramePeriod, 2.0);
  SetFrameRate(50.9);
  // The rate 50.9 is taken as 50, so the period is 1000 / 50 = 20.
  EXPECT_EQ(Renderer->FramePeriod, 20.0);
  EXPECT_EQ(IsFullscreen(), 0.0);
}

}  // namespace
