// The 3D renderer on a real display, through the 3D commands: a built cube
// lands on the pixels the camera and projection put it on, with vertex
// buffers and with client arrays; cull modes; frustum rejection (also of a
// stretched mesh); keyframe interpolation; texture offset, images whose
// sides are not powers of two, sphere mapping; lights and fog; the depth
// clear of every scene; the window projections in every viewport; the
// commands' conversions and range checks; a restart of the engine's
// renderers.
#include <GL/gl.h>

#include <cmath>
#include <fstream>

#include "prismel3d_fixture.h"

namespace {

using namespace scene3d_test;

const Rgb kYellow{255, 255, 0};
const Rgb kCyan{0, 255, 255};
const Rgb kMagenta{255, 0, 255};
const Rgb kCubeColours[6] = {kRed, kBlue, kGreen, kYellow, kCyan, kMagenta};

enum class Arrays { kBuffers, kClientArrays };

class CubeOnScreen : public Scene3DTest, public ::testing::WithParamInterface<Arrays> {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (GetParam() == Arrays::kClientArrays) {
      GLEntryPoints.glGenBuffersARB = nullptr;
      GLEntryPoints.glBindBufferARB = nullptr;
      GLEntryPoints.glBufferDataARB = nullptr;
      GLEntryPoints.glDeleteBuffersARB = nullptr;
    } else if (!GLEntryPoints.glGenBuffersARB) {
      GTEST_SKIP() << "no vertex buffers";
    }
    BuildCube(1, 1, kCubeColours);
  }
};

TEST_P(CubeOnScreen, FrontFaceLandsOnThePixelsTheProjectionGives) {
  Scene();
  DrawObject(1, 0);
  const double edge = EdgeColumn(1, 4);  // the front face is 4 units away
  const int inside = static_cast<int>(std::floor(edge)) - 1, outside = static_cast<int>(std::ceil(edge)) + 1;
  EXPECT_EQ(PixelAt(320, 240), kRed);
  EXPECT_EQ(PixelAt(inside, 240), kRed);
  EXPECT_EQ(PixelAt(outside, 240), kBlack);
  EXPECT_EQ(PixelAt(640 - inside - 1, 240), kRed);
  EXPECT_EQ(PixelAt(640 - outside - 1, 240), kBlack);
  // Rows: the same scale vertically, y counted from the top.
  EXPECT_EQ(PixelAt(320, 240 - (inside - 320)), kRed);
  EXPECT_EQ(PixelAt(320, 240 - (outside - 320)), kBlack);
  if (GetParam() == Arrays::kBuffers) EXPECT_NE(Renderer3D->Slot(1)->meshes[0].staticBuffer, 0u);
  else EXPECT_EQ(Renderer3D->Slot(1)->meshes[0].staticBuffer, 0u);
}

TEST_P(CubeOnScreen, CullModesChooseTheFacesDrawn) {
  // Faces wound clockwise from outside: 1 culls the inner sides (the front
  // shows), -1 culls the outer sides (the back shows through), 0 draws both
  // and the depth test keeps the nearest.
  const struct {
    double mode;
    Rgb centre;
  } cases[] = {{1, kRed}, {-1, kBlue}, {0, kRed}, {0.5, kRed}, {-0.5, kBlue}};
  for (const auto& c : cases) {
    Scene();
    SetCullMode(c.mode);
    DrawObject(1, 0);
    EXPECT_EQ(PixelAt(320, 240), c.centre) << "mode " << c.mode;
    EXPECT_EQ(Renderer3D->cullMode, c.mode == 0 ? 0 : (c.mode > 0 ? 1 : -1));
  }
}

TEST_P(CubeOnScreen, MeshesOutsideTheViewAreRejectedAndStretchedOnesAreNot) {
  Scene();
  SetModelPosition(0, 0, 10);  // behind the camera
  DrawObject(1, 0);
  for (int x : {100, 320, 540}) EXPECT_EQ(PixelAt(x, 240), kBlack);

  // Centre well left of the view, but stretched 20 times along x its right
  // end reaches the middle of the screen.
  Scene();
  SetModelPosition(-12, 0, 0);
  SetModelScale(20, 1, 1);
  DrawObject(1, 0);
  EXPECT_EQ(PixelAt(300, 240), kRed);
}

