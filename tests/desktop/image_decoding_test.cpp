// The bitmap reader and the PNG reader: every bit depth, both row orders,
// both header forms, colour keys, and damaged files that must fail cleanly.
#include "image_decoding.h"

#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "image_test_files.h"

namespace {

using sprite_test::Put16;
using sprite_test::Put32;
using sprite_test::TempFolder;
using sprite_test::WriteFile;

// Colours read back as ints, so a failing comparison prints numbers rather than raw bytes, and all
// four channels must match.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
// gtest uses this to print an Rgba in a failed EXPECT_EQ.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}
// Takes the pixel's first four bytes as red, green, blue and alpha, the channel order every
// expectation in this file assumes.
Rgba At(const ImageBuffer& image, int x, int y) {
  const uint8_t* p = image.Pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A bitmap file put together field by field, so a test can damage any field.
struct BmpFile {
  // 40 writes the full header. 12 writes the core form, whose width, height, planes and depth are
  // 16-bit fields. Any other size writes the same 40 bytes and pads them with zeros up to that
  // size.
  uint32_t headerSize = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bits = 24;
  uint32_t compression = 0;
  // With a 40-byte header this area also holds the three channel masks for compression 3, since it
  // sits straight after the header.
  std::vector<uint8_t> palette;  // raw entries, 4 bytes each (3 with a 12-byte header)
  std::vector<uint8_t> rows;     // raw rows as stored
  int64_t pixelOffset = -1;      // -1: right after the palette

  // The file size is the pixel offset plus the row bytes. For the 2×2 8-bit file in the refusal
  // test the offset is 14 + 40 + 8 = 62 and the size is 70.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = {'B', 'M'};
    const uint32_t offset =
        pixelOffset >= 0 ? static_cast<uint32_t>(pixelOffset) : 14 + headerSize + static_cast<uint32_t>(palette.size());
    Put32(out, offset + static_cast<uint32_t>(rows.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, headerSize);
    if (headerSize == 12) {
      Put16(out, width);
      Put16(out, height);
      Put16(out, 1);
      Put16(out, bits);
    } else {
      Put32(out, static_cast<uint32_t>(width));
      Put32(out, static_cast<uint32_t>(height));
      Put16(out, 1);
      Put16(out, bits);
      Put32(out, compression);
      Put32(out, static_cast<uint32_t>(rows.size()));
      Put32(out, 2835);
      Put32(out, 2835);
      Put32(out, 0);
      Put32(out, 0);
      while (out.size() < 14 + headerSize) out.push_back(0);
    }
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
  }
};

// Each entry is stored blue, green, red and a zero byte. Alpha is not written.
std::vector<uint8_t> Palette4(std::initializer_list<Rgba> colours) {
  std::vector<uint8_t> p;
  for (const Rgba& c : colours) p.insert(p.end(), {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 0});
  return p;
}

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kBlack{0, 0, 0, 255}, kClear{0, 0, 0, 0};

// A key of -1 leaves key-coloured pixels as they are, which is what the colour-key test compares
// against.
bool Decode(const BmpFile& f, ImageBuffer& image, int32_t key = -1) {
  std::vector<uint8_t> bytes = f.Bytes();
  return DecodeBmp(bytes.data(), bytes.size(), key, image);
}

// Each depth with a picture whose stored rows are exactly one row size long:
// the decode reads the last row from the end of the file, so a wrong row
// size fails or shifts the picture.
struct DepthCase {
  const char* name;
  BmpFile file;
  std::vector<Rgba> topRow, bottomRow;
};

// Each picture is two rows high. The rows vector holds the bottom row first, because the height is
// positive.
std::vector<DepthCase> DepthCases() {
  std::vector<DepthCase> cases;
  {
    // 24 bits, 5 wide: 15 bytes of pixels, rows of 16.
    BmpFile f;
    f.width = 5;
    f.height = 2;
    // Bottom row in blue-green-red order: red, green, blue, white, black, then one filler byte
    // (0xEE) that pads 15 bytes to 16. The reader must skip the filler and not take it as a pixel.
    const uint8_t bottom[16] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 0xEE};
    const uint8_t top[16] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0xEE};
    f.rows.insert(f.rows.end(), bottom, bottom + 16);
    f.rows.insert(f.rows.end(), top, top + 16);
    cases.push_back({"24 bits", f, {kBlue, kBlue, kBlue, kBlue, kRed}, {kRed, kGreen, kBlue, kWhite, kBlack}});
  }
  {
    // 1 bit, 4 wide: rows of 4 bytes, most significant bit first.
    BmpFile f;
    f.width = 4;
    f.height = 2;
    f.bits = 1;
    f.palette = Palette4({kBlack, kWhite});
    // Bottom row 0b1010 gives white, black, white, black. Its three 0xFF filler bytes must be
    // ignored. Top row 0b0111 gives black, white, white, white.
    f.rows = {0b10100000, 0xFF, 0xFF, 0xFF, 0b01110000, 0, 0, 0};
    cases.push_back({"1 bit", f, {kBlack, kWhite, kWhite, kWhite}, {kWhite, kBlack, kWhite, kBlack}});
  }
  {
    // 4 bits, 3 wide: high nibble first, rows of 4 bytes.
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.bits = 4;
    f.palette = Palette4({kBlack, kRed, kGreen, kBlue});
    // Bottom row nibbles 1, 2, 3 give red, green, blue. The top row's 3, 3, 1 give blue, blue,
    // red. The fourth nibble is padding.
    f.rows = {0x12, 0x30, 0, 0, 0x33, 0x10, 0, 0};
    cases.push_back({"4 bits", f, {kBlue, kBlue, kRed}, {kRed, kGreen, kBlue}});
  }
  {
    // 8 bits, 2 wide: an index past the palette's entries is black.
    BmpFile f;
    f.width = 2;
    f.height = 2;
    f.bits = 8;
    f.palette = Palette4({kWhite, kRed, kGreen});
    // Index 200 is past the three entries, so the bottom row's second pixel is black.
    f.rows = {2, 200, 0, 0, 1, 0, 0, 0};
    cases.push_back({"8 bits", f, {kRed, kWhite}, {kGreen, kBlack}});
  }
  {
    // 32 bits, 3 wide: rows of 12 bytes, the fourth byte ignored.
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.bits = 32;
    // The fourth byte is 7 in the bottom row and 0 in the top. Every pixel still comes out with
    // alpha 255.
    f.rows = {0, 0, 255, 7, 0, 255, 0, 7, 255, 0, 0, 7, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0};
    cases.push_back({"32 bits", f, {kWhite, kBlack, kRed}, {kRed, kGreen, kBlue}});
  }
  {
    // 12-byte header, 8 bits, with its 3-byte palette of 256 entries.
    BmpFile f;
    f.headerSize = 12;
    f.width = 2;
    f.height = 2;
    f.bits = 8;
    // Core palette entries are three bytes in blue-green-red order, so byte 3·1+2 is entry 1's red
    // and byte 3·2 is entry 2's blue.
    f.palette.assign(256 * 3, 0);
    f.palette[3 * 1 + 2] = 255;  // entry 1 red
    f.palette[3 * 2 + 0] = 255;  // entry 2 blue
    f.rows = {1, 2, 0, 0, 2, 1, 0, 0};
    cases.push_back({"core header", f, {kBlue, kRed}, {kRed, kBlue}});
  }
  return cases;
}

