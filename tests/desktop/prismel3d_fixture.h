// Helpers of the 3D renderer tests: a 2D renderer with a 640 x 480 window on
// the test display and the 3D renderer on top of it, a cube and quads built
// through the builder, and pixel read-back (y from the top) with a
// per-channel tolerance.
#pragma once

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine_lifecycle.h"
#include "graphics3d/commands/commands3d.h"
#include "graphics_commands_fixture.h"
#include "prismel3d.h"
#include "service_hooks.h"
#include "tests/graphics3d/cube_object3d.h"

namespace scene3d_test {

using namespace text2d_test;

inline bool Within(const Rgb& a, const Rgb& b, int tolerance) { return Near(a, b, tolerance); }

// The colour as the commands take it, 0xBBGGRR.
inline double C(const Rgb& c) { return c.r | (c.g << 8) | (c.b << 16); }

// Builds a cube of half size h around the origin (cube_object3d.h) in the
// colour of its side: +z front, -z back, +x, -x, +y, -y.
inline void BuildCube(int slot, float h, const Rgb colours[6]) {
  double c[6];
  for (int f = 0; f < 6; ++f) c[f] = C(colours[f]);
  cube3d::BuildCube(slot, h, c);
}

// A quad in the z = 0 plane from (-h, -h) to (h, h), facing +z (clockwise
// seen from there), texture coordinates 0..1 with v from the top.
inline void BuildQuad(int slot, float h, const Rgb& colour = kWhite) {
  Renderer3D->BeginObject(slot, 0);
  cube3d::AddQuad(h, C(colour));
  EndObject();
}

class Scene3DTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    savedEntryPoints_ = GLEntryPoints;
    ProjectSettings.debugMode = 0;
    CreateRenderer3D();
    ShadingRamp.Clear();
    ShaderWarningPending = 1;
  }
  void TearDown() override {
    // Every GL call the test made through the renderers was a valid one.
    if (Renderer && Renderer->GLContext) {
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    GLEntryPoints = savedEntryPoints_;
    if (Renderer3D) {
      delete Renderer3D;
      Renderer3D = nullptr;
    }
    BuildSlot = -1;
    ProjectSettings.debugMode = 0;
    RendererTest::TearDown();
  }
  // A perspective scene of 60 degrees looking from (0, 0, 5) at the origin.
  void Scene(double fov = 60) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Begin3DScene(1, 100, fov);
    SetCamera(0, 0, 5, 0, 0, 0);
  }
  // The screen column where x = 1 at distance d in front of the camera
  // lands in the 60-degree scene.
  static double EdgeColumn(double x, double distance) {
    const double h = std::tan(30.0 * 3.14159265358979 / 180.0);
    return 320 + (x / distance) / (640.0 / 480.0 * h) * 320;
  }

  GLEntryPointTable savedEntryPoints_;
};

}  // namespace scene3d_test
