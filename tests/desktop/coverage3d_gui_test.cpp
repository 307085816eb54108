// The 3D scene that both programs draw (tests/graphics3d/coverage_scene3d.h)
// on the desktop: its coverage in a 320 x 240 viewport is the reference mask
// the handheld's rasterizer is compared with. MORVANE_UPDATE_GOLDEN=1 writes
// the mask anew from this program.
#include "golden_update.h"
#include "prismel3d_fixture.h"
#include "tests/graphics3d/coverage_scene3d.h"

namespace {

using namespace scene3d_test;

TEST_F(Scene3DTest, SceneCoversTheReferenceMask) {
  ASSERT_TRUE(coverage3d::WriteHoleSprite(Path("hole.png")));
  ASSERT_TRUE(coverage3d::BuildScene(Path("hole.png")));
  Renderer->SetViewport(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  Renderer->SetViewport(0, 0, coverage3d::kWidth, coverage3d::kHeight);
  coverage3d::DrawScene();

  const ScreenGrab grab(0, 0, coverage3d::kWidth, coverage3d::kHeight);
  coverage3d::Mask mask(static_cast<size_t>(coverage3d::kWidth) * coverage3d::kHeight);
  for (int y = 0; y < coverage3d::kHeight; ++y)
    for (int x = 0; x < coverage3d::kWidth; ++x) {
      const Rgb c = grab.At(x, y);
      mask[static_cast<size_t>(y) * coverage3d::kWidth + x] = c.r + c.g + c.b > 48 ? 1 : 0;
    }
  // Nothing lands outside the viewport.
  const ScreenGrab right(coverage3d::kWidth, 0, 640 - coverage3d::kWidth, 480);
  for (int y = 0; y < 480; y += 7)
    for (int x = coverage3d::kWidth; x < 640; x += 7) ASSERT_EQ(right.At(x, y), kBlack);

  // The picture is the scene: the hole in the textured quad stays open.
  const int covered = coverage3d::CountCovered(mask);
  EXPECT_GT(covered, 8000);
  EXPECT_LT(covered, 40000);

  const std::string golden = coverage3d::GoldenMaskPath();
  if (test_support::UpdatingGoldens()) {
    ASSERT_TRUE(coverage3d::SaveMask(golden, mask));
    GTEST_SKIP() << test_support::GoldenWritten(golden);
  }
  const coverage3d::Mask reference = coverage3d::LoadMask(golden);
  ASSERT_FALSE(reference.empty()) << golden;
  // OpenGL drivers may differ on edge pixels only.
  EXPECT_LE(coverage3d::CountDifferent(mask, reference), covered / 200);
}

}  // namespace
