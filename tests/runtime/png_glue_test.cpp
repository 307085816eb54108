/*
 * Tests the PNG glue, whose read runs in three calls: LoadPngFile reads the header and reports
 * width, height, row bytes and channels, ReadPngRows fills the caller's pixel block and
 * row-pointer array, and EndPngRead closes the read. SavePngFile writes BGRA pixels out as a PNG.
 * Fixtures are encoded by libpng itself through EncodePng from a PngSpec, or built byte by byte in
 * HandMadePng when the header must carry values libpng would refuse to write. LoadAll makes the
 * three read calls in a loader's order. PngGlueTest gives each test a temporary folder and ends
 * any read still open in TearDown, so a failed assertion cannot leave a read open for the next
 * test.
 */
#include "png_glue.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_buffer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// What a fixture file holds: samples as they are stored, before any
// transformation (packed rows for depths below 8, big-endian 16-bit samples).
struct PngSpec {
  int width = 0, height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  // Written as a PLTE chunk only when non-empty.
  std::vector<png_color> palette;
  Bytes paletteAlpha;           // tRNS for palette images
  bool greyOrRgbKey = false;    // tRNS for grey or RGB images: sample value 0 is transparent
  // One entry per image row, in stored form. Interlaced specs still list plain rows, because
  // png_write_image makes the Adam7 passes itself.
  std::vector<Bytes> rows;
};

// Encodes into memory through a custom write callback. A libpng error jumps back to the setjmp,
// which frees the structs, records a test failure and returns empty bytes.
Bytes EncodePng(const PngSpec& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "fixture encoding failed";
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()), nullptr);
  if (s.greyOrRgbKey) {
    // A zeroed colour key makes sample value 0 the transparent one.
    png_color_16 key = {};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // libpng takes non-const row pointers, though writing only reads them.
  for (const auto& r : s.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ok holds LoadPngFile's result, rowsOk holds ReadPngRows' result, and pixels holds the rows laid
// end to end.
struct Loaded {
  int ok = 0;
  int width = 0, height = 0, rowBytes = 0, channels = 0;
  int rowsOk = 0;
  Bytes pixels;
};

// The whole read as an image loader does it: header, rows, end. The row
// block starts filled with 0xAB so that bytes left unwritten show up.
Loaded LoadAll(const std::string& path) {
  Loaded l;
  l.ok = LoadPngFile(path.c_str(), &l.width, &l.height, &l.rowBytes, &l.channels);
  if (l.ok) {
    // The block is rowBytes × height with no padding between rows.
    l.pixels.assign(static_cast<size_t>(l.rowBytes) * l.height, 0xAB);
    std::vector<uint8_t*> rows(l.height);
    l.rowsOk = ReadPngRows(l.pixels.data(), rows.data());
    // ReadPngRows must also fill the row-pointer array, each entry pointing at its row's start in
    // the block.
    for (int i = 0; i < l.height; ++i) EXPECT_EQ(rows[i], l.pixels.data() + static_cast<size_t>(i) * l.rowBytes);
  }
  // Called even when the header load failed, as a loader would.
  EndPngRead();
  return l;
}

class PngGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/png_glue_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // Ends any read a failed test left open before its folder is removed.
    EndPngRead();
    fs::remove_all(root_);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = (root_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
};

// Whatever the stored form, rows arrive as 8-bit samples. Palettes are expanded to RGB, a tRNS
// chunk adds an alpha channel, 16-bit samples keep their high byte, low-depth grey is scaled to
// 0–255, and interlaced images arrive as plain rows.
TEST_F(PngGlueTest, EveryStoredFormatArrivesAsEightBitRows) {
  const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  struct Case {
    const char* what;
    PngSpec spec;
    int channels;
    Bytes pixels;  // expected rows, concatenated
  };
  auto spec = [](int w, int h, int type, int depth, std::vector<Bytes> rows) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colourType = type;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
  };
  // The 4-bit indices packed as 0x01, 0x20 are 0, 1, 2, 0; width 3 uses the first three, so the
  // pixels get palette entries 0, 1 and 2.
  PngSpec pal4 = spec(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x01, 0x20}});
  pal4.palette = palette;
  PngSpec pal4Alpha = pal4;
  // Index 2 has no alpha entry, so it is read as opaque 255.
  pal4Alpha.paletteAlpha = {255, 128};
  // The first pixel is black, equal to the zero key, so its alpha becomes 0 while the second gets
  // 255.
  PngSpec rgbKey = spec(2, 1, PNG_COLOR_TYPE_RGB, 8, {{0, 0, 0, 9, 8, 7}});
  rgbKey.greyOrRgbKey = true;
  PngSpec interlaced = spec(9, 9, PNG_COLOR_TYPE_RGB, 8, {});
  Bytes interlacedPixels;
  for (int y = 0; y < 9; ++y) {
    Bytes row;
    for (int x = 0; x < 9; ++x) row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 20), uint8_t(x + y)});
    interlaced.rows.push_back(row);
    interlacedPixels.insert(interlacedPixels.end(), row.begin(), row.end());
  }
  interlaced.interlaced = true;

  const Case cases[] = {
      {"4-bit palette", pal4, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {"4-bit palette with tRNS", pal4Alpha, 4, {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 255}},
      {"16-bit RGB", spec(1, 2, PNG_COLOR_TYPE_RGB, 16, {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x01}, {0, 0, 0, 0, 0, 0}}), 3,
       {0x12, 0xAB, 0xFF, 0, 0, 0}},
      {"16-bit RGBA", spec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{1, 2, 3, 4, 5, 6, 7, 8}}), 4, {1, 3, 5, 7}},
      {"1-bit grey", spec(3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xA0}}), 1, {255, 0, 255}},
      {"2-bit grey", spec(4, 1, PNG_COLOR_TYPE_GRAY, 2, {{0x1B}}), 1, {0, 85, 170, 255}},
      {"8-bit grey", spec(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{7, 200}}), 1, {7, 200}},
      {"RGB with tRNS", rgbKey, 4, {0, 0, 0, 0, 9, 8, 7, 255}},
      {"8-bit RGBA", spec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{9, 8, 7, 6}}), 4, {9, 8, 7, 6}},
      {"interlaced RGB", interlaced, 3, interlacedPixels},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case rewrites the same file name.
    Loaded l = LoadAll(Write("image.png", EncodePng(c.spec)));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.rowsOk, 1);
    EXPECT_EQ(l.width, c.spec.width);
    EXPECT_EQ(l.height, c.spec.height);
    EXPECT_EQ(l.channels, c.channels);
    EXPECT_EQ(l.rowBytes, c.spec.width * c.channels);
    EXPECT_EQ(l.pixels, c.pixels);
  }
}

