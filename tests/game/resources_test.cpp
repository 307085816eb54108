// The artwork generator: every image the game loads, in the size and cell
// layout the game draws it with, opaque RGB so the sprites' colour key makes
// the background transparent, and the same bytes on every run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"
#include "runtime/png_glue.h"

namespace {

namespace fs = std::filesystem;

// Holds one decoded PNG. The loader sets rowBytes, so rows are addressed by rowBytes and not by
// width times channels. At packs the first three bytes of a pixel with the first byte lowest, so
// one compare against kKey checks all three channels. It does no bounds check: callers keep x and
// y inside the image.
struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> bytes;
  int rowBytes = 0;
  uint32_t At(int x, int y) const {
    const uint8_t* p = bytes.data() + static_cast<size_t>(y) * rowBytes + x * channels;
    return p[0] | (p[1] << 8) | (p[2] << 16);  // as 0xBBGGRR
  }
};

// The calls run in order: LoadPngFile reads the header and sizes, the pixel buffer is sized from
// height and rowBytes, ReadPngRows fills it, and EndPngRead finishes. A failed read leaves width 0
// or sets it to 0, and every test stops on this with ASSERT_GT(width, 0).
Image Read(const fs::path& path) {
  Image image;
  if (!LoadPngFile(path.c_str(), &image.width, &image.height, &image.rowBytes, &image.channels)) return image;
  image.bytes.resize(static_cast<size_t>(image.height) * image.rowBytes);
  std::vector<uint8_t*> rows(image.height);
  const int ok = ReadPngRows(image.bytes.data(), rows.data());
  EndPngRead();
  if (!ok) image.width = image.height = 0;
  return image;
}

// Returns the whole file as a string so that two outputs can be compared byte for byte. A file
// that cannot be opened gives an empty string.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child runs the generator with the folder as its only argument, or with no argument when the
// folder is empty. If the exec returns, the child leaves with 127. A child killed by a signal
// gives -1, so callers can tell that apart from a normal exit status.
int RunGenerator(const std::string& folder) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> args;
    if (!folder.empty()) args.push_back(folder);
    test_support::ExecProgram(BLASTWICK_MAKE_RESOURCES, args);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The colour key, in the same packed order that At returns.
constexpr uint32_t kKey = 0x8000FF;

// The pixels of one cell, as a comparable key; `solid` counts the pixels
// that are not the colour key.
std::vector<uint32_t> Cell(const Image& image, int cw, int ch, int index, int* solid = nullptr) {
  // Cells are numbered row by row across the image. For example, an image 40 wide with cw 10 has
  // perRow 4, so index 5 starts at x0 10 and y0 ch. Pixels are stored row by row, so cell[i * cw]
  // is the left column of row i.
  const int perRow = image.width / cw;
  const int x0 = index % perRow * cw, y0 = index / perRow * ch;
  std::vector<uint32_t> pixels;
  int count = 0;
  for (int y = y0; y < y0 + ch; ++y)
    for (int x = x0; x < x0 + cw; ++x) {
      pixels.push_back(image.At(x, y));
      count += image.At(x, y) != kKey;
    }
  if (solid) *solid = count;
  return pixels;
}

// The generator runs once for the whole suite into a new temporary folder. Every TEST_F reads from
// that folder, and it is removed after the last test.
class GeneratedResources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/blastwick-art-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_EQ(RunGenerator(folder_), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  static Image Load(const char* name) { return Read(fs::path(folder_) / name); }
  static std::string folder_;
};
std::string GeneratedResources::folder_;

