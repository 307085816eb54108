// The 3D renderer in the engine's life: start-up creates it, the frame end
// closes an open shadow pass (darkening its pixels), leaves no shader
// program and no mipmap choice behind, and a shutdown and new start-up in
// the same process keep the same 3D renderer, which then draws in the new
// context.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine_lifecycle.h"
#include "frame_loop.h"
#include "gl_entry_points.h"
#include "graphics3d/commands/commands3d.h"
#include "opengl_prismel.h"
#include "prismel3d.h"
#include "service_hooks.h"
#include "sprite_test_support.h"

double RunMainProgram() { return 0; }

namespace {

using sprite_test::PixelAt;

class Engine3D : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    char pattern[] = "/tmp/morvane-engine3d-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp_ = std::string(pattern) + "/";
    setenv("TMPDIR", tmp_.c_str(), 1);
    ProjectSettings = ProjectSettingsRecord{};
  }
  void TearDown() override {
    ShutdownEngine();
    std::filesystem::remove_all(tmp_);
    unsetenv("TMPDIR");
  }
  void Start() {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(InitEngine(nullptr, nullptr, "", 1, "Engine 3D"));
    testing::internal::GetCapturedStdout();
  }
  // A white quad of the whole view, clockwise towards the camera.
  static void Quad(int slot) {
    Renderer3D->BeginObject(slot, 0);
    const float p[4][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    for (int k : {0, 2, 1, 0, 3, 2}) AddObjectVertex(p[k][0], p[k][1], 0, 0, 0, 0xFFFFFF);
    EndObject();
  }
  std::string tmp_;
};

TEST_F(Engine3D, TheFrameEndClosesTheShadowPassAndResetsThe3DState) {
  Start();
  ASSERT_NE(Renderer3D, nullptr);
  EXPECT_EQ(Renderer3D->renderer, Renderer);
  Quad(1);
  // A small quad in front casts its volume onto the big one.
  Renderer3D->BeginObject(2, 0);
  const float p[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int k : {0, 2, 1, 0, 3, 2}) AddObjectVertex(p[k][0], p[k][1], 1, 0, 0, 0xFFFFFF);
  EndObject();

  Begin3DScene(1, 100, 60);
  SetCamera(0, 0, 5, 0, 0, 0);
  DrawObject(1, 0);
  SetTextureMipmapping(1);
  SetLight(-3, 0, 0, 0, 4, 0, 0, 0, 1);
  DrawObject(2, 0);
  ASSERT_EQ(Renderer3D->shadowPass, 1);
  // The frame's step ends the pass: the volume's pixels are darkened.
  EndShadowPass();
  EXPECT_EQ(Renderer3D->shadowPass, 0);
  EXPECT_NEAR(PixelAt(Renderer->ScreenWidth / 2, Renderer->ScreenHeight / 2).r, 128, 3);
  EXPECT_EQ(PixelAt(Renderer->ScreenWidth / 2 - 150, 100).r, 255);
  // ShowFrame does it too, and starts the next frame without pass, shader
  // or mipmaps.
  SetLight(-3, 0, 0, 0, 4, 0, 0, 0, 1);
  DrawObject(2, 0);
  ShowFrame();
  EXPECT_EQ(Renderer3D->shadowPass, 0);
  EXPECT_EQ(Command3DState.useMipmaps, 0);
  if (GLEntryPoints.glUseProgramObjectARB) {
    EXPECT_EQ(Renderer3D->currentShader, -1);
  }
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(Engine3D, ARestartedEngineKeepsTheSame3DRendererAndDrawsAgain) {
  Start();
  Prismel3D* first = Renderer3D;
  Quad(1);
  Begin3DScene(1, 100, 60);
  SetCamera(0, 0, 5, 0, 0, 0);
  DrawObject(1, 0);
  EXPECT_EQ(PixelAt(Renderer->ScreenWidth / 2, Renderer->ScreenHeight / 2).r, 255);

  ShutdownEngine();
  EXPECT_EQ(Renderer3D, first);
  EXPECT_EQ(Renderer3D->renderer, nullptr);
  Start();
  EXPECT_EQ(Renderer3D, first);
  EXPECT_EQ(Renderer3D->renderer, Renderer);
  EXPECT_EQ(Renderer3D->Slot(1)->meshes[0].staticBuffer, 0u);  // the old context's name is forgotten
  Begin3DScene(1, 100, 60);
  SetCamera(0, 0, 5, 0, 0, 0);
  DrawObject(1, 0);
  EXPECT_EQ(PixelAt(Renderer->ScreenWidth / 2, Renderer->ScreenHeight / 2).r, 255);
}

}  // namespace
