// The shading techniques, shadows, shaders and debug shapes of the 3D
// renderer on a real display: the cel ramp's texels, its lit and dark
// colours and outline; the DOT3 bump result; a stencil shadow on a floor,
// the same for every cull mode and also drawn off screen; a shader pair
// that colours the mesh, the log of one that does not compile, missing
// files and missing support; the debug shapes.
#include <GL/gl.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "prismel3d_fixture.h"
#include "runtime/engine_string.h"

namespace {

using namespace scene3d_test;

const Rgb kYellow{255, 255, 0};
const Rgb kGrey{128, 128, 128};
const Rgb kCubeColours[6] = {kRed, kGreen, kBlue, kYellow, kRed, kGreen};

// The window pixel where a world point lands.
Rgb PixelOf(double x, double y, double z) {
  double wx = 0, wy = 0, depth = 0;
  ProjectPoint(x, y, z, wx, wy, depth);
  return PixelAt(static_cast<int>(wx), static_cast<int>(wy));
}

// ---- Cel shading ----

TEST_F(Scene3DTest, CelRampTexelsFollowTheMeshColoursAndTheDefaultRamp) {
  BuildCube(1, 1, kCubeColours);
  Scene();
  SetLight(-2, 0, 0, 0, 10, 0, 0, 0, 1);
  DrawObject(1, 0);
  MeshObjectX& mesh = Renderer3D->Slot(1)->meshes[0];
  ASSERT_NE(mesh.rampTexture, 0u);
  const int colours = mesh.colours.Count();  // a marker and four colours
  ASSERT_EQ(colours, 5);
  EXPECT_FLOAT_EQ(mesh.rampRowScale, 1.0f / 8);
  std::vector<uint8_t> texels(64 * 8 * 4);
  glBindTexture(GL_TEXTURE_2D, mesh.rampTexture);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  ASSERT_EQ(width, 64);
  ASSERT_EQ(height, 8);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  auto texel = [&](int x, int row) {
    const uint8_t* t = &texels[(static_cast<size_t>(row) * 64 + x) * 4];
    return Rgb{t[0], t[1], t[2]};
  };
  for (int row = 0; row < 8; ++row) {
    const int32_t k = mesh.colours[row < colours ? row : 0];
    // Texel x takes ramp entry x / 4: 100, then 160 (x 4..27), 207, 255.
    const struct {
      int x, brightness;
    } cases[] = {{0, 100}, {3, 100}, {4, 160}, {27, 160}, {28, 207}, {32, 255}, {63, 255}};
    for (const auto& c : cases) {
      const Rgb expected = IsNonColour(k)
                               ? Rgb{static_cast<uint8_t>(c.brightness), static_cast<uint8_t>(c.brightness),
                                     static_cast<uint8_t>(c.brightness)}
                               : Rgb{static_cast<uint8_t>((k & 0xFF) * c.brightness / 255),
                                     static_cast<uint8_t>(((k >> 8) & 0xFF) * c.brightness / 255),
                                     static_cast<uint8_t>(((k >> 16) & 0xFF) * c.brightness / 255)};
      EXPECT_EQ(texel(c.x, row), expected) << "row " << row << " x " << c.x;
    }
  }
}

TEST_F(Scene3DTest, ANewRampTakesTheArraysBytesAndRebuildsTheRampTextures) {
  BuildCube(1, 1, kCubeColours);
  Scene();
  SetLight(-2, 0, 0, 0, 10, 0, 0, 0, 1);
  DrawObject(1, 0);
  ASSERT_NE(Renderer3D->Slot(1)->meshes[0].rampTexture, 0u);
  EngineArray<double> ramp;
  ramp.Dimension(3, 0, 0, 0);
  ramp.At(0) = 0.5;
  ramp.At(1) = 1.0;
  ramp.At(2) = 1.2;  // 306: its low byte
  SetShadingRamp(ramp);
  ASSERT_EQ(ShadingRamp.Count(), 3);
  EXPECT_EQ(ShadingRamp[0], 127);
  EXPECT_EQ(ShadingRamp[1], 255);
  EXPECT_EQ(ShadingRamp[2], 50);
  EXPECT_EQ(Renderer3D->Slot(1)->meshes[0].rampTexture, 0u);
  Scene();
  SetLight(-2, 0, 0, 0, 10, 0, 0, 0, 1);
  DrawObject(1, 0);
  EXPECT_NE(Renderer3D->Slot(1)->meshes[0].rampTexture, 0u);
}

TEST_F(Scene3DTest, AnEmptyRampArrayIsAnIndexError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EngineArray<double> empty;
  EXPECT_EXIT(SetShadingRamp(empty), ::testing::ExitedWithCode(9), "");
}

TEST_F(Scene3DTest, CelShadingStepsTheColourAndOutlinesWithCullingOn) {
  BuildCube(1, 1, kCubeColours);
  const int edge = static_cast<int>(EdgeColumn(1, 4));
  const struct {
    const char* what;
    double lightZ, cull;
    Rgb centre, outsideEdge;
  } cases[] = {
      {"lit, no culling", 10, 0, kRed, kWhite},
      {"lit, culling on", 10, 1, kRed, kBlack},
      {"light behind: the ramp's dark end", -10, 1, {100, 0, 0}, kBlack},
  };
  for (const auto& c : cases) {
    Scene();
    ClearTo(kWhite);
    SetCullMode(c.cull);
    SetLight(-2, 0, 0, 0, c.lightZ, 0, 0, 0, 1);
    DrawObject(1, 0);
    EXPECT_TRUE(Within(PixelAt(320, 240), c.centre, 3)) << c.what << ": " << PixelAt(320, 240);
    EXPECT_EQ(PixelAt(edge + 1, 240), c.outsideEdge) << c.what;
    EXPECT_EQ(PixelAt(edge + 12, 240), kWhite) << c.what;
  }
}

// ---- Bump mapping ----

TEST_F(Scene3DTest, Dot3OfTheLightAndTheNormalMap) {
  if (!GLEntryPoints.glActiveTextureARB || !GLEntryPoints.glClientActiveTextureARB) GTEST_SKIP() << "no multitexture";
  // The colour texture is white; the normal map is flat (facing the light)
  // on its left half and tilted a quarter turn on its right half.
  WriteBitmap(Path("white.bmp"), 16, 16, [](int, int) { return kWhite; });
  WriteBitmap(Path("normals.bmp"), 16, 16,
              [](int x, int) { return x < 8 ? Rgb{128, 128, 255} : Rgb{255, 128, 128}; });
  ASSERT_TRUE(Renderer->LoadSprite(10, Path("white.bmp").c_str(), -1, false));
  ASSERT_TRUE(Renderer->LoadSprite(11, Path("normals.bmp").c_str(), -1, false));
  BuildQuad(2, 1.5f);
  Scene();
  SetObjectTextures(10, 11);
  SetLight(-1, 0, 0, 0, 10, 0, 0, 0, 1);
  DrawObject(2, 0);
  EXPECT_TRUE(Within(PixelAt(280, 240), kWhite, 6)) << PixelAt(280, 240);
  EXPECT_TRUE(Within(PixelAt(360, 240), kBlack, 6)) << PixelAt(360, 240);
  // The draw leaves both units modulating again.
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
}

// ---- Stencil shadows ----

class Shadow3D : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    if (bits == 0) GTEST_SKIP() << "no stencil buffer";
    // A white floor at y = -1, clockwise seen from above, and a cube.
    Renderer3D->BeginObject(1, 0);
    const float f[4][2] = {{-4, 4}, {4, 4}, {4, -4}, {-4, -4}};
    for (int k : {0, 1, 2, 0, 2, 3}) AddObjectVertex(f[k][0], -1, f[k][1], 0, 0, C(kWhite));
    EndObject();
    const Rgb white[6] = {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite};
    BuildCube(2, 0.5f, white);
  }
  // Floor and cube drawn without culling; then the cube's shadow from a
  // light 3 units above it, cast with the given cull mode in force.
  void DrawScene(double cull) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Begin3DScene(1, 100, 60);
    SetCamera(0, 3, 6, 0, 0, 0);
    DrawObject(1, 0);
    DrawObject(2, 0);
    SetCullMode(cull);
    SetLight(-3, 0, 0, 3, 0, 0, 0, 0, 1);
    EXPECT_EQ(Renderer3D->shadowPass, 1);
    DrawObject(2, 0);
    SetLight(-3, 0, 0, 3, 0, 0, 0, 0, 0);
    EXPECT_EQ(Renderer3D->shadowPass, 0);
  }
};

