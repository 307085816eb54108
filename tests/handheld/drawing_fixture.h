// The handheld renderer on the simulated device, for the drawing tests: a
// headless device with a virtual clock, opened once per test program, a
// fresh renderer per test, sprite files made by the test, and golden frames
// compared exactly in RGB565.
//
// Golden frames live in tests/handheld/golden/ as PNG files whose 8-bit
// channels repeat each RGB565 field into their low bits, so the fields read
// back exactly. MORVANE_UPDATE_GOLDEN=1 in the environment writes them anew
// instead of comparing (golden_update.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/sim/gp2x_sim.h"
#include "golden_update.h"
#include "handheld_prismel.h"
#include "runtime/png_glue.h"
#include "temp_folder.h"
#include "video_device.h"

namespace drawing_test {

constexpr int32_t kW = 320, kH = 240;

// 0xBBGGRR colour with alpha, as the tests paint sprite files.
struct Rgba {
  uint8_t r, g, b, a;
};

class DrawingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool configured = false;
    if (configured) return;
    configured = true;
    gp2x::sim::Settings s;
    s.headless = true;
    s.virtualClock = true;
    gp2x::sim::Configure(s);
  }

  void SetUp() override {
    renderer = std::make_unique<OpenGLPrismel>();
    Renderer = renderer.get();
    ASSERT_TRUE(renderer->CreateScreen(nullptr, kW, kH, 16, 60, 0));
    ClearBack(0);
  }
  void TearDown() override {
    VideoDevice::Video.SetBlendMode(0);
    Renderer = nullptr;
    renderer.reset();
  }

  // Every back-buffer pixel set to the RGB565 value.
  static void ClearBack(uint16_t value) {
    uint16_t* p = VideoDevice::Video.BackBuffer;
    std::fill(p, p + kW * kH, value);
  }
  static uint16_t Back(int32_t x, int32_t y) { return VideoDevice::Video.BackBuffer[y * kW + x]; }
  static std::vector<uint16_t> BackPixels() {
    const uint16_t* p = VideoDevice::Video.BackBuffer;
    return std::vector<uint16_t>(p, p + kW * kH);
  }

  // Writes a w x h PNG painted by the function and answers its path.
  std::string SpriteFile(const std::string& name, int32_t w, int32_t h, const std::function<Rgba(int, int)>& paint) {
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgba c = paint(x, y);
        uint8_t* o = &bgra[(static_cast<size_t>(y) * w + x) * 4];
        o[0] = c.b;
        o[1] = c.g;
        o[2] = c.r;
        o[3] = c.a;
      }
    const std::string path = folder / name;
    EXPECT_EQ(SavePngFile(path.c_str(), bgra.data(), w, h), 1);
    return path;
  }
  // Loads such a file into the slot with the default transparent colour.
  void LoadSprite(int32_t slot, const std::string& name, int32_t w, int32_t h,
                  const std::function<Rgba(int, int)>& paint) {
    ASSERT_TRUE(renderer->LoadSprite(slot, SpriteFile(name, w, h, paint).c_str(), renderer->TransparentColour, false));
  }

  static std::string GoldenPath(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "golden" / (name + ".png")).string();
  }

  // Compares the back buffer with the golden frame, pixel for pixel.
  static void ExpectGolden(const std::string& name) {
    const std::vector<uint16_t> frame = BackPixels();
    const std::string path = GoldenPath(name);
    if (test_support::UpdatingGoldens()) {
      ASSERT_TRUE(gp2x::sim::WriteFramePng(path, frame.data()));
      GTEST_SKIP() << test_support::GoldenWritten(path);
    }
    int w = 0, h = 0, rowBytes = 0, channels = 0;
    ASSERT_EQ(LoadPngFile(path.c_str(), &w, &h, &rowBytes, &channels), 1) << path;
    std::vector<uint8_t> data(static_cast<size_t>(rowBytes) * h);
    std::vector<uint8_t*> rows(static_cast<size_t>(h));
    const int ok = ReadPngRows(data.data(), rows.data());
    EndPngRead();
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    ASSERT_GE(channels, 3);
    int wrong = 0;
    char first[64] = "";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &data[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * channels];
        const uint16_t want = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        const uint16_t got = frame[static_cast<size_t>(y) * kW + x];
        if (want != got && wrong++ == 0)
          std::snprintf(first, sizeof first, "(%d, %d): %u instead of %u", x, y, unsigned{got}, unsigned{want});
      }
    EXPECT_EQ(wrong, 0) << name << ": first difference at " << first;
  }

  test_support::TempFolder<> folder;
  std::unique_ptr<OpenGLPrismel> renderer;
};

}  // namespace drawing_test
