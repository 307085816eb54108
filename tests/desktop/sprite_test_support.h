// Helpers of the sprite tests: a renderer with a real window on the test
// display, and pixel read-back in screen coordinates.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "image_test_files.h"
#include "opengl_prismel.h"
#include "x_display.h"

// The video layer's session-bus connection and the software OpenGL driver
// keep blocks of their own until the process ends; the leak checker is told
// about those two libraries only. (Each sprite test program includes this
// header from its one source file.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n";
}

namespace sprite_test {

// The screen pixel (x, y), y from the top, of the frame being built.
inline Rgb PixelAt(int x, int y) {
  unsigned char p[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, Renderer->ScreenHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// A renderer with its window on the test display, 320 x 240, cleared to
// black, smoothing off so that texels land on pixels unfiltered.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    setenv("TMPDIR", (tmp_.Path() + "/").c_str(), 1);
    Renderer = new OpenGLPrismel;
    ASSERT_TRUE(Renderer->CreateScreen(nullptr, 320, 240, 0, 60, 0));
    Renderer->Alpha = 1.0f;
    Clear();
  }
  void TearDown() override {
    delete Renderer;
    Renderer = nullptr;
    unsetenv("TMPDIR");
  }
  void Clear(const Rgb& c = {0, 0, 0}) {
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    Renderer->SetSmoothing(false);
  }
  // Writes the bitmap into the temporary folder and loads it into the slot.
  bool Load(int32_t slot, int w, int h, const std::function<Rgb(int, int)>& pixel, const std::string& name = "s.bmp") {
    WriteFile(tmp_ / name, Bitmap24(w, h, pixel));
    return Renderer->LoadSprite(slot, (tmp_ / name).c_str(), Renderer->TransparentColour, false);
  }

  TempFolder tmp_;
};

}  // namespace sprite_test
