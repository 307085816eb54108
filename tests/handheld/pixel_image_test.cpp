// Pixel images on the simulated device: made from decoded buffers and from
// the back buffer, drawn by the blitter and pixel by pixel, clipped at every
// edge, stretched.
#include "pixel_image.h"

#include <map>

#include "drawing_fixture.h"
#include "pixel_operations.h"
#include "upper_memory.h"

namespace {

using drawing_test::DrawingTest;
using drawing_test::kH;
using drawing_test::kW;

// An RGBA buffer painted by the function.
ImageBuffer Buffer(int32_t w, int32_t h, const std::function<drawing_test::Rgba(int, int)>& paint) {
  ImageBuffer b;
  EXPECT_TRUE(b.Allocate(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const drawing_test::Rgba c = paint(x, y);
      uint8_t* p = b.Pixel(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  return b;
}

// Column x of the image holds the RGB565 value x + 1 (opaque), and the
// pixel (tx, ty) is transparent when asked for.
ImageBuffer Columns(int32_t w, int32_t h, int tx = -1, int ty = -1) {
  return Buffer(w, h, [&](int x, int y) {
    if (x == tx && y == ty) return drawing_test::Rgba{0, 0, 0, 0};
    const int v = x + 1;  // blue field only for x < 31
    return drawing_test::Rgba{0, static_cast<uint8_t>((v >> 5) << 2), static_cast<uint8_t>((v & 31) << 3), 255};
  });
}

class PixelImageTest : public DrawingTest {};

TEST_F(PixelImageTest, UploadKeysTransparentPixelsAndFlagsTheirRows) {
  PixelImage image;
  ASSERT_TRUE(UploadSpriteImage(image, Columns(6, 5, 2, 3), 0x8000FF, nullptr));
  EXPECT_EQ(image.Width, 6);
  EXPECT_EQ(image.Height, 5);
  EXPECT_EQ(image.HasKey, 1);
  EXPECT_EQ(image.Key, 0xF810);
  EXPECT_EQ(image.Pixel(2, 3), 0xF810);
  EXPECT_EQ(image.Pixel(4, 0), 5);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(image.RowHasKey[r], r == 3 ? 1 : 0) << r;

  ASSERT_TRUE(UploadSpriteImage(image, Columns(6, 5), 0x8000FF, nullptr));
  EXPECT_EQ(image.HasKey, 0);
  EXPECT_EQ(image.Key, PixelImage::kNoKey);

  // A rectangle reaching past the buffer is cut at its edge; one starting
  // outside it, or turned round, makes nothing.
  const ImageRect past{2, 99, 1, 99};
  ASSERT_TRUE(UploadSpriteImage(image, Columns(6, 5), 0, &past));
  EXPECT_EQ(image.Width, 4);
  EXPECT_EQ(image.Height, 4);
  EXPECT_EQ(image.Pixel(0, 0), 3);
  for (const ImageRect bad : {ImageRect{-1, 2, 0, 2}, ImageRect{3, 2, 0, 2}, ImageRect{0, 2, 7, 9}}) {
    EXPECT_FALSE(UploadSpriteImage(image, Columns(6, 5), 0, &bad));
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width, 0);
  }
}

TEST_F(PixelImageTest, UpperMemoryExhaustedLeavesAnEmptyImage) {
  // 4200 x 4200 RGB565 pixels need more than the 32 MB there is.
  ImageBuffer big;
  ASSERT_TRUE(big.Allocate(4200, 4200));
  PixelImage image;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(UploadSpriteImage(image, big, -1, nullptr));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Out of memory\n"), std::string::npos);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.Width, 0);
  EXPECT_EQ(image.Height, 0);
  image.Draw(0, 0, 0, 0, 10, 10);  // draws nothing
  EXPECT_EQ(Back(0, 0), 0);
}

TEST_F(PixelImageTest, DrawClipsAtEveryEdgeOfTheViewport) {
  PixelImage image;
  ASSERT_TRUE(UploadSpriteImage(image, Columns(40, 3), -1, nullptr));
  struct Case {
    const char* what;
    int32_t x, y;
    int firstColumn, firstSource, count;  // framebuffer column, source column, columns drawn
    int row;                               // a framebuffer row that must hold the image's row 0.. (or -1)
  } cases[] = {
      {"left", -10, 0, 0, 10, 30, 0},
      {"right", 300, 5, 300, 0, 20, 5},
      {"top", 50, -2, 50, 0, 40, 0},
      {"bottom", 7, 239, 7, 0, 40, 239},
  };
  for (const Case& c : cases) {
    ClearBack(0);
    image.Draw(c.x, c.y, 0, 0, image.Width, image.Height);
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= c.firstColumn && x < c.firstColumn + c.count;
      const uint16_t want = inside ? static_cast<uint16_t>(x - c.firstColumn + c.firstSource + 1) : 0;
      ASSERT_EQ(Back(x, c.row), want) << c.what << " column " << x;
    }
  }
  // Wholly outside: nothing at all, even for positions at the ends of 32 bits.
  for (auto [x, y] : {std::pair{kW, 0}, {-40, 0}, {0, kH}, {0, -3}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 0}}) {
    ClearBack(0);
    image.Draw(x, y, 0, 0, image.Width, image.Height);
    EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0)) << x << "," << y;
  }
}

