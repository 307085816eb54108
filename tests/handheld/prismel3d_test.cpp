// The handheld 3D renderer on the simulated device, through the 3D
// commands: a built cube lands on the pixels the camera and projection put
// it on, textured from a sprite; cull modes drop the triangles the desktop
// drops; start frames are clamped to the keyframes; mesh records are reused
// when objects are rebuilt and recorded again after a rasterizer reset; a
// scene keeps the depth drawn earlier in the frame, which the frame
// presentation clears; the operations the rasterizer has no means for draw
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "scene3d_fixture.h"

namespace {

using namespace scene3d_test;

int RecordCount() { return swr::Context().MeshRecords.count; }

TEST_F(Scene3DTest, FrontFaceLandsOnThePixelsTheProjectionGives) {
  BuildCube(1, 1);
  Scene();
  DrawObject(1, 0);
  const double edge = EdgeColumn(1, 4);  // the front face is 4 units away
  const int inside = static_cast<int>(std::floor(edge)) - 1, outside = static_cast<int>(std::ceil(edge)) + 1;
  EXPECT_EQ(At(kW / 2, kH / 2), Hue::kRed);
  EXPECT_EQ(At(inside, kH / 2), Hue::kRed);
  EXPECT_EQ(At(outside, kH / 2), Hue::kBlack);
  EXPECT_EQ(At(kW - inside - 1, kH / 2), Hue::kRed);
  EXPECT_EQ(At(kW - outside - 1, kH / 2), Hue::kBlack);
  // Rows: the same scale vertically, y counted from the top.
  EXPECT_EQ(At(kW / 2, kH / 2 - (inside - kW / 2)), Hue::kRed);
  EXPECT_EQ(At(kW / 2, kH / 2 - (outside - kW / 2)), Hue::kBlack);
  // Nothing else is drawn: the face is a square of 2 (edge - centre) a side.
  const double side = 2 * (edge - kW / 2.0);
  EXPECT_NEAR(Covered(), side * side, 4 * side);

  // The model transform moves it one unit right: the face's left edge
  // comes to the centre.
  Scene();
  SetModelPosition(1, 0, 0);
  DrawObject(1, 0);
  EXPECT_EQ(At(static_cast<int>(kW / 2 + side) - 2, kH / 2), Hue::kRed);
  EXPECT_EQ(At(static_cast<int>(kW / 2 + side) + 2, kH / 2), Hue::kBlack);
  EXPECT_EQ(At(kW / 2 + 2, kH / 2), Hue::kRed);
  EXPECT_EQ(At(kW / 2 - 3, kH / 2), Hue::kBlack);
}

TEST_F(Scene3DTest, ObjectTexturesComeFromTheSpriteImages) {
  // Left half red, right half green; the cube's faces are white.
  LoadSprite(3, "halves.png", 16, 16, [](int x, int) {
    return x < 8 ? drawing_test::Rgba{255, 0, 0, 255} : drawing_test::Rgba{0, 255, 0, 255};
  });
  const double white[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  BuildCube(1, 1, white);
  Scene();
  SetObjectTextures(3, -1);
  DrawObject(1, 0);
  const int quarter = static_cast<int>((EdgeColumn(1, 4) - kW / 2.0) / 2);
  EXPECT_EQ(At(kW / 2 - quarter, kH / 2), Hue::kRed);
  EXPECT_EQ(At(kW / 2 + quarter, kH / 2), Hue::kGreen);
  // Begin3DScene unbinds the textures: the face is plain white again.
  Scene();
  DrawObject(1, 0);
  EXPECT_EQ(Back(kW / 2 - quarter, kH / 2), 0xFFFF);
}

TEST_F(Scene3DTest, MultiObjectFilesDrawWithTheirOwnImages) {
  SpriteFile("blue.png", 16, 16, [](int, int) { return drawing_test::Rgba{0, 0, 255, 255}; });
  SpriteFile("halves.png", 16, 16, [](int x, int) {
    return x < 8 ? drawing_test::Rgba{255, 0, 0, 255} : drawing_test::Rgba{0, 255, 0, 255};
  });
  // A white quad of half size 1.5 facing the camera.
  Renderer3D->BeginObject(2, 0);
  cube3d::AddQuad(1.5f, 0xFFFFFF);
  EndObject();
  ASSERT_EQ(SaveObject(EngineString(std::string(folder / "quad.ddd").c_str()), 2), 1);
  {
    std::ofstream f(std::string(folder / "set.txt"));
    f << ";DDW set\n[textures]\ncount=2\n1=blue.png\n2=halves.png\n"
         "[objects]\ncount=1\n1=quad.ddd\n1ta=2\n1tb=-1\n";
  }
  EngineString name(std::string(folder / "set.txt").c_str());
  ASSERT_EQ(LoadObject(name, 9), 1);
  ObjectSlot& slot = *Renderer3D->Slot(9);
  EXPECT_EQ(slot.multiObject, 1);
  ASSERT_EQ(slot.textures.Count(), 2);
  EXPECT_NE(slot.textures[1], 0);
  const int held = Renderer3D->RecordsHeld();
  ASSERT_EQ(LoadObject(name, 9), 1);
  EXPECT_EQ(Renderer3D->RecordsHeld(), held);

  Scene();
  SetObjectTextures(-1, -1);
  DrawObject(9, 0);
  const int left = static_cast<int>(EdgeColumn(-1.5, 5)), right = static_cast<int>(EdgeColumn(1.5, 5));
  EXPECT_EQ(At(left + 6, kH / 2), Hue::kRed);
  EXPECT_EQ(At(right - 6, kH / 2), Hue::kGreen);
  // A texture number beyond the slot's images draws untextured.
  slot.meshes[0].textureA = 7;
  Scene();
  DrawObject(9, 0);
  EXPECT_EQ(Back(kW / 2, kH / 2), 0xFFFF);
}

TEST_F(Scene3DTest, CullModesChooseTheFacesDrawn) {
  // Faces wound clockwise from outside: 1 culls the inner sides (the front
  // shows), -1 culls the outer sides (the back shows through), 0 draws both
  // and the depth test keeps the nearest: the desktop's results.
  BuildCube(1, 1);
  const struct {
    double mode;
    Hue centre;
  } cases[] = {{1, Hue::kRed}, {-1, Hue::kBlue}, {0, Hue::kRed}, {0.5, Hue::kRed}, {-0.5, Hue::kBlue}};
  for (const auto& c : cases) {
    Scene();
    SetCullMode(c.mode);
    DrawObject(1, 0);
    EXPECT_EQ(At(kW / 2, kH / 2), c.centre) << "mode " << c.mode;
    EXPECT_EQ(Renderer3D->cullMode, c.mode == 0 ? 0 : (c.mode > 0 ? 1 : -1));
  }
}

TEST_F(Scene3DTest, CullModesDropTheTrianglesTheDesktopDrops) {
  // The desktop: mode 1 makes clockwise faces the front and culls back
  // faces, so a triangle that appears counter-clockwise on the screen goes;
  // mode -1 drops the ones that appear clockwise; 0 keeps both.
  // Seen from +z (y up on the screen), a -> b -> c counter-clockwise.
  const float a[3] = {-1, -1, 0}, b[3] = {1, -1, 0}, c[3] = {0, 1, 0};
  auto build = [](int slot, const float* p, const float* q, const float* r) {
    Renderer3D->BeginObject(slot, 0);
    for (const float* v : {p, q, r}) AddObjectVertex(v[0], v[1], v[2], 0, 0, kGreen);
    EndObject();
  };
  build(1, a, b, c);  // counter-clockwise on the screen
  build(2, a, c, b);  // clockwise
  const struct {
    double mode;
    bool counterClockwiseDrawn, clockwiseDrawn;
  } cases[] = {{1, false, true}, {-1, true, false}, {0, true, true}};
  for (const auto& k : cases) {
    for (int slot : {1, 2}) {
      Scene();
      SetCullMode(k.mode);
      DrawObject(slot, 0);
      const bool drawn = At(kW / 2, kH / 2) == Hue::kGreen;
      EXPECT_EQ(drawn, slot == 1 ? k.counterClockwiseDrawn : k.clockwiseDrawn) << "mode " << k.mode << " slot " << slot;
      if (!drawn) {
        EXPECT_EQ(Covered(), 0);
      }
    }
  }
  // The rasterizer codes behind the modes.
  EXPECT_EQ(CullFaceCodeFor(0), 0);
  EXPECT_NE(CullFaceCodeFor(1), CullFaceCodeFor(-1));
  // Other values are stored only: the culling stays as it was.
  Scene();
  SetCullMode(-1);
  Renderer3D->SetCullMode(2);
  EXPECT_EQ(Renderer3D->cullMode, 2);
  DrawObject(2, 0);
  EXPECT_EQ(Covered(), 0);
}

TEST_F(Scene3DTest, StartFramesAreClampedToTheKeyframes) {
  BuildCube(1, 1);
  // A second keyframe: the cube moved 2 units to the right. The keyframe
  // count changed, so the next draw records the mesh again.
  MeshObjectX& mesh = Renderer3D->Slot(1)->meshes[0];
  mesh.keyframes.Resize(2);
  mesh.keyframes[1].Assign(mesh.keyframes[0]);
  mesh.keyframes[1].offset[0] -= 2 / mesh.keyframes[1].scale[0];
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
  const double half = EdgeColumn(1, 4) - kW / 2.0;
  const struct {
    int frame;
    double shift;
  } cases[] = {{0, 0}, {1, 2}, {2, 2}, {1000, 2}, {-1, 0}, {-1000000, 0}};
  for (const auto& c : cases) {
    Scene();
    DrawObject(1, c.frame);
    const double right = kW / 2.0 + (c.shift + 1) * half;
    EXPECT_EQ(At(static_cast<int>(right) - 2, kH / 2), Hue::kRed) << "frame " << c.frame;
    EXPECT_EQ(At(static_cast<int>(right) + 2, kH / 2), Hue::kBlack) << "frame " << c.frame;
  }
  // The end frame, weight and wrap change nothing here.
  Scene();
  DrawObjectFrames(1, 0, 1, 0.5, 1);
  EXPECT_EQ(At(static_cast<int>(kW / 2.0 + half) - 2, kH / 2), Hue::kRed);
  EXPECT_EQ(At(static_cast<int>(kW / 2.0 + half) + 2, kH / 2), Hue::kBlack);
  EXPECT_EQ(Renderer3D->Slot(1)->records[0].size(), 2u);
}

TEST_F(Scene3DTest, RebuildingReusesTheMeshRecords) {
  BuildCube(1, 1);
  const int after = RecordCount();
  EXPECT_EQ(Renderer3D->RecordsHeld(), 1);
  for (int i = 0; i < 50; ++i) BuildCube(1, 1);
  EXPECT_EQ(RecordCount(), after);

  // Saved and loaded again and again into the same slot.
  ASSERT_EQ(Renderer3D->SaveObject((folder / "cube.ddd").c_str(), 1), true);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Renderer3D->LoadObject((folder / "cube.ddd").c_str(), 2));
  EXPECT_EQ(RecordCount(), after + 1);
  EXPECT_EQ(Renderer3D->RecordsHeld(), 2);

  // A slot emptied by a failed load gives its record to the next build.
  EXPECT_FALSE(Renderer3D->LoadObject((folder / "missing.ddd").c_str(), 2));
  EXPECT_EQ(Renderer3D->RecordsFree(), 1);
  BuildCube(3, 0.5f);
  EXPECT_EQ(RecordCount(), after + 1);
  EXPECT_EQ(Renderer3D->RecordsFree(), 0);

  // The rebuilt and reloaded objects draw what they hold now.
  Scene();
  DrawObject(3, 0);
  EXPECT_EQ(At(kW / 2, kH / 2), Hue::kRed);
  EXPECT_EQ(At(static_cast<int>(EdgeColumn(1, 4)) - 2, kH / 2), Hue::kBlack);  // half the size
  Scene();
  SetModelPosition(0, 0, -2);
  DrawObject(3, 0);
  SetModelPosition(0, 0, 0);
  DrawObject(1, 0);  // nearer, and in front
  EXPECT_EQ(At(kW / 2, kH / 2), Hue::kRed);
  EXPECT_GT(Covered(), 2000);
}

TEST_F(Scene3DTest, ARasterizerResetRecordsTheMeshesAgain) {
  BuildCube(1, 1);
  VideoDevice& video = VideoDevice::Video;
  // What a newly opened video device does: every record is gone.
  swr::ResetContext(video.BackBuffer, video.DepthBuffer, video.Width, video.Height);
  ASSERT_EQ(RecordCount(), 0);
  Scene();
  DrawObject(1, 0);
  EXPECT_EQ(At(kW / 2, kH / 2), Hue::kRed);
  EXPECT_EQ(RecordCount(), 1);
  // A new 2D renderer is followed the same way.
  CreateRenderer3D();
  EXPECT_EQ(Renderer3D->renderer, Renderer);
  Scene();
  DrawObject(1, 0);
  EXPECT_EQ(At(kW / 2, kH / 2), Hue::kRed);
}

TEST_F(Scene3DTest, OrthographicScenesKeepTheDesktopsVolume) {
  // A field of view of -6: half height tan 3 x near x 100 = 5.24 units,
  // whatever the distance.
  BuildCube(1, 1);
  Scene(-6);
  DrawObject(1, 0);
  const double h = std::tan(3 * 3.14159265358979 / 180) * 100;
  const double edge = kW / 2.0 + 1 / (h * double(kW) / kH) * (kW / 2.0);
  EXPECT_EQ(At(kW / 2, kH / 2), Hue::kRed);
  EXPECT_EQ(At(static_cast<int>(edge) - 2, kH / 2), Hue::kRed);
  EXPECT_EQ(At(static_cast<int>(edge) + 2, kH / 2), Hue::kBlack);
  EXPECT_NEAR(Renderer3D->viewTangent, std::tan(89 * 3.14159265 / 180), 1e-2);
}

TEST_F(Scene3DTest, WhatTheRasterizerCannotDoDrawsNothing) {
  BuildCube(1, 1);
  Scene();
  DrawObject(1, 0);
  const std::vector<uint16_t> plain = BackPixels();
  Scene();
  SetLight(0, 0x0000FF, 0, 0, 5, 0, 0, -1, 180);
  SetFog(0x00FF00, 0, 1, 10);
  SetShaderUniform(EngineString("x"), 1);
  UseShader(3);
  SetTextureOffset(0.5, 0);
  DrawLine3D(-2, 0, 2, 2, 0, 2, 5, 0xFFFFFF);
  DrawPoint3D(0, 0, 2, 20, 0xFFFFFF);
  DrawAxes3D(0, 0, 0);
  DrawBillboard(3, 0, 0, 2, 1);
  DrawText3D(EngineString("hi"), 0, 0, 2, 1);
  DrawObject(1, 0);
  EXPECT_EQ(BackPixels(), plain);
  EXPECT_EQ(LoadShader(1, EngineString("a.vs"), EngineString("a.fs")), 0);
  double x = 7, y = 8, z = 9;
  ProjectPoint(0, 0, 0, x, y, z);
  UnprojectPoint(1, 2, 0.5, x, y, z);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(z, 9);
  // No technique light either; a shadow pass is its flag only, ended by
  // the frame.
  SetLight(-3, 0, 1, 2, 3, 0, 0, 0, 1);
  EXPECT_EQ(Renderer3D->techniqueLightOn, 0);
  EXPECT_EQ(Renderer3D->shadowPass, 0);
  Renderer3D->SetShadowPass(true);
  EXPECT_EQ(Renderer3D->shadowPass, 1);
  EndShadowPass();
  EXPECT_EQ(Renderer3D->shadowPass, 0);
  // Collisions test as on the desktop.
  EXPECT_EQ(CollideObjectSphere(1, 0, 0.5, 0, 0, 1.2), 1);
  EXPECT_EQ(CollideObjectSphere(1, 0, 0.5, 0, 0, 3), 0);
  EXPECT_NEAR(CollideObjectRay(1, 0, 0, 0, 5, 0, 0, -1), 4, 0.02);  // positions are stored in 8 bits
}

TEST_F(Scene3DTest, ASceneKeepsTheFramesDepthAndTheFramePresentationClearsIt) {
  BuildCube(1, 1);
  const double green[6] = {kGreen, kGreen, kGreen, kGreen, kGreen, kGreen};
  BuildCube(2, 1, green);
  Scene();
  DrawObject(1, 0);
  const uint16_t* depth = VideoDevice::Video.DepthBuffer;
  const std::vector<uint16_t> drawn(depth, depth + kW * kH);
  ASSERT_LT(drawn[kH / 2 * kW + kW / 2], 0xFFFF);
  // A second scene in the same frame finds the depth as the first left it,
  // so a larger cube behind the first stays hidden behind it and shows
  // only around it.
  Begin3DScene(1, 100, 60);
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), depth));
  SetCamera(0, 0, 5, 0, 0, 0);
  SetModelPosition(0, 0, -1);
  SetModelScale(1.5, 1.5, 1);
  DrawObject(2, 0);
  EXPECT_EQ(At(kW / 2, kH / 2), Hue::kRed);
  const int edge = static_cast<int>(std::ceil(EdgeColumn(1, 4))) + 2;
  EXPECT_EQ(At(edge, kH / 2), Hue::kGreen);
  // Presenting the frame clears the depth buffer for the next one.
  renderer->PresentFrame();
  for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(depth[i], 0xFFFF) << i;
}

TEST_F(Scene3DTest, ClearDepthFillsTheDepthBufferAndTheFrameEndResetsMipmaps) {
  BuildCube(1, 1);
  Scene();
  DrawObject(1, 0);
  for (int i = 0; i < kW * kH; i += 101) ASSERT_EQ(VideoDevice::Video.DepthBuffer[i] == 0xFFFF, Back(i % kW, i / kW) == 0);
  ClearDepthBuffer();
  for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(VideoDevice::Video.DepthBuffer[i], 0xFFFF);
  // Frame end: mipmaps off again.
  SetTextureMipmapping(1);
  Reset3DFrameState();
  EXPECT_EQ(Command3DState.useMipmaps, 0);
}

}  // namespace