TEST_F(Shadow3D, TheFloorIsDarkenedUnderTheVolumeAndUntouchedElsewhere) {
  for (double cull : {0.0, 1.0, -1.0}) {
    DrawScene(cull);
    EXPECT_TRUE(Within(PixelOf(0, -1, 0.7), kGrey, 3)) << "cull " << cull << ": " << PixelOf(0, -1, 0.7);
    EXPECT_TRUE(Within(PixelOf(-0.7, -1, 0.3), kGrey, 3)) << "cull " << cull;
    EXPECT_EQ(PixelOf(2.5, -1, 0.7), kWhite) << "cull " << cull;
    EXPECT_EQ(PixelOf(0, -1, 2.5), kWhite) << "cull " << cull;
    // The scene's state is back: depth test on, the cull mode re-applied.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE) != 0, cull != 0);
  }
}

TEST_F(Shadow3D, ShadowsWorkInAnOffScreenScreen) {
  if (!GLEntryPoints.glBindFramebufferEXT) GTEST_SKIP() << "no framebuffer objects";
  Renderer->CreateRenderTarget(0, 40, 640, 480);
  Renderer->UseRenderTarget(0);
  ASSERT_TRUE(Renderer->RenderTargets[0].Usable());
  DrawScene(0);
  float wx = 0, wy = 0;
  double x = 0, y = 0, d = 0;
  ProjectPoint(0, -1, 0.7, x, y, d);
  wx = static_cast<float>(x);
  wy = static_cast<float>(y);
  uint8_t p[4] = {};
  glReadPixels(static_cast<int>(wx), 479 - static_cast<int>(wy), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_TRUE(Within(Rgb{p[0], p[1], p[2]}, kGrey, 3)) << Rgb{p[0], p[1], p[2]};
  Renderer->EndRenderTarget();
}

// ---- Shaders ----

class Shader3D : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!GLEntryPoints.glCreateShaderObjectARB) GTEST_SKIP() << "no shader objects";
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
};