TEST_P(CubeOnScreen, KeyframesInterpolateHalfway) {
  // A second keyframe: the cube moved 2 units to the right.
  MeshObjectX& mesh = Renderer3D->Slot(1)->meshes[0];
  mesh.keyframes.Resize(2);
  mesh.keyframes[1].Assign(mesh.keyframes[0]);
  mesh.keyframes[1].offset[0] -= 2 / mesh.keyframes[1].scale[0];
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
  const double half = EdgeColumn(1, 4) - 320;
  const struct {
    double weight;
    double shift;
  } cases[] = {{0, 0}, {0.5, 1}, {1, 2}};
  for (const auto& c : cases) {
    Scene();
    DrawObjectFrames(1, 0, 1, c.weight, 0);
    // The right edge of the front face moves by the shift.
    const double right = 320 + (c.shift + 1) * half;
    EXPECT_EQ(PixelAt(static_cast<int>(right) - 2, 240), kRed) << "weight " << c.weight;
    EXPECT_EQ(PixelAt(static_cast<int>(right) + 2, 240), kBlack) << "weight " << c.weight;
  }
  // Frame numbers far outside the keyframes draw the first or the last.
  const struct {
    double a, b, weight, wrap;
    double shift;
  } extremes[] = {{-1e12, -5, 0, 0, 0}, {1e12, 1e12, 0, 0, 2}, {-1e12, 1e12, 0.5, 1, 0}, {3, 3, 0.7, 1, 2}};
  for (const auto& c : extremes) {
    Scene();
    DrawObjectFrames(1, c.a, c.b, c.weight, c.wrap);
    const double right = 320 + (c.shift + 1) * half;
    EXPECT_EQ(PixelAt(static_cast<int>(right) - 2, 240), kRed) << c.a << " " << c.b;
  }
  // Wrapping: a weight of 1.5 behaves as 0.5.
  Scene();
  DrawObjectFrames(1, 0, 1, 1.5, 1);
  EXPECT_EQ(PixelAt(static_cast<int>(320 + 2 * half) - 2, 240), kRed);
  EXPECT_EQ(PixelAt(static_cast<int>(320 + 2 * half) + 2, 240), kBlack);
}

TEST_P(CubeOnScreen, OrthographicViewsKeepTheSizeAtAnyDistance) {
  // A field of view of -2: half height tan(1 degree) x near x 100.
  const double half = 1 / (640.0 / 480.0 * std::tan(3.14159265358979 / 180) * 100) * 320;
  for (double distance : {5.0, 30.0}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Begin3DScene(1, 100, -2);
    SetCamera(0, 0, distance, 0, 0, 0);
    DrawObject(1, 0);
    EXPECT_EQ(PixelAt(static_cast<int>(320 + half) - 2, 240), kRed) << distance;
    EXPECT_EQ(PixelAt(static_cast<int>(320 + half) + 2, 240), kBlack) << distance;
  }
}

TEST_P(CubeOnScreen, TheUpVectorTakesEffectAtTheNextCamera) {
  // A bar three times wider than high.
  const struct {
    bool upAlongX;
    Rgb above, beside;
  } cases[] = {{false, kBlack, kRed}, {true, kRed, kBlack}};
  for (const auto& c : cases) {
    Scene();
    if (c.upAlongX) {
      SetCameraUp(1, 0, 0);
      SetModelScale(3, 1, 1);
      DrawObject(1, 0);  // not yet: the camera of the scene is unchanged
      EXPECT_EQ(PixelAt(320 + 150, 240), kRed);
      Scene();
      SetCameraUp(1, 0, 0);
      SetCamera(0, 0, 5, 0, 0, 0);
    }
    SetModelScale(3, 1, 1);
    DrawObject(1, 0);
    EXPECT_EQ(PixelAt(320, 240 - 150), c.above) << c.upAlongX;
    EXPECT_EQ(PixelAt(320 + 150, 240), c.beside) << c.upAlongX;
  }
}

INSTANTIATE_TEST_SUITE_P(BothArrays, CubeOnScreen, ::testing::Values(Arrays::kBuffers, Arrays::kClientArrays));

class Textured3D : public Scene3DTest {
 protected:
  // A sprite of w x h whose left half is red and right half green.
  void LoadHalves(int slot, int w, int h) {
    WriteBitmap(Path("halves.bmp"), w, h, [&](int x, int) { return x < w / 2 ? kRed : kGreen; });
    ASSERT_TRUE(Renderer->LoadSprite(slot, Path("halves.bmp").c_str(), -1, false));
  }
};