TEST_F(PixelImageTest, DrawInsideAViewportClipsToIt) {
  PixelImage image;
  ASSERT_TRUE(UploadSpriteImage(image, Columns(40, 3), -1, nullptr));
  renderer->SetViewport(100, 50, 20, 10);
  image.Draw(-5, 0, 0, 0, image.Width, image.Height);
  EXPECT_EQ(Back(99, 50), 0);
  EXPECT_EQ(Back(100, 50), 6);  // source column 5 at the viewport's left edge
  EXPECT_EQ(Back(119, 50), 25);
  EXPECT_EQ(Back(120, 50), 0);
}

TEST_F(PixelImageTest, KeyedBlitSkipsEveryKeyPixelPerPixelPathOnlyInFlaggedRows) {
  // Pixel (0, 0) is opaque but has the key's colour; pixel (3, 1) is
  // transparent, so row 1 is flagged and row 0 is not.
  ImageBuffer b = Buffer(4, 2, [](int x, int y) {
    if (x == 3 && y == 1) return drawing_test::Rgba{0, 0, 0, 0};
    if (x == 0 && y == 0) return drawing_test::Rgba{0xFF, 0x00, 0x80, 255};  // 0xF810
    return drawing_test::Rgba{0, 0, 0xF8, 255};
  });
  PixelImage image;
  ASSERT_TRUE(UploadSpriteImage(image, b, 0x8000FF, nullptr));
  ASSERT_EQ(image.Pixel(0, 0), image.Key);

  ClearBack(0x1111);
  image.Draw(0, 0, 0, 0, 4, 2);  // blending off: the keyed blit skips both
  EXPECT_EQ(Back(0, 0), 0x1111);
  EXPECT_EQ(Back(3, 1), 0x1111);
  EXPECT_EQ(Back(1, 0), 0x001F);

  ClearBack(0x1111);
  VideoDevice::Video.SetBlendMode(255);  // additive, per pixel
  image.Draw(0, 0, 0, 0, 4, 2);
  EXPECT_EQ(Back(0, 0), BlendAdd(0x1111, 0xF810, 255));  // unflagged row: drawn
  EXPECT_EQ(Back(3, 1), 0x1111);                          // flagged row: keyed
  EXPECT_EQ(Back(1, 0), BlendAdd(0x1111, 0x001F, 255));
}