TEST(BmpReader, ReadsEveryDepthWithItsRowSize) {
  for (const DepthCase& c : DepthCases()) {
    SCOPED_TRACE(c.name);
    ImageBuffer image;
    ASSERT_TRUE(Decode(c.file, image));
    ASSERT_EQ(image.width, static_cast<int>(c.topRow.size()));
    ASSERT_EQ(image.height, 2);
    for (int x = 0; x < image.width; ++x) {
      EXPECT_EQ(At(image, x, 0), c.topRow[x]) << "x " << x;
      EXPECT_EQ(At(image, x, 1), c.bottomRow[x]) << "x " << x;
    }
    // One byte short of the last row: the file is damaged.
    BmpFile shortFile = c.file;
    // Drops the last stored byte. For 24 bits that byte is only the filler, yet the file still
    // counts as damaged.
    shortFile.rows.pop_back();
    EXPECT_FALSE(Decode(shortFile, image));
    // A failed decode leaves no pixel block behind.
    EXPECT_EQ(image.pixels, nullptr);
  }
}

TEST(BmpReader, TopDownAndBottomUpGiveTheSamePicture) {
  BmpFile bottomUp;
  bottomUp.width = 1;
  bottomUp.height = 3;
  // Width 1 at 24 bits makes rows of 4 bytes: three colour bytes and one filler byte.
  bottomUp.rows = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};  // blue, green, red from the bottom
  BmpFile topDown = bottomUp;
  // A negative height stores the rows from the top. The decoded height comes out as 3, positive.
  topDown.height = -3;
  topDown.rows = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
  for (const BmpFile* f : {&bottomUp, &topDown}) {
    ImageBuffer image;
    ASSERT_TRUE(Decode(*f, image));
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(At(image, 0, 0), kRed);
    EXPECT_EQ(At(image, 0, 1), kGreen);
    EXPECT_EQ(At(image, 0, 2), kBlue);
  }
}