TEST_F(Textured3D, TextureOffsetShiftsTheImageOnEveryDraw) {
  LoadHalves(5, 64, 64);
  BuildQuad(2, 1.5f);
  Renderer->SetSmoothing(false);
  for (int draw = 0; draw < 2; ++draw) {
    Scene();
    SetObjectTextures(5, -1);
    DrawObject(2, 0);
    EXPECT_EQ(PixelAt(280, 240), kRed);
    EXPECT_EQ(PixelAt(360, 240), kGreen);
    Scene();
    SetObjectTextures(5, -1);
    SetTextureOffset(0.5, 0);
    DrawObject(2, 0);
    EXPECT_EQ(PixelAt(280, 240), kGreen);
    EXPECT_EQ(PixelAt(360, 240), kRed);
  }
}

TEST_F(Textured3D, ImagesOfOtherSizesAreSampledWholeNotTheirPadding) {
  LoadHalves(5, 48, 20);  // in a 64 x 32 texture
  BuildQuad(2, 1.5f);
  Scene();
  SetObjectTextures(5, -1);
  DrawObject(2, 0);
  const int left = static_cast<int>(EdgeColumn(-1.5, 5)), right = static_cast<int>(EdgeColumn(1.5, 5));
  EXPECT_EQ(PixelAt(left + 6, 240), kRed);
  EXPECT_EQ(PixelAt(right - 6, 240), kGreen);
  // The image's whole height: its top and bottom rows are both there.
  EXPECT_TRUE(Within(PixelAt(left + 6, 240 - (right - 320) + 6), kRed, 3));
  EXPECT_TRUE(Within(PixelAt(left + 6, 240 + (right - 320) - 6), kRed, 3));
}

TEST_F(Textured3D, SphereMappingSamplesByTheNormal) {
  // Red border, blue centre: a quad facing the camera has every normal
  // towards the viewer, so sphere mapping samples the centre everywhere.
  WriteBitmap(Path("centre.bmp"), 16, 16,
              [](int x, int y) { return (x >= 4 && x < 12 && y >= 4 && y < 12) ? kBlue : kRed; });
  ASSERT_TRUE(Renderer->LoadSprite(6, Path("centre.bmp").c_str(), -1, false));
  BuildQuad(2, 1.5f);
  const int corner = static_cast<int>(EdgeColumn(-1.5, 5)) + 3;
  Scene();
  SetObjectTextures(6, -1);
  DrawObject(2, 0);
  EXPECT_EQ(PixelAt(corner, 240 - (320 - corner)), kRed);
  Scene();
  SetObjectTextures(6, -1);
  SetSphereMapping(1);
  DrawObject(2, 0);
  EXPECT_EQ(PixelAt(corner, 240 - (320 - corner)), kBlue);
  EXPECT_EQ(PixelAt(320, 240), kBlue);
}

TEST_F(Textured3D, MultiObjectFilesDrawEachMeshWithItsOwnTexture) {
  // One quad saved as a .ddd file, listed twice with different textures
  // (the second image's sides are not powers of two; no second texture);
  // a texture number beyond the list selects none.
  LoadHalves(5, 48, 20);
  WriteBitmap(Path("blue.bmp"), 16, 16, [](int, int) { return kBlue; });
  BuildQuad(2, 1.5f);
  ASSERT_EQ(SaveObject(EngineString(Path("quad.ddd").c_str()), 2), 1);
  {
    std::ofstream f(Path("set.txt"));
    f << ";DDW set\n[textures]\ncount=2\n1=blue.bmp\n2=halves.bmp\n"
         "[objects]\ncount=1\n1=quad.ddd\n1ta=2\n1tb=-1\n";
  }
  EngineString name(Path("set.txt").c_str());
  ASSERT_EQ(LoadObject(name, 9), 1);
  ObjectSlot& slot = *Renderer3D->Slot(9);
  EXPECT_EQ(slot.multiObject, 1);
  ASSERT_EQ(slot.textures.Count(), 2);
  EXPECT_NE(slot.textures[1], 0);
  EXPECT_FLOAT_EQ(slot.textureCover[2], 48.0f / 64);
  Scene();
  DrawObject(9, 0);
  const int left = static_cast<int>(EdgeColumn(-1.5, 5)), right = static_cast<int>(EdgeColumn(1.5, 5));
  EXPECT_TRUE(Within(PixelAt(left + 6, 240), kRed, 3)) << PixelAt(left + 6, 240);
  EXPECT_TRUE(Within(PixelAt(right - 6, 240), kGreen, 3)) << PixelAt(right - 6, 240);
  slot.meshes[0].textureA = 7;
  Scene();
  DrawObject(9, 0);
  EXPECT_EQ(PixelAt(320, 240), kWhite);
}