TEST_F(PixelImageTest, DrawScaledRepeatsColumnsAndIgnoresCornerOrder) {
  PixelImage image;
  ASSERT_TRUE(UploadSpriteImage(image, Columns(20, 4), -1, nullptr));
  image.DrawScaled(10, 10, 50, 14);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(Back(10 + i, 12), i / 2 + 1) << i;
  EXPECT_EQ(Back(50, 12), 0);
  const std::vector<uint16_t> forward = BackPixels();
  ClearBack(0);
  image.DrawScaled(50, 14, 10, 10);
  EXPECT_EQ(BackPixels(), forward);

  // Corners at the ends of 32 bits: the visible middle of the image covers
  // the whole screen.
  image.DrawScaled(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  for (uint16_t p : BackPixels()) ASSERT_NE(p, 0);
  EXPECT_EQ(Back(0, 0), 11);  // source column 10, the middle of 20

  // Equal corners on either axis draw nothing.
  ClearBack(0);
  image.DrawScaled(10, 10, 50, 10);
  image.DrawScaled(10, 10, 10, 50);
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0));
}

TEST_F(PixelImageTest, BlitToScreenCopiesOnlyWhatFitsTheFramebuffer) {
  PixelImage image;
  ASSERT_TRUE(UploadSpriteImage(image, Columns(400, 300), -1, nullptr));
  renderer->SetViewport(50, 50, 10, 10);  // no viewport for this copy
  image.BlitToScreen();
  EXPECT_EQ(Back(0, 0), 1);
  EXPECT_EQ(Back(319, 239), 320);
  EXPECT_EQ(gp2x::sim::RefusedOperations(), 0) << gp2x::sim::LastRefusal();
}

TEST_F(PixelImageTest, GrabScreenKeysWhatLiesOutsideTheViewport) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) VideoDevice::Video.BackBuffer[y * kW + x] = static_cast<uint16_t>(x + 100);
  PixelImage image;
  image.GrabScreen(-10, 0, 10, 20, 0x8000FF);
  ASSERT_FALSE(image.Empty());
  EXPECT_EQ(image.Width, 20);
  EXPECT_EQ(image.Height, 20);
  EXPECT_EQ(image.HasKey, 1);
  for (int r = 0; r < 20; ++r) ASSERT_EQ(image.RowHasKey[r], 1);
  EXPECT_EQ(image.Pixel(9, 5), 0xF810);
  EXPECT_EQ(image.Pixel(10, 5), 100);
  EXPECT_EQ(image.Pixel(19, 5), 109);

  // Inside the screen with no key colour on it: no key.
  image.GrabScreen(5, 5, 25, 15, 0x8000FF);
  EXPECT_EQ(image.HasKey, 0);
  EXPECT_EQ(image.Key, PixelImage::kNoKey);
  EXPECT_EQ(image.Pixel(0, 0), 105);

  // Wholly outside: a size and no pixels.
  image.GrabScreen(400, 0, 420, 20, 0);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.Width, 20);
}