TEST(BmpReader, ColourKeyClearsMatchingPixelsAtEveryDepth) {
  const Rgba key{255, 0, 128, 255};
  // In the 0xBBGGRR form this is red 255, green 0, blue 128, the Rgba in key above.
  const int32_t keyValue = 0x8000FF;
  for (DepthCase c : DepthCases()) {
    SCOPED_TRACE(c.name);
    // Make the key colour appear: palette entry 1 or the first stored pixel.
    if (c.file.bits <= 8) {
      // Byte offset of palette entry 1: 3 for core entries, 4 otherwise. Every indexed picture
      // uses entry 1, so the key colour shows up in it. For 24 and 32 bits, the first stored bytes
      // become the bottom row's first pixel.
      const size_t entry = c.file.headerSize == 12 ? 3 : 4;
      c.file.palette[entry + 0] = 128;
      c.file.palette[entry + 1] = 0;
      c.file.palette[entry + 2] = 255;
    } else {
      c.file.rows[0] = 128;
      c.file.rows[1] = 0;
      c.file.rows[2] = 255;
    }
    ImageBuffer plain, keyed;
    ASSERT_TRUE(Decode(c.file, plain));
    ASSERT_TRUE(Decode(c.file, keyed, keyValue));
    int cleared = 0;
    for (int y = 0; y < plain.height; ++y)
      for (int x = 0; x < plain.width; ++x) {
        // Only pixels equal to the key, alpha included, become fully clear. Every other pixel must
        // match the unkeyed decode exactly.
        if (At(plain, x, y) == key) {
          EXPECT_EQ(At(keyed, x, y), kClear);
          ++cleared;
        } else {
          EXPECT_EQ(At(keyed, x, y), At(plain, x, y));
        }
      }
    EXPECT_GT(cleared, 0);
  }
}

TEST(BmpReader, RefusesDamagedAndUnsupportedFiles) {
  BmpFile good;
  good.width = 2;
  good.height = 2;
  good.bits = 8;
  good.palette = Palette4({kRed, kGreen});
  good.rows = {0, 1, 0, 0, 1, 0, 0, 0};
  // Proves the undamaged file decodes, so each refusal below comes from its one damage.
  ImageBuffer probe;
  ASSERT_TRUE(Decode(good, probe));

  struct Case {
    const char* name;
    std::function<void(BmpFile&)> damage;
  };
  const Case cases[] = {
      {"108-byte header", [](BmpFile& f) { f.headerSize = 108; }},
      {"124-byte header", [](BmpFile& f) { f.headerSize = 124; }},
      {"16 bits per pixel", [](BmpFile& f) { f.bits = 16; }},
      {"run-length compression", [](BmpFile& f) { f.compression = 1; }},
      {"unknown compression", [](BmpFile& f) { f.compression = 99; }},
      {"zero width", [](BmpFile& f) { f.width = 0; }},
      {"zero height", [](BmpFile& f) { f.height = 0; }},
      {"negative width", [](BmpFile& f) { f.width = -2; }},
      {"width past 16384", [](BmpFile& f) { f.width = 16385; }},
      {"height past 16384", [](BmpFile& f) { f.height = -16385; }},
      {"most negative height", [](BmpFile& f) { f.height = INT_MIN; }},
      {"huge both ways", [](BmpFile& f) { f.width = f.height = 16384; }},
      {"indexed without palette",
       [](BmpFile& f) {
         // Without palette bytes, the default pixel offset moves back by 8, onto the rows.
         f.palette.clear();
       }},
      {"pixel offset past the file", [](BmpFile& f) { f.pixelOffset = 100000; }},
      {"pixel offset at the end", [](BmpFile& f) { f.pixelOffset = 14 + 40 + 8 + 8; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpFile f = good;
    c.damage(f);
    ImageBuffer image;
    // A block is allocated first, so each failure also shows the earlier pixels, width and
    // capacity are released.
    ASSERT_TRUE(image.Allocate(3, 3));
    EXPECT_FALSE(Decode(f, image));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.capacity, 0);
  }

  // A core header whose palette would run past the file's end.
  BmpFile core;
  core.headerSize = 12;
  core.width = 1;
  core.height = 1;
  core.bits = 8;
  // An 8-bit core file is read with 256 three-byte entries, which is 768 bytes. This file is only
  // 14 + 12 + 120 + 4 = 150 bytes, so taking the whole palette would read past its end.
  core.palette.assign(40 * 3, 0);  // room for a palette, but not for 256 entries
  core.rows = {0, 0, 0, 0};
  ImageBuffer image;
  EXPECT_FALSE(Decode(core, image));

  // Every prefix of a good file is damaged: none reads past its end.
  const std::vector<uint8_t> bytes = good.Bytes();
  // Lengths 0 through size−1, each one missing at least the last row byte.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
    EXPECT_FALSE(DecodeBmp(prefix.data(), prefix.size(), -1, image)) << n << " bytes";
  }
}