TEST_F(Textured3D, LoadObjectResolvesTheNameInPlace) {
  BuildQuad(2, 1.5f);
  ASSERT_EQ(SaveObject(EngineString(Path("q.ddd").c_str()), 2), 1);
  EngineString name(Path("q.ddd").c_str());
  EXPECT_EQ(LoadObject(name, 4), 1);
  EXPECT_STREQ(name.CStr(), Path("q.ddd").c_str());
  EngineString missing(Path("none.ddd").c_str());
  EXPECT_EQ(LoadObject(missing, 4), 0);
  EXPECT_STREQ(missing.CStr(), "");
  EXPECT_EQ(Renderer3D->Slot(4)->loaded, 1);  // unchanged
}

TEST_F(Scene3DTest, WithoutMultitextureTheTechniquesDrawPlainly) {
  GLEntryPoints.glActiveTextureARB = nullptr;
  GLEntryPoints.glClientActiveTextureARB = nullptr;
  BuildQuad(2, 1.5f, kRed);
  for (double technique : {-1.0, -2.0}) {
    Scene();
    SetLight(technique, 0, 0, 0, 10, 0, 0, 0, 1);
    DrawObject(2, 0);
    EXPECT_EQ(PixelAt(320, 240), kRed) << "technique " << technique;
  }
}

TEST_F(Scene3DTest, BillboardsLeaveTheRememberedCullMode) {
  WriteBitmap(Path("b.bmp"), 16, 16, [](int, int) { return kGreen; });
  ASSERT_TRUE(Renderer->LoadSprite(12, Path("b.bmp").c_str(), -1, false));
  for (double cull : {1.0, 0.0}) {
    Scene();
    SetCullMode(cull);
    DrawBillboard(12, 0, 0, 0, 0.1);
    EXPECT_EQ(PixelAt(320, 236), kGreen);
    EXPECT_EQ(Renderer3D->cullMode, cull);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE) != 0, cull != 0);
  }
}

TEST_F(Scene3DTest, LightsAndFogColourTheFaceWithinATolerance) {
  BuildQuad(2, 1.5f);
  // The scene's colour material took the white vertex colour as ambient
  // too, so the default ambient light (0.2) adds 51 to every channel.
  const struct {
    const char* what;
    std::function<void()> setUp;
    Rgb expected;
  } cases[] = {
      {"no light", [] {}, kWhite},
      {"directional green light head on", [] { SetLight(0, C({0, 200, 0}), 0, 0, 0, 0, 0, -1, 180); }, {51, 251, 51}},
      {"light 8 is light 0",
       [] { SetLight(8, C({200, 0, 0}), 0, 0, 0, 0, 0, -1, 180); }, {251, 51, 51}},
      {"light from the side", [] { SetLight(1, C(kWhite), 0, 0, 0, -1, 0, 0, 180); }, {51, 51, 51}},
      {"light on then off", [] {
         SetLight(2, C(kWhite), 0, 0, 0, 0, 0, -1, 180);
         SetLight(2, 0, 0, 0, 0, 0, 0, 0, 0);
       }, kWhite},
      {"linear fog halfway", [] { SetFog(0, 0, 0, 10); }, {128, 128, 128}},
      {"linear fog to blue", [] { SetFog(C(kBlue), 0, 0, 10); }, {128, 128, 255}},
      {"exponential fog", [] { SetFog(0, 1, 0.1, 0); }, {155, 155, 155}},
      {"linear fog between the scene's planes", [] { SetFog(0, 0, 0, 0); }, {245, 245, 245}},
      {"fog off", [] {
         SetFog(0, 0, 0, 10);
         SetFog(-1, 0, 0, 0);
       }, kWhite},
  };
  for (const auto& c : cases) {
    Scene();
    c.setUp();
    DrawObject(2, 0);
    const Rgb got = PixelAt(320, 240);
    EXPECT_TRUE(Within(got, c.expected, 4)) << c.what << ": " << got;
    SetFog(-1, 0, 0, 0);
  }
  EXPECT_EQ(Renderer3D->enabledLights & 4, 0);
}

