// The 3D scene that both programs draw (tests/graphics3d/coverage_scene3d.h)
// through the handheld's rasterizer, compared by coverage with the mask the
// desktop's OpenGL renderer gives (tests/desktop/coverage3d_gui_test.cpp
// asserts that mask and writes it): the same pixels are covered, but for a
// thin seam along the edges where the two rasterizers round differently.
#include <gtest/gtest.h>

#include "scene3d_fixture.h"
#include "tests/graphics3d/coverage_scene3d.h"

namespace {

using namespace scene3d_test;

coverage3d::Mask MaskOf(const std::vector<uint16_t>& pixels) {
  coverage3d::Mask mask(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int32_t c = Rgb565ToColour(pixels[i]);
    mask[i] = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) > 48 ? 1 : 0;
  }
  return mask;
}

// Covered pixels of a that have no covered pixel of b within r pixels.
int FarFrom(const coverage3d::Mask& a, const coverage3d::Mask& b, int r) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!a[static_cast<size_t>(y) * kW + x]) continue;
      bool near = false;
      for (int dy = -r; dy <= r && !near; ++dy)
        for (int dx = -r; dx <= r && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          near = u >= 0 && u < kW && v >= 0 && v < kH && b[static_cast<size_t>(v) * kW + u];
        }
      n += !near;
    }
  return n;
}

TEST_F(Scene3DTest, SceneCoversWhatTheDesktopCovers) {
  ASSERT_EQ(coverage3d::kWidth, kW);
  ASSERT_EQ(coverage3d::kHeight, kH);
  const std::string sprite = folder / "hole.png";
  ASSERT_TRUE(coverage3d::WriteHoleSprite(sprite));
  ASSERT_TRUE(coverage3d::BuildScene(sprite));
  NewFrame();
  renderer->SetViewport(0, 0, 0, 0);
  coverage3d::DrawScene();

  const coverage3d::Mask mask = MaskOf(BackPixels());
  const coverage3d::Mask reference = coverage3d::LoadMask(coverage3d::GoldenMaskPath());
  ASSERT_FALSE(reference.empty()) << coverage3d::GoldenMaskPath();
  const int covered = coverage3d::CountCovered(reference);
  const int different = coverage3d::CountDifferent(mask, reference);
  // The rasterizers round edges differently (the handheld's also covers
  // the pixels its right and bottom edges touch), and the desktop filters
  // the sprite linearly, so its alpha test closes the hole by a texel or
  // so, where the handheld's colour key cuts it exactly: what differs is a
  // seam along the edges and around the hole.
  EXPECT_LE(different, covered / 12) << "covered " << covered;
  EXPECT_EQ(FarFrom(mask, reference, 3), 0);
  EXPECT_EQ(FarFrom(reference, mask, 3), 0);
}

}  // namespace
