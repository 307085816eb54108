// Saving sprites and the screen on the handheld: the bytes of the bitmap
// and PNG files written, the transparent colour in them, refusals.
#include <cstring>

#include "drawing_fixture.h"
#include "runtime/image_buffer.h"

namespace {

using drawing_test::DrawingTest;
using drawing_test::kH;
using drawing_test::kW;
using drawing_test::Rgba;
using test_support::ReadBytes;

uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

class SavingTest : public DrawingTest {};

TEST_F(SavingTest, SpriteAsBitmapBytes) {
  // 3 x 2: red, green, transparent / blue, white, grey.
  LoadSprite(1, "s.png", 3, 2, [](int x, int y) {
    const Rgba c[2][3] = {{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 0}},
                          {{0, 0, 255, 255}, {255, 255, 255, 255}, {0x84, 0x82, 0x84, 255}}};
    return c[y][x];
  });
  const std::string path = folder / "s.bmp";
  ASSERT_TRUE(renderer->SaveSprite(1, path.c_str()));
  const std::string bmp = ReadBytes(path);
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 2), 78u);
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), 3u);
  EXPECT_EQ(Le32(bmp, 22), 2u);
  EXPECT_EQ(Le32(bmp, 38), 10000u);
  // Bottom row first, (blue, green, red) per pixel, rows padded to 4 bytes;
  // the transparent pixel as the default key.
  const uint8_t rows[2][12] = {{0xF8, 0, 0, 0xF8, 0xFC, 0xF8, 0x80, 0x80, 0x80, 0, 0, 0},
                               {0, 0, 0xF8, 0, 0xFC, 0, 0x80, 0, 0xFF, 0, 0, 0}};
  EXPECT_EQ(std::memcmp(bmp.data() + 54, rows, sizeof rows), 0);
}

TEST_F(SavingTest, SpriteAsPngReadsBackWithItsTransparency) {
  LoadSprite(1, "s.png", 4, 3, [](int x, int y) {
    if (x == 1 && y == 2) return Rgba{0, 0, 0, 0};
    return Rgba{static_cast<uint8_t>(x * 64), static_cast<uint8_t>(y * 100), 200, 255};
  });
  const std::string path = folder / "out.PNG";  // the ending in any case
  ASSERT_TRUE(renderer->SaveSprite(1, path.c_str()));
  EXPECT_EQ(ReadBytes(path).substr(1, 3), "PNG");
  ImageBuffer back;
  ASSERT_TRUE(back.LoadFile(path.c_str(), -1));
  ASSERT_EQ(back.width, 4);
  ASSERT_EQ(back.height, 3);
  EXPECT_EQ(back.Pixel(1, 2)[3], 0);  // transparent
  EXPECT_EQ(back.Pixel(2, 1)[0], 128);
  EXPECT_EQ(back.Pixel(2, 1)[1], 100 & 0xFC);
  EXPECT_EQ(back.Pixel(2, 1)[2], 200 & 0xF8);
  EXPECT_EQ(back.Pixel(2, 1)[3], 255);
}

TEST_F(SavingTest, ScreenByName) {
  renderer->FillRect(0, 0, 320, 1, 0x0000FF);
  renderer->FillRect(0, 239, 1, 1, 0x00FF00);
  const std::string png = folder / "shot.PNG", bmp = folder / "shot.bmp", plain = folder / "shot";
  ASSERT_TRUE(renderer->SaveScreen(png.c_str()));
  ASSERT_TRUE(renderer->SaveScreen(bmp.c_str()));
  ASSERT_TRUE(renderer->SaveScreen(plain.c_str()));
  EXPECT_EQ(ReadBytes(png).substr(1, 3), "PNG");
  const std::string b = ReadBytes(bmp);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(ReadBytes(plain), b);
  ASSERT_EQ(b.size(), 54u + 320 * 3 * 240);
  // The screen's bottom row is the file's first: its first pixel green.
  EXPECT_EQ(static_cast<uint8_t>(b[54 + 1]), 0xFC);
  // The top row is the file's last: red.
  EXPECT_EQ(static_cast<uint8_t>(b[54 + 239 * 960 + 2]), 0xF8);
  ImageBuffer back;
  ASSERT_TRUE(back.LoadFile(png.c_str(), -1));
  EXPECT_EQ(back.width, kW);
  EXPECT_EQ(back.Pixel(5, 0)[0], 0xF8);
  EXPECT_EQ(back.Pixel(0, 239)[1], 0xFC);
}

TEST_F(SavingTest, RefusalsKeepTheOldFile) {
  const std::string path = folder / "keep.bmp";
  test_support::WriteBytes(path, "old");
  EXPECT_FALSE(renderer->SaveSprite(7, path.c_str()));  // empty slot
  EXPECT_FALSE(renderer->SaveSprite(-1, path.c_str()));
  EXPECT_FALSE(renderer->SaveSprite(65536, path.c_str()));
  EXPECT_EQ(ReadBytes(path), "old");
  LoadSprite(1, "s.png", 2, 2, [](int, int) { return Rgba{1, 2, 3, 255}; });
  testing::internal::CaptureStdout();
  EXPECT_FALSE(renderer->SaveSprite(1, (folder / "no-such-folder/x.bmp").c_str()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("can't write to file:"), std::string::npos);
}

}  // namespace
