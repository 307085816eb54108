// The built-in font's image: the glyph table read with the right bit order,
// the cell grid, the outline and the empty parts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fonts.h"

namespace {

// Channels are held as ints, so the uint8_t bytes read by At fit in the braces and pixels compare
// channel by channel with ==.
struct Px {
  int r, g, b, a;
  bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Reads the four bytes at the pixel in r, g, b, a order.
Px At(const ImageBuffer& image, int x, int y) {
  const uint8_t* p = image.Pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Lit pixels are opaque white, outline pixels opaque near-black, and empty pixels fully
// transparent black.
const Px kLit{255, 255, 255, 255};
const Px kOutline{8, 8, 8, 255};
const Px kEmpty{0, 0, 0, 0};

// The cell of a code as text: '#' lit, 'o' outline, '.' empty.
std::vector<std::string> CellPicture(const ImageBuffer& image, int code) {
  std::vector<std::string> rows;
  // Cells sit 16 to a row, 8 pixels square. For example, 'H' (72) gives cx = 8 * 8 = 64 and cy = 8
  // * 4 = 32.
  const int cx = 8 * (code % 16), cy = 8 * (code / 16);
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) {
      Px p = At(image, cx + x, cy + y);
      // '?' marks a pixel that is none of the three colours, so the mismatch shows in the printed
      // picture.
      row += p == kLit ? '#' : p == kOutline ? 'o' : p == kEmpty ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(BuiltinFontImage, GlyphsAppearWithTheirOutline) {
  ImageBuffer image;
  MakeBuiltinFontImage(image);
  // 128 x 64 holds 16 x 8 cells of 8 pixels, which is 128 codes.
  ASSERT_EQ(image.width, 128);
  ASSERT_EQ(image.height, 64);

  struct Case {
    int code;
    std::vector<std::string> picture;
  };
  const Case cases[] = {
      {'H', {"..o.o...", ".o#o#o..", ".o#o#o..", ".o###o..", ".o#o#o..", ".o#o#o..", "..o.o...", "........"}},
      {'0', {"..ooo...", ".o###o..", ".o#o#o..", ".o#o#o..", ".o#o#o..", ".o###o..", "..ooo...", "........"}},
      {'!', {"........", "...o....", "..o#o...", "..o#o...", "..o#o...", "...o....", "..o#o...", "...o...."}},
      {'M', {".ooooo..", "o#####o.", "o#o#o#o.", "o#o#o#o.", "o#o#o#o.", "o#o#o#o.", ".o.o.o..", "........"}},
      {' ', {"........", "........", "........", "........", "........", "........", "........", "........"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CellPicture(image, c.code), c.picture) << "code " << c.code;
}

TEST(BuiltinFontImage, ControlCodesAndTheLastColumnStayEmpty) {
  ImageBuffer image;
  MakeBuiltinFontImage(image);
  ASSERT_EQ(image.width, 128);
  // Rows 0..15 are the first two cell rows, codes 0..31.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(At(image, x, y), kEmpty) << x << "," << y;
  for (int y = 0; y < 64; ++y)
    for (int cell = 0; cell < 16; ++cell) ASSERT_EQ(At(image, cell * 8 + 7, y), kEmpty) << cell << "," << y;
}

// Every lit pixel is surrounded by lit or outline pixels inside its cell's
// seven columns, and every outline pixel touches a lit one.
TEST(BuiltinFontImage, OutlineSurroundsEveryGlyph) {
  ImageBuffer image;
  MakeBuiltinFontImage(image);
  ASSERT_EQ(image.width, 128);
  int lit = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      const Px p = At(image, x, y);
      ASSERT_TRUE(p == kLit || p == kOutline || p == kEmpty) << x << "," << y;
      const int cx = x % 8, cy = y % 8;
      auto neighbour = [&](int dx, int dy, Px& out) {
        int nx = cx + dx, ny = cy + dy;
        // Neighbours in column 7 or outside the cell are skipped, so no check reaches into the
        // next cell.
        if (nx < 0 || nx > 6 || ny < 0 || ny > 7) return false;
        out = At(image, x + dx, y + dy);
        return true;
      };
      const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      if (p == kLit) {
        ++lit;
        for (auto& o : d) {
          Px n;
          if (neighbour(o[0], o[1], n)) {
            EXPECT_NE(n, kEmpty) << "beside lit " << x << "," << y;
          }
        }
      } else if (p == kOutline) {
        bool touches = false;
        for (auto& o : d) {
          Px n;
          if (neighbour(o[0], o[1], n) && n == kLit) touches = true;
        }
        EXPECT_TRUE(touches) << "outline " << x << "," << y;
      }
    }
  }
  // One pixel per set bit of the table.
  int bits = 0;
  // Counts the set bits among bits 0..29 of each table word. Equality with the lit count means
  // each set bit gives exactly one lit pixel.
  for (uint32_t m : BuiltinFontBits)
    for (int b = 0; b < 30; ++b) bits += (m >> b) & 1;
  EXPECT_EQ(lit, bits);
}

TEST(BuiltinFontImage, ReusesABlockThatIsLargeEnough) {
  ImageBuffer image;
  ASSERT_TRUE(image.Allocate(256, 256));
  // 0x55 in every byte matches none of the three colours, so a pixel left unwritten would fail At.
  std::memset(image.pixels, 0x55, static_cast<size_t>(image.capacity));
  uint8_t* block = image.pixels;
  MakeBuiltinFontImage(image);
  // The larger block is kept rather than replaced, and its width is reset to the font's 128.
  EXPECT_EQ(image.pixels, block);
  EXPECT_EQ(image.width, 128);
  EXPECT_EQ(At(image, 0, 0), kEmpty);
}

}  // namespace