TEST_F(GeneratedResources, EveryImageHasItsSizeAndIsOpaqueRgb) {
  struct {
    const char* name;
    int minWidth, minHeight, cellWidth, cellHeight, cells;
  } cases[] = {
      {"font-10px.png", 0, 0, 10, 10, 96},          {"font-15px.png", 0, 0, 15, 15, 96},
      {"font-20px.png", 0, 0, 20, 20, 96},          {"font-25px.png", 0, 0, 25, 25, 96},
      {"font-30px.png", 0, 0, 30, 30, 96},          {"home-menu-noalpha.png", 360, 150, 180, 30, 10},
      {"pause-menu-noalpha.png", 360, 90, 180, 30, 6}, {"lifes.png", 30, 15, 15, 15, 2},
      {"bombs-noalpha-40px.png", 0, 0, 40, 40, 12}, {"bombs-noalpha-30px.png", 0, 0, 30, 30, 12},
      {"bombs-noalpha-20px.png", 0, 0, 20, 20, 12}, {"home.png", 320, 240, 320, 240, 1},
      {"dialog.png", 320, 240, 320, 240, 1},        {"background.png", 320, 240, 320, 240, 1},
      {"pause.png", 320, 240, 320, 240, 1},         {"gameover.png", 320, 240, 320, 240, 1},
  };
  // Each image must split evenly into cells and hold at least the listed number of cells. A
  // minWidth of 0 allows any size; otherwise the size must match exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = Load(c.name);
    ASSERT_GT(image.width, 0);
    EXPECT_EQ(image.channels, 3);  // the colour key applies only to RGB files
    EXPECT_EQ(image.width % c.cellWidth, 0);
    EXPECT_EQ(image.height % c.cellHeight, 0);
    EXPECT_GE((image.width / c.cellWidth) * (image.height / c.cellHeight), c.cells);
    if (c.minWidth) {
      EXPECT_EQ(image.width, c.minWidth);
      EXPECT_EQ(image.height, c.minHeight);
    }
  }
}

// Cell code - 32 holds character code, so cell 0 is the space and must be all colour key.
TEST_F(GeneratedResources, FontCellsHoldTheCharactersFromCode32) {
  for (int size : {10, 15, 20, 25, 30}) {
    SCOPED_TRACE(size);
    const Image font = Load(("font-" + std::to_string(size) + "px.png").c_str());
    ASSERT_GT(font.width, 0);
    int solid = 0;
    Cell(font, size, size, 0, &solid);
    EXPECT_EQ(solid, 0) << "the blank is transparent";
    std::set<std::vector<uint32_t>> digits, letters;
    for (int code = 33; code < 127; ++code) {
      const std::vector<uint32_t> cell = Cell(font, size, size, code - 32, &solid);
      EXPECT_GT(solid, 0) << "code " << code;
      // Letters on a line stay apart: at most their dark outlines reach the
      // cell's side columns.
      auto clear = [](uint32_t c) {
        // A pixel counts as clear when it is the colour key or when all three channels are below
        // 60, which is dark outline.
        return c == kKey || ((c & 255) < 60 && ((c >> 8) & 255) < 60 && ((c >> 16) & 255) < 60);
      };
      // Checks the first and last column of each pixel row in the cell.
      for (int i = 0; i < size; ++i) {
        EXPECT_TRUE(clear(cell[i * size])) << "code " << code;
        EXPECT_TRUE(clear(cell[i * size + size - 1])) << "code " << code;
      }
      if (code >= '0' && code <= '9') digits.insert(cell);
      if (code >= 'A' && code <= 'Z') letters.insert(cell);
    }
    // Using sets means two equal digits or letters would merge, so each character must be drawn
    // differently.
    EXPECT_EQ(digits.size(), 10u);
    EXPECT_EQ(letters.size(), 26u);
  }
}

TEST_F(GeneratedResources, MenusHaveAPlainAndASelectedCellPerRow) {
  for (const char* name : {"home-menu-noalpha.png", "pause-menu-noalpha.png"}) {
    SCOPED_TRACE(name);
    const Image menu = Load(name);
    ASSERT_GT(menu.width, 0);
    std::set<std::vector<uint32_t>> cells;
    // The menus are 360 wide, so each row has 2 cells of 180. For example, a height of 150 gives
    // 10 cells. Each cell must be more than half non-key pixels.
    for (int i = 0; i < menu.height / 30 * 2; ++i) {
      int solid = 0;
      cells.insert(Cell(menu, 180, 30, i, &solid));
      EXPECT_GT(solid, 180 * 30 / 2);
    }
    EXPECT_EQ(cells.size(), static_cast<size_t>(menu.height / 30 * 2)) << "every cell its own";
  }
}

