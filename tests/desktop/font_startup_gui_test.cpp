// Start-up installs the built-in font as font 0 and shows "Loading..." in
// it in the middle of the window.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine_lifecycle.h"
#include "fonts.h"
#include "opengl_prismel.h"
#include "runtime/graphics/graphics_commands.h"
#include "x_display.h"

// The video layer's session-bus connection and the software OpenGL driver
// keep blocks of their own until the process ends; the leak checker is told
// about those libraries only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n";
}

namespace {

const char kTitle[] = "Blastwick start-up font test";

class StartupText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    char pattern[] = "/tmp/morvane-startup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp_ = std::string(pattern) + "/";
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ProjectSettings = ProjectSettingsRecord{};
  }
  void TearDown() override {
    ShutdownEngine();
    if (!tmp_.empty()) std::filesystem::remove_all(tmp_);
    unsetenv("TMPDIR");
  }
  std::string tmp_;
};

TEST_F(StartupText, StartUpInstallsTheBuiltinFontForTheLoadingText) {
  // Start-up waits while its window is inactive; other programs on the
  // display may take the focus, so it is handed back until start-up ends.
  std::atomic<bool> starting{true};
  std::thread focus([&] {
    XDisplay x;
    while (x.Open() && starting) {
      if (::Window w = x.FindWindow(kTitle, 50)) x.Focus(w);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  testing::internal::CaptureStdout();
  const bool started = InitEngine(nullptr, nullptr, "", 1, kTitle);
  testing::internal::GetCapturedStdout();
  starting = false;
  focus.join();
  ASSERT_TRUE(started);
  EXPECT_EQ(CurrentFont, 0);
  // Font 0 is the built-in font: there is no "smalfont.bmp" beside the
  // test program.
  const SpriteRecord& font0 = Renderer->SpriteRecords[kFirstFontSlot];
  EXPECT_EQ(font0.width, 128);
  EXPECT_EQ(font0.height, 64);
  EXPECT_NE(font0.texture, 0u);
  double cw = 0, ch = 0;
  GetFontCellSize(cw, ch);
  ASSERT_EQ(cw, 8);
  ASSERT_EQ(ch, 8);

  // The start-up text drawn again into the back buffer (the frame start-up
  // presented is gone from it): "Loading..." from ((640 - 80) / 2,
  // (480 - 8) / 2). The window itself is not read: other windows on the
  // display may cover it.
  const int x0 = 280, y0 = 236, w = 80, h = 8;
  glClear(GL_COLOR_BUFFER_BIT);
  ShowLoadingText();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x0, Renderer->ScreenHeight - y0 - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  std::vector<int> shown(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) shown[y * w + x] = pixels[(static_cast<size_t>(h - 1 - y) * w + x) * 4];

  ImageBuffer font;
  MakeBuiltinFontImage(font);
  const std::string text = "Loading...";
  int lit = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char code = static_cast<unsigned char>(text[x / 8]);
      const uint8_t* f = font.Pixel(8 * (code % 16) + x % 8, 8 * (code / 16) + y);
      const int expected = f[3] ? f[0] : 0;
      ASSERT_EQ(shown[y * w + x], expected) << "at " << x0 + x << "," << y0 + y;
      lit += expected == 255;
    }
  EXPECT_GT(lit, 40);
}

}  // namespace
