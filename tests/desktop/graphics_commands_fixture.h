// Helpers of the font, background, polygon, off-screen screen and graphics
// command tests: a renderer with a real window on the test display, bitmap
// files written by the test itself, and pixel read-back in screen
// coordinates (y from the top).
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gl_entry_points.h"
#include "image_test_files.h"
#include "opengl_prismel.h"
#include "runtime/graphics/graphics_commands.h"
#include "x_display.h"

// The video layer's session-bus connection and the software OpenGL driver
// keep blocks of their own until the process ends; the leak checker is told
// about those libraries only. (Each test program includes this header from
// its one source file.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n";
}

namespace text2d_test {

using sprite_test::Colour;
using sprite_test::Rgb;

inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};

// A 24-bit bitmap file (40-byte header, rows bottom-up) of pixel(x, y), y
// from the top.
inline void WriteBitmap(const std::string& path, int w, int h, const std::function<Rgb(int, int)>& pixel) {
  sprite_test::WriteFile(path, sprite_test::Bitmap24(w, h, pixel));
}

// The back buffer's pixels of the screen rectangle, row by row from the top.
class ScreenGrab {
 public:
  ScreenGrab(int x, int y, int w, int h) : x_(x), y_(y), w_(w), h_(h), p_(static_cast<size_t>(w) * h * 4) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, Renderer->ScreenHeight - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p_.data());
  }
  Rgb At(int x, int y) const {
    const uint8_t* q = &p_[(static_cast<size_t>(h_ - 1 - (y - y_)) * w_ + (x - x_)) * 4];
    return {q[0], q[1], q[2]};
  }
  bool operator==(const ScreenGrab& o) const { return w_ == o.w_ && h_ == o.h_ && p_ == o.p_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int w() const { return w_; }
  int h() const { return h_; }

 private:
  int x_, y_, w_, h_;
  std::vector<uint8_t> p_;
};

inline Rgb PixelAt(int x, int y) { return ScreenGrab(x, y, 1, 1).At(x, y); }

inline void ClearTo(const Rgb& c) {
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 1);
}

// A renderer with a 640 x 480 window, drawing alpha 1, a cleared black back
// buffer and a temporary folder of its own (also the error log's).
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    char pattern[] = "/tmp/morvane-text2d-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp_ = std::string(pattern) + "/";
    setenv("TMPDIR", tmp_.c_str(), 1);
    CurrentFont = 0;
    Renderer = new OpenGLPrismel;
    ASSERT_TRUE(Renderer->CreateScreen(nullptr, 640, 480, 0, 60, 0));
    Renderer->Alpha = 1.0f;
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    delete Renderer;
    Renderer = nullptr;
    CurrentFont = 0;
    if (!tmp_.empty()) std::filesystem::remove_all(tmp_);
    unsetenv("TMPDIR");
  }
  std::string Path(const std::string& name) const { return tmp_ + name; }
  std::string ErrorLog() const {
    return test_support::ReadBytes(tmp_ + "ErrorLog.txt");
  }

  std::string tmp_;
};

}  // namespace text2d_test