TEST_F(GeneratedResources, BombCellsShowEveryPhaseOfBothKinds) {
  for (int size : {40, 30, 20}) {
    SCOPED_TRACE(size);
    const Image bombs = Load(("bombs-noalpha-" + std::to_string(size) + "px.png").c_str());
    ASSERT_GT(bombs.width, 0);
    std::set<std::vector<uint32_t>> cells;
    // Frames 0 to 5 are kind 0 and frames 6 to 11 are kind 1, so frame / 6 picks the counter. A
    // pixel counts as blue or red only when that channel beats the other by more than 80.
    long blueOf[2] = {0, 0}, redOf[2] = {0, 0};
    for (int frame = 0; frame < 12; ++frame) {
      const std::vector<uint32_t> cell = Cell(bombs, size, size, frame);
      cells.insert(cell);
      // cell[0] is the top-left pixel of the frame.
      EXPECT_EQ(cell[0], kKey) << "frame " << frame << ": corners are transparent";
      for (uint32_t c : cell) {
        if (c == kKey) continue;
        const int r = c & 255, b = (c >> 16) & 255;
        blueOf[frame / 6] += b > r + 80;
        redOf[frame / 6] += r > b + 80;
      }
    }
    EXPECT_EQ(cells.size(), 12u);
    EXPECT_GT(blueOf[0], redOf[0]) << "kind 0 is the blue one";
    EXPECT_GT(redOf[1], blueOf[1]) << "kind 1 is the red one";
  }
  const Image lives = Load("lifes.png");
  ASSERT_GT(lives.width, 0);
  // The two life cells must differ.
  EXPECT_NE(Cell(lives, 15, 15, 0), Cell(lives, 15, 15, 1));
}

TEST_F(GeneratedResources, ThePlayfieldShowsTheZonesInTheirKindsColours) {
  const Image field = Load("background.png");
  ASSERT_GT(field.width, 0);
  // Here one channel must beat the other by more than 40.
  auto blueish = [](uint32_t c) { return ((c >> 16) & 255) > (c & 255) + 40; };
  auto reddish = [](uint32_t c) { return (c & 255) > ((c >> 16) & 255) + 40; };
  EXPECT_TRUE(blueish(field.At(20, 120)));   // left zone's border
  EXPECT_TRUE(blueish(field.At(50, 80)));
  EXPECT_TRUE(reddish(field.At(300, 120)));  // right zone's border
  EXPECT_TRUE(reddish(field.At(250, 80)));
}

// Runs the generator twice, into separate folders. Each file from the first run must match the
// second run byte for byte, and the count must equal the 16 images listed above.
TEST(ResourceGenerator, DrawsTheSameBytesEveryTimeAndReportsFailures) {
  char a[] = "/tmp/blastwick-art-a-XXXXXX";
  char b[] = "/tmp/blastwick-art-b-XXXXXX";
  ASSERT_NE(mkdtemp(a), nullptr);
  ASSERT_NE(mkdtemp(b), nullptr);
  ASSERT_EQ(RunGenerator(a), 0);
  ASSERT_EQ(RunGenerator(b), 0);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(a)) {
    ++files;
    EXPECT_EQ(Bytes(entry.path()), Bytes(fs::path(b) / entry.path().filename())) << entry.path();
  }
  EXPECT_EQ(files, 16);
  fs::remove_all(a);
  fs::remove_all(b);

  // An empty name runs the generator with no argument at all.
  EXPECT_NE(RunGenerator(""), 0) << "no folder given";
  EXPECT_NE(RunGenerator("/nonexistent/folder"), 0);
}

}  // namespace