TEST_F(Shader3D, AShaderPairColoursTheMeshThroughItsUniform) {
  const std::string vs = Write("tint.vert", "void main() { gl_Position = ftransform(); }\n");
  const std::string fs = Write("tint.frag",
                               "uniform float tint;\n"
                               "void main() { gl_FragColor = vec4(tint, 1.0 - tint, 0.25, 1.0); }\n");
  BuildQuad(2, 1.5f);
  ASSERT_EQ(LoadShader(3, EngineString(vs.c_str()), EngineString(fs.c_str())), 1);
  Scene();
  UseShader(3);
  SetShaderUniform(EngineString("tint"), 0.75);
  SetShaderUniform(EngineString("unused"), 0.1);  // not in the program: nothing
  DrawObject(2, 0);
  EXPECT_TRUE(Within(PixelAt(320, 240), Rgb{191, 64, 64}, 2)) << PixelAt(320, 240);
  // The frame end returns to the fixed-function pipeline.
  Reset3DFrameState();
  Scene();
  DrawObject(2, 0);
  EXPECT_EQ(PixelAt(320, 240), kWhite);
  // Only a fragment shader: a program of that one shader.
  ASSERT_EQ(LoadShader(4, EngineString(""), EngineString(fs.c_str())), 1);
  EXPECT_EQ(Renderer3D->shaders[4].vertexShader, 0u);
}

TEST_F(Shader3D, ErrorsAndMissingFilesAreReportedNotFatal) {
  const std::string vs = Write("ok.vert", "void main() { gl_Position = ftransform(); }\n");
  const std::string bad = Write("bad.frag", "void main() { this is not a shader }\n");
  EXPECT_EQ(LoadShader(5, EngineString(vs.c_str()), EngineString(bad.c_str())), 0);
  const std::string log = ErrorLog();
  EXPECT_FALSE(log.empty());
  EXPECT_NE(log.find("error"), std::string::npos) << log;
  // Missing files: no stage, no program, no crash.
  EXPECT_EQ(LoadShader(6, EngineString(Path("none.vert").c_str()), EngineString(Path("none.frag").c_str())), 0);
  EXPECT_EQ(Renderer3D->shaders[6].program, 0u);
  // In debug mode the log goes to the debug output instead.
  ProjectSettings.debugMode = 1;
  const size_t before = ErrorLog().size();
  EXPECT_EQ(LoadShader(5, EngineString(vs.c_str()), EngineString(bad.c_str())), 0);
  EXPECT_EQ(ErrorLog().size(), before);
}