TEST_F(Scene3DTest, TheViewTangentIsCappedAt89DegreesAndOtherCullModesAreOnlyStored) {
  const double kDegrees = 3.14159265358979 / 180;
  const struct {
    double fov, degrees;
  } cases[] = {{30, 35}, {84, 89}, {90, 89}, {170, 89}, {-20, 89}};
  for (const auto& c : cases) {
    Scene(c.fov);
    EXPECT_NEAR(Renderer3D->viewTangent, std::tan(c.degrees * kDegrees), 1e-3 * std::tan(c.degrees * kDegrees))
        << c.fov;
  }
  Scene();
  Renderer3D->SetCullMode(1);
  Renderer3D->SetCullMode(2);
  EXPECT_EQ(Renderer3D->cullMode, 2);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CW);
}

TEST_F(Scene3DTest, EverySceneStartsWithAClearDepthBuffer) {
  BuildCube(1, 1, kCubeColours);
  const Rgb green[6] = {kGreen, kGreen, kGreen, kGreen, kGreen, kGreen};
  BuildCube(2, 1, green);
  Scene();
  DrawObject(1, 0);
  float depth = 1;
  glReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  ASSERT_LT(depth, 1.0f);
  // A second scene in the same frame clears the depth, so a larger cube
  // behind the first is drawn over it.
  Begin3DScene(1, 100, 60);
  glReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
  SetCamera(0, 0, 5, 0, 0, 0);
  SetModelPosition(0, 0, -1);
  SetModelScale(1.5, 1.5, 1);
  DrawObject(2, 0);
  EXPECT_EQ(PixelAt(320, 240), kGreen);
}

TEST_F(Scene3DTest, ProjectAndUnprojectAreInversesInEveryViewport) {
  BuildCube(1, 1, kCubeColours);
  // The whole window and two viewports set into it (x, y from the top left
  // of the window; the last one reaches its bottom right corner).
  const struct {
    int x, y, w, h;
  } viewports[] = {{0, 0, 640, 480}, {100, 60, 320, 240}, {400, 300, 240, 180}};
  const double points[][3] = {{0, 0, 0.5}, {0.5, -0.25, 1}, {-2, 1.5, -3}, {3, 2, -20}};
  for (const auto& v : viewports) {
    SCOPED_TRACE(::testing::Message() << "viewport " << v.x << ", " << v.y << ", " << v.w << ", " << v.h);
    Renderer->SetViewport(v.x, v.y, v.w, v.h);
    Scene();
    DrawObject(1, 0);
    // The view's centre lands in the viewport's centre, in window pixels
    // counted from the top.
    double wx = -1, wy = -1, depth = -1;
    ProjectPoint(0, 0, 0, wx, wy, depth);
    EXPECT_NEAR(wx, v.x + v.w / 2.0, 1e-3);
    EXPECT_NEAR(wy, v.y + v.h / 2.0, 1e-3);
    // The front face's top left corner is where the red face begins.
    ProjectPoint(-1, 1, 1, wx, wy, depth);
    EXPECT_EQ(PixelAt(static_cast<int>(wx) + 2, static_cast<int>(wy) + 2), kRed);
    EXPECT_EQ(PixelAt(static_cast<int>(wx) - 2, static_cast<int>(wy) + 2), kBlack);
    EXPECT_EQ(PixelAt(static_cast<int>(wx) + 2, static_cast<int>(wy) - 2), kBlack);
    // Unprojecting the projection gives the point back. (A pixel at the
    // point's distance d is 2.4e-3 d wide in the smallest viewport.)
    for (const auto& p : points) {
      ProjectPoint(p[0], p[1], p[2], wx, wy, depth);
      double x = 0, y = 0, z = 0;
      UnprojectPoint(wx, wy, depth, x, y, z);
      const double tolerance = 1e-4 * (5 - p[2]);
      EXPECT_NEAR(x, p[0], tolerance);
      EXPECT_NEAR(y, p[1], tolerance);
      EXPECT_NEAR(z, p[2], tolerance);
    }
  }
  // A point in the camera's own plane has clip w 0: the variables keep
  // their values.
  double wx = 7, wy = 7, depth = 7;
  ProjectPoint(1, 0, 5, wx, wy, depth);
  EXPECT_EQ(wx, 7);
  EXPECT_EQ(wy, 7);
  EXPECT_EQ(depth, 7);
}

