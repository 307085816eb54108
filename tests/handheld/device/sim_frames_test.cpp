// Headless frame capture: the chosen shows are written as PNG and as raw
// RGB565, and the PNG decodes back to the exact frame; a capture list that
// cannot be read writes none.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "png_glue.h"
#include "sim_fixture.h"
#include "temp_folder.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

void Show(uint32_t physical) {
  gp2x::WriteRegister(0x2912, static_cast<uint16_t>(physical));
  gp2x::WriteRegister(0x2914, static_cast<uint16_t>(physical >> 16));
}

// Every 16-bit value appears somewhere in a frame this varied.
void FillPattern(uint16_t* pixels) {
  for (uint32_t i = 0; i < 320 * 240; i++) pixels[i] = static_cast<uint16_t>((i * 40503u) ^ (i >> 3));
}

std::vector<uint16_t> DecodePng(const std::string& path) {
  int width = 0, height = 0, rowBytes = 0, channels = 0;
  if (!LoadPngFile(path.c_str(), &width, &height, &rowBytes, &channels)) return {};
  std::vector<uint8_t> buffer(static_cast<size_t>(rowBytes) * height);
  std::vector<uint8_t*> rows(height);
  const int ok = ReadPngRows(buffer.data(), rows.data());
  EndPngRead();
  if (!ok || width != 320 || height != 240 || channels < 3) return {};
  std::vector<uint16_t> pixels;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint8_t* p = rows[y] + x * channels;
      pixels.push_back(static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3));
    }
  return pixels;
}

TEST(SimFrames, ChosenShowsAreWrittenAndReadBackExactly) {
  test_support::TempFolder folder;
  gp2x::sim::Settings settings;
  settings.framesDir = folder.Path();
  settings.capture = "0,2-3";
  SimDevice::Start(settings);

  FillPattern(SimDevice::At(gp2x::kFramebuffer1));
  for (int i = 0; i < 5; i++) Show(i % 2 ? gp2x::kFramebuffer1 : gp2x::kFramebuffer0);
  EXPECT_EQ(gp2x::sim::ShowCount(), 5u);

  for (const char* name : {"frame-000000", "frame-000002", "frame-000003"}) {
    EXPECT_TRUE(Exists(folder / (std::string(name) + ".png"))) << name;
    EXPECT_TRUE(Exists(folder / (std::string(name) + ".rgb565"))) << name;
  }
  for (const char* name : {"frame-000001", "frame-000004"}) EXPECT_FALSE(Exists(folder / (std::string(name) + ".png")));

  // Show 3 is the second framebuffer: the PNG and the raw bytes hold it.
  const uint16_t* expected = SimDevice::At(gp2x::kFramebuffer1);
  const std::vector<uint16_t> decoded = DecodePng(folder / "frame-000003.png");
  ASSERT_EQ(decoded.size(), 320u * 240u);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), expected));
  const std::string raw = test_support::ReadBytes(folder / "frame-000003.rgb565");
  ASSERT_EQ(raw.size(), 320u * 240u * 2u);
  for (size_t i = 0; i < 320 * 240; i++)
    ASSERT_EQ(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8, expected[i]) << i;
  // Show 2 is the first framebuffer, still black.
  const std::vector<uint16_t> black = DecodePng(folder / "frame-000002.png");
  ASSERT_EQ(black.size(), 320u * 240u);
  EXPECT_EQ(std::count(black.begin(), black.end(), 0), 320 * 240);
}

// The names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Without a list every show is written. A list that cannot be read is said
// in one line and writes no frame at all: the user asked for some frames,
// not for every one. Without a frames folder the list means nothing, and
// nothing is said of it.
TEST(SimFrames, TheCaptureListChoosesTheShowsAndABadListWritesNone) {
  struct Case {
    const char* capture;
    bool framesFolder;
    std::vector<int> written;
  } cases[] = {
      {"", true, {0, 1, 2, 3}},
      {"1", true, {1}},
      {"0,2-3", true, {0, 2, 3}},
      {"3-1", true, {}},
      {"10-5", true, {}},
      {"abc", true, {}},
      {"two", true, {}},
      {"-5", true, {}},
      {"1,", true, {}},
      {"2 ", true, {}},
      {"99999999999", true, {}},
      {"1--2", true, {}},
      {"abc", false, {}},
      {"10-5", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.capture + "\"" + (c.framesFolder ? "" : " without a frames folder"));
    test_support::TempFolder folder;
    gp2x::sim::Settings settings;
    if (c.framesFolder) settings.framesDir = folder.Path();
    settings.capture = c.capture;
    settings.headless = settings.virtualClock = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gp2x::sim::Configure(settings));
    ASSERT_TRUE(gp2x::OpenMemoryDevice() && gp2x::MapRegisters());
    for (int i = 0; i < 4; i++) Show(i % 2 ? gp2x::kFramebuffer1 : gp2x::kFramebuffer0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gp2x::sim::ShowCount(), 4u);

    const bool readable = c.capture == std::string() || !c.written.empty();
    const std::string said = readable || !c.framesFolder
                                 ? ""
                                 : "gp2x-sim: GP2X_SIM_CAPTURE=" + std::string(c.capture) +
                                       ": not a list of show numbers (such as 0,5,10-20); no frames are written\n";
    EXPECT_EQ(err, said);
    std::vector<std::string> expected;
    for (int show : c.written) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06d", show);
      expected.push_back(std::string(name) + ".png");
      expected.push_back(std::string(name) + ".rgb565");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(folder.Path()), expected);
  }
}

// A frames folder that cannot take the frames is said once, on standard
// error, and the shows after it write nothing more.
TEST(SimFrames, AFolderThatCannotTakeTheFramesIsSaidOnceAndCaptureStops) {
  test_support::TempFolder folder;
  test_support::WriteBytes(folder / "file", "not a folder");
  // The first frame's name taken by a folder: the folder exists, but the
  // frame cannot be written (root may write anywhere, so no permissions).
  std::filesystem::create_directories(folder / "taken/frame-000000.png");
  struct Case {
    std::string framesDir;
    const char* said;
  } cases[] = {
      {folder / "file/frames", "gp2x-sim: GP2X_SIM_FRAMES="},
      {folder / "taken", "gp2x-sim: cannot write the frame "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.framesDir);
    gp2x::sim::Settings settings;
    settings.framesDir = c.framesDir;
    settings.headless = settings.virtualClock = true;
    testing::internal::CaptureStderr();
    gp2x::sim::Configure(settings);
    ASSERT_TRUE(gp2x::OpenMemoryDevice() && gp2x::MapRegisters());
    for (int i = 0; i < 4; i++) Show(i % 2 ? gp2x::kFramebuffer1 : gp2x::kFramebuffer0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(gp2x::sim::ShowCount(), 4u);
    for (const char* name : {"frame-000001.png", "frame-000002.png", "frame-000000.rgb565", "frame-000001.rgb565"})
      EXPECT_FALSE(Exists(c.framesDir + "/" + name)) << name;
  }
  // A fresh start with a usable folder captures again.
  gp2x::sim::Settings settings;
  settings.framesDir = folder.Path();
  settings.headless = settings.virtualClock = true;
  gp2x::sim::Configure(settings);
  ASSERT_TRUE(gp2x::OpenMemoryDevice() && gp2x::MapRegisters());
  Show(gp2x::kFramebuffer0);
  EXPECT_TRUE(Exists(folder / "frame-000000.png"));
}

}  // namespace