TEST_F(Scene3DTest, WithoutShaderSupportLoadingSaysSoOnce) {
  GLEntryPoints.glCreateShaderObjectARB = nullptr;
  EXPECT_EQ(LoadShader(1, EngineString("a.vert"), EngineString("a.frag")), 0);
  EXPECT_EQ(LoadShader(2, EngineString("a.vert"), EngineString("a.frag")), 0);
  const std::string log = ErrorLog();
  const std::string message = "No OpenGL 2.0 Shader Support";
  ASSERT_NE(log.find(message), std::string::npos) << log;
  EXPECT_EQ(log.find(message, log.find(message) + 1), std::string::npos) << log;
  GLEntryPoints.glUseProgramObjectARB = nullptr;
  UseShader(1);  // nothing to call: nothing happens
}

// ---- Debug shapes ----

TEST_F(Scene3DTest, DebugShapesDrawInTheirColoursAndLeaveTheStateAsFound) {
  const struct {
    const char* what;
    std::function<void()> draw;
    double x, y, z;
    Rgb colour;
  } cases[] = {
      {"line", [] { DrawLine3D(-2, 0.5, 0, 2, 0.5, 0, 3, C(kGreen)); }, 1, 0.5, 0, kGreen},
      {"line width 0 draws width 1", [] { DrawLine3D(-2, 0.5, 0, 2, 0.5, 0, 0, C(kGreen)); }, 1, 0.5, 0, kGreen},
      {"point", [] { DrawPoint3D(0.5, -0.5, 0, 12, C(kBlue)); }, 0.5, -0.5, 0, kBlue},
      {"axes: x in red", [] { DrawAxes3D(0, 0, 0); }, 0.5, 0, 0, kRed},
      {"wire sphere", [] {
         const float c[3] = {0, 0, 0};
         Renderer3D->DrawWireSphere(c, 1, C(kYellow), 3);
       }, 0, 1, 0, kYellow},
      {"wire box", [] {
         const float c[3] = {0, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, d[3] = {0, 0, 1};
         Renderer3D->DrawWireBox(c, a, b, d, C(kRed), 3);
       }, 0, 1, 1, kRed},
  };
  for (const auto& c : cases) {
    for (bool lit : {false, true}) {
      Scene();
      if (lit) SetLight(0, C(kWhite), 0, 0, 0, 0, 0, -1, 180);
      c.draw();
      EXPECT_TRUE(Within(PixelOf(c.x, c.y, c.z), c.colour, 40)) << c.what << ": " << PixelOf(c.x, c.y, c.z);
      EXPECT_EQ(glIsEnabled(GL_LIGHTING) != 0, lit) << c.what;
      GLfloat width = 0, size = 0;
      glGetFloatv(GL_LINE_WIDTH, &width);
      glGetFloatv(GL_POINT_SIZE, &size);
      EXPECT_EQ(width, 1);
      EXPECT_EQ(size, 1);
    }
  }
}

TEST_F(Scene3DTest, CollisionQueriesDrawTheirShapesInDebugMode) {
  const Rgb white[6] = {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite};
  BuildCube(1, 1, white);
  ProjectSettings.debugMode = 1;
  Scene();
  // A sphere touching the cube: red; a box far off: green.
  EXPECT_EQ(CollideObjectSphere(1, 0, 0.5, 1.2, 0, 1.2), 1);
  EXPECT_TRUE(Within(PixelOf(1.2, 0.5, 1.2), kRed, 60)) << PixelOf(1.2, 0.5, 1.2);
  EXPECT_EQ(CollideObjectBox(1, 0, -2.5, 0, 0, 1, 1), 0);
  EXPECT_TRUE(Within(PixelOf(-2.5, 0.5, 0.5), kGreen, 60)) << PixelOf(-2.5, 0.5, 0.5);
  // A ray from in front through the cube: 4 units to the front face.
  EXPECT_NEAR(CollideObjectRay(1, 0, 0, 0, 5, 0, 0, -1), 4, 0.05);
  // Scaling the object does not grow it for the queries.
  SetModelScale(3, 3, 3);
  EXPECT_EQ(CollideObjectSphere(1, 0, 0.2, 2.5, 0, 0), 0);
}

}  // namespace