TEST_F(PixelImageTest, CopyTransposeMarkerWholeScreenAndFiles) {
  PixelImage image, copy;
  ASSERT_TRUE(UploadSpriteImage(image, Columns(5, 3, 4, 0), 0x8000FF, nullptr));
  copy.Key = 0x1234;
  copy.CopyFrom(image);
  EXPECT_EQ(copy.Width, 5);
  EXPECT_EQ(copy.Height, 3);
  EXPECT_EQ(copy.HasKey, 1);
  EXPECT_EQ(copy.Key, 0x1234);  // the key itself is not copied
  EXPECT_EQ(copy.RowHasKey[0], 1);
  EXPECT_EQ(copy.Pixel(3, 2), 4);
  copy.CopyFrom(copy);  // itself: unchanged
  EXPECT_EQ(copy.Pixel(3, 2), 4);

  // Transposed: (x, y) to (y, x), the flags made for the new rows.
  image.Transpose();
  ASSERT_EQ(image.Width, 3);
  ASSERT_EQ(image.Height, 5);
  EXPECT_EQ(image.Pixel(2, 3), 4);
  EXPECT_EQ(image.Pixel(0, 4), image.Key);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(image.RowHasKey[r], r == 4 ? 1 : 0) << r;

  image.MakeMarker();
  ASSERT_EQ(image.Width, 14);
  EXPECT_EQ(image.HasKey, 0);
  EXPECT_EQ(image.Pixel(0, 0), 0x001F);   // blue
  EXPECT_EQ(image.Pixel(4, 4), 0xFFFF);   // the cross
  EXPECT_EQ(image.Pixel(10, 4), 0xFFFF);
  EXPECT_EQ(image.Pixel(11, 4), 0xFFFF);
  EXPECT_EQ(image.Pixel(5, 4), 0x001F);

  ClearBack(0x4321);
  image.GrabWholeScreen();
  EXPECT_EQ(image.Width, kW);
  EXPECT_EQ(image.Height, kH);
  EXPECT_EQ(image.HasKey, 0);
  EXPECT_EQ(image.Pixel(319, 239), 0x4321);

  // The file readers and the bitmap writer: a bitmap written and read back.
  ASSERT_TRUE(UploadSpriteImage(image, Columns(5, 3), -1, nullptr));
  const std::string bmp = folder / "image.bmp";
  ASSERT_TRUE(SaveBmpFile(image, bmp.c_str()));
  PixelImage loaded;
  const ImageRect part{1, 3, 1, 2};
  ASSERT_TRUE(loaded.LoadFile(bmp.c_str(), -1, &part));
  EXPECT_EQ(loaded.Width, 3);
  EXPECT_EQ(loaded.Height, 2);
  EXPECT_EQ(loaded.Pixel(0, 0), 2);
  EXPECT_FALSE(loaded.LoadFile((folder / "missing.bmp").c_str(), -1, nullptr));
  EXPECT_TRUE(loaded.Empty());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SaveBmpFile(image, (folder / "no/such/folder.bmp").c_str()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("can't open out file"), std::string::npos);
  EXPECT_FALSE(SaveBmpFile(loaded, bmp.c_str()));  // empty
}

// The value written to each blitter word while tracing, up to the start of
// the first operation (the flush operation follows it).
std::map<uint32_t, uint32_t> DrawingWords() {
  std::map<uint32_t, uint32_t> words;
  for (const gp2x::sim::RegisterWrite& w : gp2x::sim::Trace()) {
    if (!w.blitter) continue;
    if (w.offset == 0x34) break;  // started
    words[w.offset] = w.value;
  }
  return words;
}

TEST_F(PixelImageTest, BlitterWordsOfAKeyedDrawAndAFill) {
  PixelImage image;
  ASSERT_TRUE(UploadSpriteImage(image, Columns(40, 20, 3, 3), 0x8000FF, nullptr));
  renderer->SetViewport(10, 20, 100, 100);
  gp2x::sim::SetTracing(true);
  gp2x::sim::ClearTrace();
  image.Draw(-5, 2, 0, 0, image.Width, image.Height);  // cut: source from column 5
  std::map<uint32_t, uint32_t> words = DrawingWords();
  const uint32_t back = VideoDevice::BackPhysical;
  EXPECT_EQ(words[0x30], 0xF8100FCCu);
  EXPECT_EQ(words[0x2C], 35u | (20u << 16));
  EXPECT_EQ(words[0x04], (back + 22 * 640 + 10 * 2) & ~3u);
  EXPECT_EQ(words[0x10], (UpperToPhysical(image.Pixels) + 5 * 2) & ~3u);
  EXPECT_EQ(words[0x0C], 0x1B0u);  // the source starts on an odd pixel
  EXPECT_EQ(words[0x14], 80u);

  // A fill with blending off is one blitter fill, cut to the viewport.
  gp2x::sim::ClearTrace();
  renderer->FillRect(95, -5, 10, 10, 0x0000FF);
  words = DrawingWords();
  EXPECT_EQ(words[0x30], 0x7F0u);
  EXPECT_EQ(words[0x24], 0xF800u);
  EXPECT_EQ(words[0x2C], 5u | (5u << 16));
  EXPECT_EQ(words[0x04], (back + 20 * 640 + 105 * 2) & ~3u);
  EXPECT_EQ(words[0x00], 0x30u);  // odd first pixel
  gp2x::sim::SetTracing(false);
  EXPECT_EQ(gp2x::sim::RefusedOperations(), 0) << gp2x::sim::LastRefusal();
}

}  // namespace