TEST_F(Scene3DTest, CommandsConvertAndRangeCheckTheirNumbers) {
  SetNormalMode(5);
  EXPECT_EQ(Renderer3D->normalMode, 2);
  SetNormalMode(-4);
  EXPECT_EQ(Renderer3D->normalMode, -1);
  SetNormalMode(2);

  // Slot numbers outside the table do nothing and answer 0.
  BeginObject(4096);
  EXPECT_EQ(BuildSlot, -1);
  AddObjectVertex(0, 0, 0, 0, 0, 0);
  EndObject();
  EXPECT_EQ(CountObjectFaces(-1), 0);
  EXPECT_EQ(CollideObjectSphere(99999, 0, 1, 0, 0, 0), 0);
  DrawObject(-5, 0);
  EngineString name("nothing-here.ddd");
  EXPECT_EQ(LoadObject(name, 5000), 0);

  // Faces over two meshes; a face or keyframe out of range leaves zeros.
  BuildCube(3, 1, kCubeColours);
  EXPECT_EQ(CountObjectFaces(3), 12);
  EngineArray<double> face;
  GetObjectFace(3, 0, 0, face);
  EXPECT_EQ(face.extent1, 3);
  EXPECT_EQ(face.extent2, 9);
  EXPECT_NEAR(face.At(0, 2), 1, 0.01);               // the +z face
  EXPECT_EQ(face.At(0, 5), C(kRed));                 // its colour
  EXPECT_GT(face.At(0, 8), 0.5);                     // welded normal, outwards
  for (double f : {12.0, -1.0}) {
    GetObjectFace(3, 0, f, face);
    for (int j = 0; j < 9; ++j) EXPECT_EQ(face.At(1, j), 0) << "face " << f;
  }
  GetObjectFace(3, 7, 0, face);
  EXPECT_EQ(face.At(0, 2), 0);

  // A 4 x 4 matrix in two dimensions or 15 elements queue nothing.
  EngineArray<double> m;
  m.Dimension(15, 0, 0, 0);
  MultiplyModelMatrix(m);
  m.Dimension(4, 4, 0, 0);
  MultiplyModelMatrix(m);
  EXPECT_EQ(Renderer3D->transforms.Current().matrixCount, 0);
  m.Dimension(16, 0, 0, 0);
  MultiplyModelMatrix(m);
  EXPECT_EQ(Renderer3D->transforms.Current().matrixCount, 1);

  // Shader and light numbers out of range.
  UseShader(300);
  EXPECT_EQ(LoadShader(255, EngineString("a"), EngineString("b")), 0);
  SetLight(-7, 0, 1, 2, 3, 0, 0, 0, 1);
  EXPECT_EQ(Renderer3D->technique, 2);
}

TEST_F(Scene3DTest, SlotsBuiltWithTooFewVerticesStayEmptyButLoaded) {
  BeginObject(7);
  AddObjectVertex(0, 0, 0, 0, 0, 0xFF);
  EndObject();
  EXPECT_EQ(Renderer3D->Slot(7)->loaded, 1);
  EXPECT_EQ(CountObjectFaces(7), 0);
  // A strip of four vertices: two triangles.
  BeginObject(8);
  AddObjectVertex(0, 0, 0, 0, 0, 0xFF);
  AddObjectVertex(1, 0, 0, 0, 0, 0xFF);
  AddObjectVertex(0, 1, 0, 0, 0, 0xFF);
  AddObjectVertex(1, 1, 0, 0, 0, 0xFF);
  EndObject();
  EXPECT_EQ(CountObjectFaces(8), 2);
  EXPECT_EQ(BuildSlot, -1);
}

// A restart: the 2D renderer goes and a new one comes; the 3D renderer
// follows it and draws again with names of the new context.
TEST_F(Scene3DTest, TheRendererFollowsARestartedEngine) {
  BuildCube(1, 1, kCubeColours);
  Scene();
  DrawObject(1, 0);
  EXPECT_EQ(PixelAt(320, 240), kRed);

  DetachRenderer3D();
  delete Renderer;
  Renderer = new OpenGLPrismel;
  ASSERT_TRUE(Renderer->CreateScreen(nullptr, 640, 480, 0, 60, 0));
  Renderer->Alpha = 1;
  CreateRenderer3D();
  EXPECT_EQ(Renderer3D->renderer, Renderer);
  EXPECT_EQ(Renderer3D->Slot(1)->meshes[0].staticBuffer, 0u);
  Scene();
  DrawObject(1, 0);
  EXPECT_EQ(PixelAt(320, 240), kRed);
}

}  // namespace
