// Helpers of the handheld 3D tests: the drawing fixture's renderer on the
// simulated device with the 3D renderer on top, a cube built through the 3D
// commands, the 60-degree scene the desktop's 3D tests use, and colour
// classes for the back buffer's RGB565 pixels.
#pragma once

#include <algorithm>
#include <cmath>

#include "drawing_fixture.h"
#include "graphics3d/commands/commands3d.h"
#include "pixel_operations.h"
#include "prismel3d.h"
#include "service_hooks.h"
#include "softraster/pipeline/render_context.h"
#include "tests/graphics3d/cube_object3d.h"

namespace scene3d_test {

using drawing_test::kH;
using drawing_test::kW;

enum class Hue { kBlack, kRed, kGreen, kBlue, kYellow, kCyan, kMagenta, kOther };

// The colour class of an RGB565 pixel: each field either near 0 or near
// full, else kOther.
inline Hue HueOf(uint16_t p) {
  const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  auto level = [](int v, int full) { return v <= full / 8 ? 0 : (v >= full - full / 8 ? 1 : -1); };
  const int lr = level(r, 31), lg = level(g, 63), lb = level(b, 31);
  if (lr < 0 || lg < 0 || lb < 0) return Hue::kOther;
  static constexpr Hue kTable[2][2][2] = {{{Hue::kBlack, Hue::kBlue}, {Hue::kGreen, Hue::kCyan}},
                                          {{Hue::kRed, Hue::kMagenta}, {Hue::kYellow, Hue::kOther}}};
  return kTable[lr][lg][lb];
}

// 0xBBGGRR for the commands.
constexpr double kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF, kCyan = 0xFFFF00,
                 kMagenta = 0xFF00FF;
constexpr double kCubeColours[6] = {kRed, kBlue, kGreen, kYellow, kCyan, kMagenta};

inline void BuildCube(int slot, float h, const double colours[6] = kCubeColours) {
  cube3d::BuildCube(slot, h, colours);
}

class Scene3DTest : public drawing_test::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    if (HasFatalFailure()) return;
    CreateRenderer3D();
  }
  void TearDown() override {
    delete Renderer3D;
    Renderer3D = nullptr;
    BuildSlot = -1;
    DrawingTest::TearDown();
  }
  // A new frame as the frame presentation leaves it: black, and its depth
  // buffer cleared (a scene does not clear it on the handheld).
  static void NewFrame() {
    ClearBack(0);
    VideoDevice& video = VideoDevice::Video;
    std::fill(video.DepthBuffer, video.DepthBuffer + kW * kH, static_cast<uint16_t>(0xFFFF));
  }
  // A new frame and a perspective scene of 60 degrees looking from
  // (0, 0, 5) at the origin.
  void Scene(double fov = 60) {
    NewFrame();
    renderer->SetViewport(0, 0, 0, 0);
    Begin3DScene(1, 100, fov);
    SetCamera(0, 0, 5, 0, 0, 0);
  }
  static Hue At(int x, int y) { return HueOf(Back(x, y)); }
  // The screen column where x lands at distance d in front of the camera
  // in the 60-degree scene.
  static double EdgeColumn(double x, double distance) {
    const double h = std::tan(30.0 * 3.14159265358979 / 180.0);
    return kW / 2.0 + (x / distance) / (double(kW) / kH * h) * (kW / 2.0);
  }
  static int Covered() {
    int n = 0;
    for (uint16_t p : BackPixels()) n += p != 0;
    return n;
  }
};

}  // namespace scene3d_test
