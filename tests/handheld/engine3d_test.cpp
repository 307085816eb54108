// The 3D renderer in the handheld program's life on the simulated console:
// start-up creates it on the 2D renderer, a scene drawn through the 3D
// commands is what the next frame shows, and the frame end closes the
// shadow pass and turns mipmapped textures off.
#include <gtest/gtest.h>

#include "device/sim/gp2x_sim.h"
#include "engine_lifecycle.h"
#include "frame_loop.h"
#include "graphics3d/commands/commands3d.h"
#include "opengl_prismel.h"
#include "prismel3d.h"
#include "tests/graphics3d/cube_object3d.h"
#include "video_device.h"

namespace sim = gp2x::sim;

// The game's routine, which these tests never run.
double RunMainProgram() { return 0; }

namespace {

class HandheldProgram3D : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim::Settings settings;
    settings.headless = true;
    settings.virtualClock = true;
    ASSERT_TRUE(sim::Configure(settings));
    ProjectSettings = ProjectSettingsRecord{};
    ::testing::internal::CaptureStdout();
    const bool ok = InitEngine(nullptr, nullptr, "", 0, "Blastwick");
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
  }
  static void TearDownTestSuite() { ShutdownEngine(); }
};

TEST_F(HandheldProgram3D, StartUpCreatesTheRendererOnTheTwoDimensionalOne) {
  ASSERT_NE(Renderer3D, nullptr);
  EXPECT_EQ(Renderer3D->renderer, Renderer);
  EXPECT_EQ(Command3DState.textureA, -1);
}

TEST_F(HandheldProgram3D, TheNextFrameShowsTheSceneAndTheFrameEndResetsThe3DState) {
  const double colours[6] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFF00FF};
  cube3d::BuildCube(1, 1, colours);
  Begin3DScene(1, 100, 60);
  SetCamera(0, 0, 5, 0, 0, 0);
  DrawObject(1, 0);
  SetTextureMipmapping(1);
  Renderer3D->SetShadowPass(true);
  const uint32_t shows = sim::ShowCount();
  ShowFrame();
  ASSERT_EQ(sim::ShowCount(), shows + 1);
  const std::vector<uint16_t> shown = sim::ShownPixels();
  const int w = VideoDevice::kWidth, h = VideoDevice::kHeight;
  EXPECT_EQ(shown[static_cast<size_t>(h / 2) * w + w / 2], 0xF800);  // the red front face
  EXPECT_EQ(shown[static_cast<size_t>(h / 2) * w + 5], 0);
  EXPECT_EQ(Command3DState.useMipmaps, 0);
  EXPECT_EQ(Renderer3D->shadowPass, 0);
  // The new back buffer's depth is cleared.
  EXPECT_EQ(VideoDevice::Video.DepthBuffer[static_cast<size_t>(h / 2) * w + w / 2], 0xFFFF);
}

}  // namespace