// Grey with an alpha channel, whether stored or made by a tRNS key, is refused: the load returns
// 0, prints nothing to stdout and leaves width untouched. A ReadPngRows afterwards returns 0
// because no read is open.
TEST_F(PngGlueTest, GreyWithAlphaIsRefusedQuietly) {
  PngSpec greyAlpha;
  greyAlpha.width = 1;
  greyAlpha.height = 1;
  greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  greyAlpha.rows = {{5, 6}};
  PngSpec greyKey;  // a transparency chunk turns grey into grey with alpha
  greyKey.width = 1;
  greyKey.height = 1;
  greyKey.colourType = PNG_COLOR_TYPE_GRAY;
  greyKey.greyOrRgbKey = true;
  greyKey.rows = {{5}};
  for (const PngSpec& s : {greyAlpha, greyKey}) {
    std::string path = Write("grey.png", EncodePng(s));
    testing::internal::CaptureStdout();
    int w = -1;
    EXPECT_EQ(LoadPngFile(path.c_str(), &w, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(w, -1);
  }
  EXPECT_EQ(ReadPngRows(Bytes(16).data(), std::vector<uint8_t*>(1).data()), 0);
}

// A file cut in half passes the header but fails in the rows. No byte of the block may keep its
// 0xAB fill, and for a non-interlaced file the rows that arrived are kept while the missing tail
// reads as 0.
TEST_F(PngGlueTest, ShortFileLeavesNoUninitialisedRows) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    PngSpec s;
    s.width = 128;
    s.height = 256;
    s.interlaced = interlaced;
    uint32_t seed = 1;
    for (int y = 0; y < s.height; ++y) {
      Bytes row;
      for (int x = 0; x < s.width * 3; ++x) {
        seed = seed * 1103515245 + 12345;
        // Taking the value modulo 0xAB gives bytes 0 to 0xAA, so any 0xAB left in the block was
        // never written.
        row.push_back(static_cast<uint8_t>((seed >> 16) % 0xAB));  // never 0xAB
      }
      s.rows.push_back(row);
    }
    Bytes whole = EncodePng(s);
    Bytes cut(whole.begin(), whole.begin() + whole.size() / 2);
    Loaded l = LoadAll(Write("cut.png", cut));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.rowsOk, 0);
    size_t untouched = 0;
    for (uint8_t b : l.pixels) untouched += b == 0xAB;
    EXPECT_EQ(untouched, 0u);
    if (!interlaced) {
      // The rows that arrived are kept.
      EXPECT_TRUE(std::equal(s.rows[0].begin(), s.rows[0].end(), l.pixels.begin()));
      EXPECT_EQ(l.pixels.back(), 0);
    }
  }
}

