// The example scene, end to end through the 3D commands: a textured cube
// saved with two keyframes and loaded back, drawn halfway between them, lit
// by a directional light, cel-shaded with its outline, casting a stencil
// shadow on a textured floor. The frame is compared with the golden picture
// tests/desktop/golden/3d-scene.png within a small per-channel tolerance
// (drivers round differently at edges). With MORVANE_UPDATE_GOLDEN=1 in the
// environment the test writes the picture instead (also for docs/).
#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "golden_update.h"
#include "image_decoding.h"
#include "prismel3d_fixture.h"
#include "runtime/png_glue.h"

namespace {

using namespace scene3d_test;

const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path() / "golden" / "3d-scene.png";

class ExampleScene : public Scene3DTest {
 protected:
  void Build() {
    // Textures: a checker for the cube, soft stripes for the floor.
    WriteBitmap(Path("checker.bmp"), 32, 32, [](int x, int y) {
      return ((x / 8) + (y / 8)) % 2 ? Rgb{240, 200, 60} : Rgb{200, 60, 40};
    });
    WriteBitmap(Path("floor.bmp"), 64, 64,
                [](int x, int) { return (x / 16) % 2 ? Rgb{150, 190, 220} : Rgb{120, 160, 200}; });
    LOADSPRITE(EngineString(Path("checker.bmp").c_str()), 1);
    LOADSPRITE(EngineString(Path("floor.bmp").c_str()), 2);

    // The floor: a strip of two triangles at y = -1, clockwise from above.
    BeginObject(1);
    AddObjectVertex(-6, -1, -6, 0, 0, 0xFFFFFF);
    AddObjectVertex(6, -1, -6, 3, 0, 0xFFFFFF);
    AddObjectVertex(-6, -1, 6, 0, 3, 0xFFFFFF);
    AddObjectVertex(6, -1, 6, 3, 3, 0xFFFFFF);
    EndObject();

    // The cube, given a second keyframe lifted by one unit, saved and
    // loaded back through the object file.
    const Rgb white[6] = {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite};
    SetNormalMode(1);
    BuildCube(2, 0.75f, white);
    MeshObjectX& mesh = Renderer3D->Slot(2)->meshes[0];
    mesh.keyframes.Resize(2);
    mesh.keyframes[1].Assign(mesh.keyframes[0]);
    mesh.keyframes[1].offset[1] -= 1 / mesh.keyframes[1].scale[1];
    EXPECT_EQ(SaveObject(EngineString(Path("cube.ddd").c_str()), 2), 1);
    EngineString name(Path("cube.ddd").c_str());
    ASSERT_EQ(LoadObject(name, 3), 1);
    ASSERT_EQ(Renderer3D->Slot(3)->meshes[0].KeyframeCount(), 2);
  }

  void Draw() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Begin3DScene(1, 100, 50);
    SetCamera(3.5, 3, 6, 0, -0.3, 0);
    SetLight(0, 0xFFFFFF, 0, 0, 0, -0.4, -1, -0.3, 180);
    SetFog(0x402010, 0, 8, 20);

    SetCullMode(1);
    SetObjectTextures(2, -1);
    DrawObject(1, 0);

    // The cube halfway up, turned, cel-shaded with its outline.
    SetModelPosition(0, 0, 0);
    RotateModel(60, 0, 1, 0);
    SetLight(-2, 0, 4, 8, 5, 0, 0, 0, 1);
    SetObjectTextures(1, -1);
    DrawObjectFrames(3, 0, 1, 0.5, 0);

    // Its shadow from a light above and to the side.
    SetLight(-3, 0, 2.5, 5, 1.5, 0, 0, 0, 1);
    DrawObjectFrames(3, 0, 1, 0.5, 0);
    SetLight(-3, 0, 2.5, 5, 1.5, 0, 0, 0, 0);
    Leave3DMode();
  }

  // The frame as (blue, green, red, alpha) rows from the top.
  static std::vector<uint8_t> Frame() {
    std::vector<uint8_t> rgba(640 * 480 * 4), bgra(640 * 480 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint8_t* s = &rgba[(static_cast<size_t>(479 - y) * 640 + x) * 4];
        uint8_t* d = &bgra[(static_cast<size_t>(y) * 640 + x) * 4];
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
      }
    return bgra;
  }
};

TEST_F(ExampleScene, MatchesItsGoldenPicture) {
  Build();
  while (glGetError() != GL_NO_ERROR) {
  }
  Draw();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // every call of the scene was valid
  const std::vector<uint8_t> frame = Frame();
  if (test_support::UpdatingGoldens()) {
    std::filesystem::create_directories(kGolden.parent_path());
    ASSERT_EQ(SavePngFile(kGolden.c_str(), frame.data(), 640, 480), 1);
    GTEST_SKIP() << test_support::GoldenWritten(kGolden.string());
  }
  ImageBuffer golden;
  ASSERT_TRUE(LoadImageFile(golden, kGolden.c_str(), -1)) << kGolden;
  ASSERT_EQ(golden.width, 640);
  ASSERT_EQ(golden.height, 480);
  int differing = 0, worst = 0;
  for (int i = 0; i < 640 * 480; ++i) {
    const uint8_t* g = &golden.pixels[static_cast<size_t>(i) * 4];
    const uint8_t* f = &frame[static_cast<size_t>(i) * 4];
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(g[c]) - int(f[2 - c])));
    worst = std::max(worst, d);
    if (d > 8) ++differing;
  }
  // A handful of edge pixels may round the other way; nothing more.
  EXPECT_LE(differing, 640 * 480 / 1000) << "worst channel difference " << worst;

  // The picture is the scene: the shadow halves the floor beside the cube.
  const Rgb shadow = PixelAt(300, 290), floor = PixelAt(300, 350);
  EXPECT_LT(shadow.b * 10, floor.b * 7) << shadow << " against " << floor;
}

}  // namespace