TEST(BmpReader, ThirtyTwoBitsWithTheUsualChannelMasksOnlyReadLikeUncompressed) {
  auto Masks = [](uint32_t r, uint32_t g, uint32_t b) {
    std::vector<uint8_t> m;
    for (uint32_t v : {r, g, b}) Put32(m, v);
    return m;
  };
  BmpFile f;
  f.width = 1;
  f.height = 1;
  f.bits = 32;
  // Compression 3 reads the three masks from right after the header.
  f.compression = 3;
  f.palette = Masks(0xFF0000, 0xFF00, 0xFF);  // the masks sit where a palette would
  f.rows = {10, 20, 30, 0};
  ImageBuffer image;
  ASSERT_TRUE(Decode(f, image));
  // Stored blue 10, green 20, red 30 read as red 30, green 20, blue 10.
  EXPECT_EQ(At(image, 0, 0), (Rgba{30, 20, 10, 255}));

  // Any other layout would come out in wrong colours: refused, never shown.
  struct Case {
    const char* name;
    std::vector<uint8_t> masks;
    uint32_t bits;
  };
  const Case cases[] = {
      {"red and blue swapped", Masks(0xFF, 0xFF00, 0xFF0000), 32},
      {"channels in the high bytes", Masks(0xFF000000, 0xFF0000, 0xFF00), 32},
      {"ten bits per channel", Masks(0x3FF00000, 0xFFC00, 0x3FF), 32},
      {"no masks before the pixels", {}, 32},
      {"masks cut short", std::vector<uint8_t>(8, 0), 32},
      {"24 bits with masks", Masks(0xFF0000, 0xFF00, 0xFF), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The compression stays 3 for every case. Only the masks and the depth change.
    f.palette = c.masks;
    f.bits = c.bits;
    EXPECT_FALSE(Decode(f, image));
  }
}

TEST(BmpReader, ReusesALargeEnoughBlock) {
  BmpFile f;
  f.width = 1;
  f.height = 1;
  f.rows = {1, 2, 3, 0};
  ImageBuffer image;
  // The 4×4 allocation's block is kept for the 1×1 decode, so the pointer and its capacity of 64
  // stay the same.
  ASSERT_TRUE(image.Allocate(4, 4));
  uint8_t* block = image.pixels;
  ASSERT_TRUE(Decode(f, image));
  EXPECT_EQ(image.pixels, block);
  EXPECT_EQ(image.capacity, 64);
  EXPECT_EQ(At(image, 0, 0), (Rgba{3, 2, 1, 255}));
}

// PNG files written through libpng's simple interface.
bool WritePng(const std::string& path, int w, int h, png_uint_32 format, const std::vector<uint8_t>& pixels) {
  // libpng's simple interface expects the struct zeroed, with its version set, before a write.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = format;
  // A row stride of 0 lets libpng work the stride out from the width and format. It returns
  // non-zero on success.
  return png_image_write_to_file(&img, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

TEST(ImageFiles, PngKeyAppliesToRgbFilesOnly) {
  TempFolder tmp;
  const std::string rgb = tmp / "rgb.png", rgba = tmp / "rgba.png", grey = tmp / "grey.png";
  ASSERT_TRUE(WritePng(rgb, 2, 1, PNG_FORMAT_RGB, {255, 0, 128, 1, 2, 3}));
  ASSERT_TRUE(WritePng(rgba, 2, 1, PNG_FORMAT_RGBA, {255, 0, 128, 200, 1, 2, 3, 40}));
  ASSERT_TRUE(WritePng(grey, 1, 1, PNG_FORMAT_GRAY, {77}));

  ImageBuffer image;
  // The RGB file's first pixel equals the key and is cleared. The second keeps full alpha.
  ASSERT_TRUE(image.LoadFile(rgb.c_str(), 0x8000FF));
  EXPECT_EQ(At(image, 0, 0), kClear);
  EXPECT_EQ(At(image, 1, 0), (Rgba{1, 2, 3, 255}));
  // With an alpha channel the key is not applied, and each pixel keeps its stored alpha.
  ASSERT_TRUE(image.LoadFile(rgba.c_str(), 0x8000FF));
  EXPECT_EQ(At(image, 0, 0), (Rgba{255, 0, 128, 200}));
  EXPECT_EQ(At(image, 1, 0), (Rgba{1, 2, 3, 40}));
  // 0x4D is 77, so the key equals the grey pixel, yet a grey file keeps it opaque.
  ASSERT_TRUE(image.LoadFile(grey.c_str(), 0x4D4D4D));
  EXPECT_EQ(At(image, 0, 0), (Rgba{77, 77, 77, 255}));
}

TEST(ImageFiles, APngIsRefusedByTheBitmapReaderAndReadByTheRenderersLoad) {
  TempFolder tmp;
  const std::string path = tmp / "pic.png";
  ASSERT_TRUE(WritePng(path, 1, 1, PNG_FORMAT_RGB, {9, 8, 7}));
  ImageBuffer image;
  EXPECT_FALSE(image.LoadBmp(path.c_str(), -1));
  ASSERT_TRUE(LoadImageFile(image, path.c_str(), -1));
  EXPECT_EQ(At(image, 0, 0), (Rgba{9, 8, 7, 255}));
}

TEST(ImageFiles, BitmapFilesAreFoundWithEitherSeparatorAndAnyCase) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp / "Media");
  WriteFile(tmp / "Media/Ball.bmp", sprite_test::Bitmap24(2, 1, [](int x, int) {
              return x ? sprite_test::Rgb{1, 2, 3} : sprite_test::Rgb{4, 5, 6};
            }));
  // The file is written as Media/Ball.bmp and asked for with backslashes and a different case.
  const std::string name = tmp.Path() + "\\media\\BALL.BMP";
  ImageBuffer image;
  ASSERT_TRUE(image.LoadBmp(name.c_str(), -1));
  EXPECT_EQ(At(image, 0, 0), (Rgba{4, 5, 6, 255}));
  EXPECT_EQ(At(image, 1, 0), (Rgba{1, 2, 3, 255}));
}

TEST(ImageFiles, MissingEmptyAndTruncatedFilesFailWithoutPixels) {
  TempFolder tmp;
  WriteFile(tmp / "empty.bmp", {});
  std::vector<uint8_t> whole = sprite_test::Bitmap24(4, 4, [](int, int) { return sprite_test::Rgb{1, 1, 1}; });
  // The last five bytes are cut, so the final row is incomplete.
  WriteFile(tmp / "cut.bmp", std::vector<uint8_t>(whole.begin(), whole.end() - 5));
  std::vector<uint8_t> png;
  ASSERT_TRUE(WritePng(tmp / "full.png", 8, 8, PNG_FORMAT_RGB, std::vector<uint8_t>(8 * 8 * 3, 50)));
  png = sprite_test::ReadFile(tmp / "full.png");
  WriteFile(tmp / "cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
  for (const char* name : {"missing.bmp", "empty.bmp", "cut.bmp", "cut.png"}) {
    SCOPED_TRACE(name);
    ImageBuffer image;
    EXPECT_FALSE(LoadImageFile(image, (tmp / name).c_str(), -1));
    EXPECT_EQ(image.pixels, nullptr);
  }
  ImageBuffer image;
  // A null path is refused as well.
  EXPECT_FALSE(LoadImageFile(image, nullptr, -1));
}

}  // namespace