// A hand-made file: signature, IHDR with the given size, one IDAT of
// garbage and IEND; enough for the header to be read.
Bytes HandMadePng(uint32_t width, uint32_t height, int depth, int type) {
  // Each chunk is a big-endian length, the four-letter name, the data and a zlib crc32 over name
  // and data. The IHDR data is width, height, depth, colour type and three zero bytes for
  // compression, filter and interlace. The 0x55 bytes are not valid compressed data, which is
  // enough since only the header is read.
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* name, const Bytes& data) {
    auto put32 = [&](uint32_t v) {
      for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    put32(static_cast<uint32_t>(data.size()));
    Bytes body(name, name + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  Bytes ihdr;
  for (uint32_t v : {width, height})
    for (int k = 3; k >= 0; --k) ihdr.push_back(static_cast<uint8_t>(v >> (8 * k)));
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(type), 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", Bytes(16, 0x55));
  chunk("IEND", {});
  return out;
}

// The size limits apply to width, height and the row block as a whole, and 100×100 RGBA is the
// control that passes. Files that are not PNGs, are empty or are cut inside the signature are
// refused as well.
TEST_F(PngGlueTest, FilesThatAreRefusedAtTheHeader) {
  struct Case {
    const char* what;
    Bytes file;
    int expected;
  };
  const Case cases[] = {
      {"ordinary size (control)", HandMadePng(100, 100, 8, PNG_COLOR_TYPE_RGB_ALPHA), 1},
      {"wider than the limit", HandMadePng(20000, 1, 8, PNG_COLOR_TYPE_GRAY), 0},
      {"higher than the limit", HandMadePng(1, 1u << 30, 8, PNG_COLOR_TYPE_GRAY), 0},
      {"rows larger than the limit", HandMadePng(16000, 16000, 8, PNG_COLOR_TYPE_RGB_ALPHA), 0},
      {"zero width", HandMadePng(0, 10, 8, PNG_COLOR_TYPE_RGB), 0},
      {"not a PNG", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
      {"empty file", Bytes{}, 0},
      {"cut in the signature", Bytes{0x89, 'P', 'N'}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("header.png", c.file);
    int w = 0, h = 0, rb = 0, ch = 0;
    EXPECT_EQ(LoadPngFile(path.c_str(), &w, &h, &rb, &ch), c.expected);
    // A header that passes leaves the read open, so it is ended before the next case.
    EndPngRead();
  }
  // A missing file or a folder as the path also returns 0, even with null output pointers.
  EXPECT_EQ(LoadPngFile((root_ / "missing.png").string().c_str(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(LoadPngFile(root_.string().c_str(), nullptr, nullptr, nullptr, nullptr), 0);
}

// libpng's errors and warnings reach stderr as "libpng error:" or "libpng warning:" followed by
// the file's path.
TEST_F(PngGlueTest, LibpngsLinesNameTheFile) {
  PngSpec s;
  s.width = 64;
  s.height = 64;
  for (int y = 0; y < s.height; ++y) s.rows.push_back(Bytes(s.width * 3, static_cast<uint8_t>(y * 3)));
  const Bytes whole = EncodePng(s);
  // A text chunk whose checksum is wrong: libpng drops it with a warning.
  Bytes badText(whole.begin(), whole.begin() + 33);
  // Length 3, name tEXt, data "a", 0, "b" and a CRC of 1, 2, 3, 4 that does not match.
  const Bytes text = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 1, 2, 3, 4};
  badText.insert(badText.end(), text.begin(), text.end());
  badText.insert(badText.end(), whole.begin() + 33, whole.end());
  struct Case {
    const char* what;
    Bytes file;
    int ok, rowsOk;
    const char* line;  // after "libpng <kind>: <path>: "
  };
  const Case cases[] = {
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 2, 3, 4, 5, 6}, 0, 0, "error: %s: Not a PNG file\n"},
      {"empty file", Bytes{}, 0, 0, "error: %s: Read Error\n"},
      {"cut in the rows", Bytes(whole.begin(), whole.begin() + whole.size() / 2), 1, 0, "error: %s: Read Error\n"},
      {"text chunk with a wrong checksum", badText, 1, 1, "warning: %s: tEXt: CRC error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(std::string(c.what) + ".png", c.file);
    testing::internal::CaptureStderr();
    Loaded l = LoadAll(path);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(l.ok, c.ok);
    EXPECT_EQ(l.rowsOk, c.rowsOk);
    char line[512];
    std::snprintf(line, sizeof line, c.line, path.c_str());
    EXPECT_NE(said.find("libpng " + std::string(line)), std::string::npos) << said;
  }
}

// A second LoadPngFile with no EndPngRead in between still succeeds, and a full read after it
// gives the right pixels.
TEST_F(PngGlueTest, NewLoadEndsAReadLeftOpen) {
  PngSpec s;
  s.width = 2;
  s.height = 1;
  s.rows = {{1, 2, 3, 4, 5, 6}};
  std::string path = Write("a.png", EncodePng(s));
  int w = 0, h = 0, rb = 0, ch = 0;
  ASSERT_EQ(LoadPngFile(path.c_str(), &w, &h, &rb, &ch), 1);
  // The file is held while the read is under way; the next load releases it.
  ASSERT_EQ(LoadPngFile(path.c_str(), &w, &h, &rb, &ch), 1);
  Loaded l = LoadAll(path);
  EXPECT_EQ(l.pixels, (Bytes{1, 2, 3, 4, 5, 6}));
}

// Walks the chunks from byte 8, past the signature. Each chunk takes 12 + length bytes (length,
// name, CRC), and the walk stops once fewer than 8 bytes are left for a chunk header.
std::vector<std::string> ChunkNames(const Bytes& file) {
  std::vector<std::string> names;
  for (size_t pos = 8; pos + 8 <= file.size();) {
    uint32_t length = file[pos] << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3];
    names.emplace_back(file.begin() + pos + 4, file.begin() + pos + 8);
    pos += 12 + length;
  }
  return names;
}

TEST_F(PngGlueTest, SavedPixelsReadBackAsRgba) {
  const Bytes bgra = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string path = (root_ / "saved.png").string();
  ASSERT_EQ(SavePngFile(path.c_str(), bgra.data(), 2, 1), 1);
  Loaded l = LoadAll(path);
  ASSERT_EQ(l.ok, 1);
  EXPECT_EQ(l.channels, 4);
  // Blue and red swap places: BGRA 1,2,3,4 reads back as RGBA 3,2,1,4.
  EXPECT_EQ(l.pixels, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));

  auto names = ChunkNames(Read(path));
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[0], "IHDR");
  EXPECT_EQ(names[1], "PLTE");
  EXPECT_EQ(names[2], "bKGD");
  EXPECT_EQ(names[3], "IDAT");
  EXPECT_EQ(names.back(), "IEND");

  // libpng's simplified reader must also accept the saved file.
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  png_image_free(&image);
}

TEST_F(PngGlueTest, LargerImageRoundTrips) {
  const int w = 37, h = 23;
  Bytes bgra(w * h * 4);
  // 37×23 is an odd size whose bytes vary from pixel to pixel, so any misplaced channel or row
  // would show.
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i * 7 + i / 13);
  std::string path = (root_ / "big.png").string();
  ASSERT_EQ(SavePngFile(path.c_str(), bgra.data(), w, h), 1);
  Loaded l = LoadAll(path);
  ASSERT_EQ(l.ok, 1);
  ASSERT_EQ(l.width, w);
  ASSERT_EQ(l.height, h);
  for (int p = 0; p < w * h; ++p) {
    ASSERT_EQ(l.pixels[p * 4 + 0], bgra[p * 4 + 2]) << p;
    ASSERT_EQ(l.pixels[p * 4 + 1], bgra[p * 4 + 1]) << p;
    ASSERT_EQ(l.pixels[p * 4 + 2], bgra[p * 4 + 0]) << p;
    ASSERT_EQ(l.pixels[p * 4 + 3], bgra[p * 4 + 3]) << p;
  }
}

// Each failing save returns 0, and the existing file keeps its old contents. No partial or
// temporary file is left behind, and nothing is made in a folder that does not exist.
TEST_F(PngGlueTest, FailedSaveKeepsTheOldFile) {
  std::string path = Write("keep.png", Bytes{'o', 'l', 'd'});
  const Bytes bgra(16, 9);
  struct Case {
    const char* what;
    const char* target;
    const uint8_t* pixels;
    int w, h;
  };
  const std::string inMissingFolder = (root_ / "no" / "such" / "x.png").string();
  const std::string folder = root_.string();
  const Case cases[] = {
      {"no pixels", path.c_str(), nullptr, 2, 2},
      {"zero width", path.c_str(), bgra.data(), 0, 2},
      {"negative height", path.c_str(), bgra.data(), 2, -1},
      {"too wide", path.c_str(), bgra.data(), 1 << 20, 1},
      {"folder that does not exist", inMissingFolder.c_str(), bgra.data(), 2, 2},
      {"a folder as target", folder.c_str(), bgra.data(), 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SavePngFile(c.target, c.pixels, c.w, c.h), 0);
  }
  EXPECT_EQ(Read(path), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(inMissingFolder));
  // Nothing but the old file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
  // A successful save replaces it.
  ASSERT_EQ(SavePngFile(path.c_str(), bgra.data(), 2, 2), 1);
  // The 16 bytes of value 9 are a 2×2 image, and swapping blue and red leaves them all 9.
  EXPECT_EQ(LoadAll(path).pixels, Bytes(16, 9));
}

// Allocate takes four bytes per pixel: 4×4 gives capacity 64. A smaller request reuses the block
// and zeroes its 2×3×4 = 24 bytes, while 5×5 grows it to 100. Pixel(4,4)[3] is byte (4×5+4)×4+3 =
// 99. A negative size, or kMaxDimension squared, is refused and leaves the buffer empty.
TEST(ImageBufferTest, AllocateReusesLargeEnoughBlocksAndClears) {
  ImageBuffer image;
  ASSERT_TRUE(image.Allocate(4, 4));
  EXPECT_EQ(image.capacity, 64);
  std::memset(image.pixels, 0x5A, 64);
  uint8_t* block = image.pixels;
  ASSERT_TRUE(image.Allocate(2, 3));
  EXPECT_EQ(image.pixels, block);
  EXPECT_EQ(image.capacity, 64);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 3);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(image.pixels[i], 0);
  ASSERT_TRUE(image.Allocate(5, 5));
  EXPECT_EQ(image.capacity, 100);
  image.Pixel(4, 4)[3] = 7;
  EXPECT_EQ(image.pixels[99], 7);
  EXPECT_FALSE(image.Allocate(-1, 5));
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_FALSE(image.Allocate(ImageBuffer::kMaxDimension, ImageBuffer::kMaxDimension));
  EXPECT_EQ(image.width, 0);
}

}  // namespace
