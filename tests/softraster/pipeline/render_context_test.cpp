// The render context: start-up state, projection and modelview operations,
// look-at against a double-precision reference and, bit for bit, against its
// fixed-point steps written out here, viewport clamping, culling and the
// reset, drawn into a guarded 320 x 240 frame.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <memory>

#include "tests/softraster/pipeline/context_fixture.h"

namespace {

using namespace swr;
using swr_test::FrameFixture;
using swr_test::kHeight;
using swr_test::kWidth;

constexpr int32_t kOne = 65536;

TEST(RenderContextStart, DrawsAtOnceBeforeAnyReset) {
  // The state a context has before the video device resets it.
  auto fresh = std::make_unique<RenderContext>();
  EXPECT_EQ(fresh->RecordingSlot, -1);
  EXPECT_EQ(fresh->ModelViewTop, 0);
  EXPECT_EQ(fresh->Texels, nullptr);
  EXPECT_EQ(fresh->Lighting, 0);
  EXPECT_EQ(fresh->MeshRecords.count, 0);
  EXPECT_TRUE(fresh->Rasterizer.Subdivide);
  EXPECT_EQ(fresh->Geometry.CullMode, 2);
  EXPECT_EQ(fresh->Geometry.Rasterizer, &fresh->Rasterizer);
}

using RenderContextTest = FrameFixture;

TEST_F(RenderContextTest, ResetState) {
  RenderContext& c = Context();
  EXPECT_EQ(c.ColourKey, 0xF810);
  EXPECT_EQ(c.ColourKeyEnabled, 1);
  EXPECT_EQ(c.RecordingSlot, -1);
  EXPECT_EQ(c.DepthTest, 0);
  EXPECT_FALSE(c.Rasterizer.Subdivide);
  EXPECT_EQ(c.Pitch, kWidth);
  EXPECT_EQ(c.BufferHeight, kHeight);

  EXPECT_EQ(ReserveMeshes(3), 0);
  BeginMesh(1);
  ResetContext(colour(), depth(), kWidth, kHeight);
  EXPECT_EQ(c.RecordingSlot, -1);
  EXPECT_EQ(c.MeshRecords.count, 0);
  EXPECT_EQ(c.MeshRecords.data, nullptr);
  EXPECT_EQ(ReserveMeshes(1), 0);

  uint16_t other[4];
  SetFrameBuffers(other, other + 2);
  EXPECT_EQ(c.ColourBuffer, other);
  EXPECT_EQ(c.DepthBuffer, other + 2);
  EXPECT_EQ(c.Pitch, kWidth);
  SetFrameBuffers(colour(), depth());
}

TEST_F(RenderContextTest, OrthoOfTheTwoDimensionalViewport) {
  // The builder's own worked values are checked with the fixed point.
  SetOrtho(0, 320, 240, 0, -1.0f, 1.0f);
  FixedMatrix expected;
  BuildOrthoMatrix(expected, 0, 320 * kOne, 240 * kOne, 0, -kOne, kOne);
  EXPECT_EQ(Context().Projection, expected);
  EXPECT_EQ(Context().Projection.m[0], 409);
  // Whole-number bounds beyond 16.16 saturate rather than wrap.
  SetOrtho(0, 40000, 240, 0, -1.0f, 1.0f);
  BuildOrthoMatrix(expected, 0, INT32_MAX, 240 * kOne, 0, -kOne, kOne);
  EXPECT_EQ(Context().Projection, expected);
}

TEST_F(RenderContextTest, ModelViewStack) {
  RenderContext& c = Context();
  FixedMatrix marked = FixedMatrix::Identity();
  marked.m[3] = 12345;
  c.ModelView[0] = marked;

  PushModelView();
  EXPECT_EQ(c.ModelViewTop, 1);
  EXPECT_EQ(c.ModelView[1], marked);
  LoadIdentityModelView();
  EXPECT_EQ(c.ModelView[1], FixedMatrix::Identity());
  PopModelView();
  EXPECT_EQ(c.ModelViewTop, 0);
  EXPECT_EQ(c.ModelView[0], marked);
  PopModelView();
  EXPECT_EQ(c.ModelViewTop, 0);
  EXPECT_EQ(c.ModelView[0], marked);

  // Pushes beyond the 16 entries are ignored; the top stays the last entry.
  for (int i = 0; i < 20; ++i) PushModelView();
  EXPECT_EQ(c.ModelViewTop, kModelViewDepth - 1);
  EXPECT_EQ(c.ModelView[kModelViewDepth - 1], marked);
  for (int i = 0; i < 20; ++i) PopModelView();
  EXPECT_EQ(c.ModelViewTop, 0);
}

TEST_F(RenderContextTest, MultiplyModelViewReadsColumnOrder) {
  RenderContext& c = Context();
  LoadIdentityModelView();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MultiplyModelView(identity);
  EXPECT_EQ(c.ModelView[0], FixedMatrix::Identity());
  float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5f, -3.0f, 0.25f, 1};
  MultiplyModelView(translate);
  EXPECT_EQ(c.ModelView[0].m[3], 5 * kOne / 2);
  EXPECT_EQ(c.ModelView[0].m[7], -3 * kOne);
  EXPECT_EQ(c.ModelView[0].m[11], kOne / 4);
  // It acts before the existing top: scaling after the translation scales
  // the vertex, not the translation.
  const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  MultiplyModelView(scale);
  EXPECT_EQ(c.ModelView[0].m[0], 2 * kOne);
  EXPECT_EQ(c.ModelView[0].m[3], 5 * kOne / 2);
}

// The view matrix in doubles: rows side, up, -forward, translated by -eye.
std::array<double, 16> ReferenceLookAt(const std::array<double, 9>& a) {
  auto normalise = [](std::array<double, 3> v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::array<double, 3>{v[0] / l, v[1] / l, v[2] / l};
  };
  auto cross = [](std::array<double, 3> p, std::array<double, 3> q) {
    return std::array<double, 3>{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
  };
  const std::array<double, 3> eye = {a[0], a[1], a[2]}, up = {a[6], a[7], a[8]};
  const auto f = normalise({a[3] - a[0], a[4] - a[1], a[5] - a[2]});
  const auto s = normalise(cross(f, up));
  const auto u = cross(s, f);
  const std::array<double, 3> rows[3] = {s, u, {-f[0], -f[1], -f[2]}};
  std::array<double, 16> m{};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) m[4 * r + k] = rows[r][k];
    m[4 * r + 3] = -(rows[r][0] * eye[0] + rows[r][1] * eye[1] + rows[r][2] * eye[2]);
  }
  m[15] = 1;
  return m;
}

TEST_F(RenderContextTest, LookAtAgainstDoubleReference) {
  RenderContext& c = Context();
  LookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
  EXPECT_EQ(c.ModelView[0], FixedMatrix::Identity());

  // Eyes far from the target: the squared length no longer fits 32 bits
  // from about 181 units on.
  const std::array<double, 9> cases[] = {
      {0, 0, 200, 0, 0, 0, 0, 1, 0},       {1000, 300, -700, 10, 20, 30, 0, 1, 0}, {5, 5, 5, 0, 0, 0, 0, 0, 1},
      {20000, 0, 0, -20000, 0, 0, 0, 1, 0}, {1, 2, 3, 1.5, 2.5, 2, 0.3, 1, 0.1},    {0, 0, 0, 0, 0, -0.001, 0, 1, 0},
      // An up vector of a hundredth: a side whose 16.16 squared length (6)
      // is too coarse for its root.
      {0, 0, 5, 0, 0, 0, 0, 0.01, 0},
  };
  for (const auto& a : cases) {
    LookAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    const auto expected = ReferenceLookAt(a);
    const double eyeLength = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double distance = std::hypot(a[3] - a[0], a[4] - a[1], a[5] - a[2]);
    // Below 181 units the root of the 16.16 squared length has about
    // 65536 / distance significant units; beyond, the vector is scaled first.
    const double axisTolerance = 16 + (distance < 181 ? distance / 2 : 0);
    for (int i = 0; i < 16; ++i) {
      const double tolerance = (i % 4 == 3) ? axisTolerance * (1 + eyeLength) : axisTolerance;
      EXPECT_NEAR(c.ModelView[0].m[i], expected[i] * kOne, tolerance) << "element " << i << " eye " << a[0];
    }
  }
  // Far eye on the axis: a translation.
  LookAt(0, 0, 200, 0, 0, 0, 0, 1, 0);
  EXPECT_NEAR(c.ModelView[0].m[11], -200 * kOne, 256);
  EXPECT_NEAR(c.ModelView[0].m[10], kOne, 2);

  // Eye on the target: rows 0 to 2 vanish. Forward along up: rows 0 and 1.
  LookAt(1, 2, 3, 1, 2, 3, 0, 1, 0);
  FixedMatrix expected{};
  expected.m[15] = kOne;
  EXPECT_EQ(c.ModelView[0], expected);
  LookAt(0, 0, 0, 0, 5, 0, 0, 1, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.ModelView[0].m[i], 0) << i;
  EXPECT_NEAR(c.ModelView[0].m[9], -kOne, 16);
}

// The look-at view as the renderer's fixed-point steps define it, written
// out here on their own: inputs times 65536 truncated; forward := target -
// eye, normalised by its inverse square root (table seed, three Newton
// steps) of the 16.16 sum of squares; side := forward x up and normalised the
// same way; up := side x forward; the view rows times the translation by
// -eye. Every product and sum in 64 bits, shifted right by 16 once.
FixedMatrix StepwiseLookAt(const std::array<float, 9>& a) {
  auto fixed = [](float v) { return static_cast<int32_t>(v * 65536.0f); };
  auto product = [](int64_t p, int64_t q) { return static_cast<int32_t>((p * q) >> 16); };
  auto inverseRoot = [&product](int32_t x) -> int32_t {
    if (x == 0) return 0x7FFFFFFF;
    if (x == 0x10000) return 0x10000;
    const int z = std::countl_zero(static_cast<uint32_t>(x));
    const int i = (x >> (28 - z)) & 7;
    const int e = z - 16;
    int32_t y = static_cast<int32_t>(65536.0 / std::sqrt(2.0 + i / 4.0)) * 2;
    y = e > 0 ? y << ((e + 1) / 2) : y >> (-e / 2);
    if (e % 2 != 0) y = product(y, 46340);
    for (int step = 0; step < 3; ++step) y = product(y >> 1, 0x30000 - product(y, product(y, x)));
    return y;
  };
  auto normalise = [&](std::array<int32_t, 3>& v) {
    const int64_t sum = int64_t{v[0]} * v[0] + int64_t{v[1]} * v[1] + int64_t{v[2]} * v[2];
    const int32_t n = inverseRoot(static_cast<int32_t>(sum >> 16));
    for (int32_t& c : v) c = product(c, n);
  };
  auto cross = [](const std::array<int32_t, 3>& p, const std::array<int32_t, 3>& q) {
    auto difference = [](int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
      return static_cast<int32_t>((int64_t{a1} * b1 - int64_t{a2} * b2) >> 16);
    };
    return std::array<int32_t, 3>{difference(p[1], q[2], p[2], q[1]), difference(p[2], q[0], p[0], q[2]),
                                  difference(p[0], q[1], p[1], q[0])};
  };
  const std::array<int32_t, 3> eye = {fixed(a[0]), fixed(a[1]), fixed(a[2])};
  const std::array<int32_t, 3> up = {fixed(a[6]), fixed(a[7]), fixed(a[8])};
  std::array<int32_t, 3> f = {fixed(a[3]) - eye[0], fixed(a[4]) - eye[1], fixed(a[5]) - eye[2]};
  normalise(f);
  std::array<int32_t, 3> s = cross(f, up);
  normalise(s);
  const std::array<int32_t, 3> u = cross(s, f);
  int32_t view[16] = {s[0], s[1], s[2], 0, u[0], u[1], u[2], 0, -f[0], -f[1], -f[2], 0, 0, 0, 0, 65536};
  int32_t translate[16] = {65536, 0, 0, -eye[0], 0, 65536, 0, -eye[1], 0, 0, 65536, -eye[2], 0, 0, 0, 65536};
  FixedMatrix out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      int64_t sum = 0;
      for (int k = 0; k < 4; ++k) sum += int64_t{view[4 * r + k]} * translate[4 * k + c];
      out.m[4 * r + c] = static_cast<int32_t>(sum >> 16);
    }
  }
  return out;
}

TEST_F(RenderContextTest, LookAtFollowsTheStepsExactlyForSteepCameras) {
  // Cameras pitched from 50 to 87 degrees above their target, up (0, 1, 0)
  // or tilted: the side vector forward x up is shorter than 0.5, with no
  // component reaching 0.5, yet the steps' own arithmetic holds (down to a
  // side of 0.05 here), so the view is theirs to the last bit.
  const std::array<float, 9> cameras[] = {
      {3, 8, 2, 0, 0, 0, 0, 1, 0},              // 65.7 degrees
      {-1, 4, -1, 0, 0, 0, 0, 1, 0},            // 70.5
      {2, 10, -1.5f, 0.5f, 0, 0.25f, 0, 1, 0},  // 77.0
      {1.5f, 3, 2, 0, 0, 0, 0.2f, 1, 0.1f},     // 50.2, tilted up vector
      {0.2f, 5, 0.35f, 0, 0, 0, 0, 1, 0},       // 85.4
      {-0.15f, 4.5f, 0.16f, 0, 0.2f, 0, 0, 1, 0},  // 87.1
      {30, 100, -20, 5, 2, 1, 0, 1, 0},         // 71.6, 103 units away
  };
  for (const auto& a : cameras) {
    LookAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    const FixedMatrix expected = StepwiseLookAt(a);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(Context().ModelView[0].m[i], expected.m[i]) << "element " << i << " eye " << a[0] << ", " << a[1];
  }
}

TEST_F(RenderContextTest, StateSwitches) {
  RenderContext& c = Context();
  struct Case {
    int32_t face, mode;
  } cull[] = {{0x404, 2}, {0x405, 1}, {0, 0}, {1, 0}, {0x406, 0}, {-1, 0}};
  for (const Case& k : cull) {
    SetCullFace(k.face);
    EXPECT_EQ(c.Geometry.CullMode, k.mode) << k.face;
  }
  SetDepthTest(5);
  EXPECT_EQ(c.DepthTest, 1);
  SetDepthTest(0);
  EXPECT_EQ(c.DepthTest, 0);
  SetColourKey(0x1234, 0);
  EXPECT_EQ(c.ColourKey, 0x1234);
  EXPECT_EQ(c.ColourKeyEnabled, 0);

  const uint16_t texels[4] = {1, 2, 3, 4};
  SetTexture(texels, 2, 2);
  EXPECT_EQ(c.Texels, texels);
  EXPECT_EQ(c.TextureWidth, 2);
  // A texture without texels is no texture.
  SetTexture(texels, 0, 2);
  EXPECT_EQ(c.Texels, nullptr);
  EXPECT_EQ(c.TextureHeight, 0);
}

TEST_F(RenderContextTest, ViewportClampsTheClipRectangleBothWays) {
  const RasterizerSubdivAffine& r = Context().Rasterizer;
  SetViewport(-10, -20, 100, 50);
  EXPECT_EQ((std::array<int32_t, 4>{r.MinX, r.MinY, r.MaxX, r.MaxY}), (std::array<int32_t, 4>{0, 0, 90, 30}));
  SetViewport(300, 200, 100, 100);
  EXPECT_EQ((std::array<int32_t, 4>{r.MinX, r.MinY, r.MaxX, r.MaxY}), (std::array<int32_t, 4>{300, 200, 320, 240}));

  // A quad over the whole viewport fills only the part inside the buffer.
  Setup2D(300, 200, 100, 100);
  const float quad[] = {0, 0, 0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100, 0, 0, 0};
  DrawVertexList(kTriangleFan, 4, quad, 0, 0, 0, 0, 0);
  EXPECT_EQ(Written(), 20 * 40);
  for (int32_t y = 200; y < kHeight; ++y) {
    for (int32_t x = 300; x < kWidth; ++x) ASSERT_EQ(colour()[y * kWidth + x], 0xFFFF) << x << "," << y;
  }
  // A reset into smaller buffers cuts the rectangle back too.
  ResetContext(colour(), depth(), 310, 100);
  EXPECT_EQ((std::array<int32_t, 4>{r.MinX, r.MinY, r.MaxX, r.MaxY}), (std::array<int32_t, 4>{300, 100, 310, 100}));
}

// The 2D set-up culls with 0x404: triangles counter-clockwise on the screen
// are drawn, as the desktop renderer draws them, and clockwise ones dropped.
TEST_F(RenderContextTest, CullFaceKeepsCounterClockwiseOnScreen) {
  const float counterClockwise[] = {10, 10, 0, 0, 10, 50, 0, 0, 50, 10, 0, 0};
  const float clockwise[] = {10, 10, 0, 0, 50, 10, 0, 0, 10, 50, 0, 0};
  struct Case {
    int32_t face;
    bool ccwDrawn, cwDrawn;
  } cases[] = {{0x404, true, false}, {0x405, false, true}, {0, true, true}};
  for (const Case& c : cases) {
    for (const float* list : {counterClockwise, clockwise}) {
      std::fill(colour(), colour() + kWidth * kHeight, 0);
      SetCullFace(c.face);
      DrawVertexList(kTriangleList, 3, list, 0, 0, 0, 0, 0);
      const bool drawn = Written() > 700;
      EXPECT_EQ(drawn, list == counterClockwise ? c.ccwDrawn : c.cwDrawn) << c.face;
      if (!drawn) {
        EXPECT_EQ(Written(), 0);
      }
    }
  }
}

TEST_F(RenderContextTest, VariantFollowsTheStateAtDrawingTime) {
  RenderContext& c = Context();
  const uint16_t texels[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  // x, y, u, v, r, g, b, a: a textured, coloured polygon.
  const float polygon[] = {10, 10, 0, 0, 1, 1, 1, 1, 10, 50, 0, 1, 1, 1, 1, 1, 50, 10, 1, 0, 1, 1, 1, 1};
  struct Case {
    bool texture, depthTest;
    int32_t variant;
  } cases[] = {{false, false, 4}, {true, false, 12}, {false, true, 5}, {true, true, 13}};
  for (const Case& k : cases) {
    SetTexture(k.texture ? texels : nullptr, 2, 2);
    SetDepthTest(k.depthTest);
    DrawVertexList(kTriangleFan, 3, polygon, 0, 0, 1, 1, 1);
    EXPECT_EQ(c.Rasterizer.VaryingCount, VariantVaryingCount(k.variant));
    EXPECT_EQ(c.Rasterizer.TriangleFunction, TriangleRasterizerFor(k.variant));
  }
  // Normals choose a lit variant only while lighting is on.
  const float lit[] = {10, 10, 0, 1, 0, 0, 10, 50, 0, 1, 0, 0, 50, 10, 0, 1, 0, 0};
  SetTexture(nullptr, 0, 0);
  SetDepthTest(0);
  DrawVertexList(kTriangleFan, 3, lit, 0, 1, 0, 0, 0);
  EXPECT_EQ(c.Rasterizer.TriangleFunction, TriangleRasterizerFor(0));
  c.Lighting = 1;
  DrawVertexList(kTriangleFan, 3, lit, 0, 1, 0, 0, 0);
  EXPECT_EQ(c.Rasterizer.TriangleFunction, TriangleRasterizerFor(2));
  EXPECT_EQ(c.Rasterizer.VaryingCount, 1);
}

}  // namespace

namespace {

using namespace swr;
using RenderContextLightTest = swr_test::FrameFixture;

// Full light leaves a colour exactly as unlit; light at a right angle halves
// it. Drawn end to end: the vertex stage's light scale must be the one the
// pixel stage reads.
TEST_F(RenderContextLightTest, FullLightGivesTheUnlitColour) {
  RenderContext& c = Context();
  c.LightDirection[0] = 0;
  c.LightDirection[1] = 0;
  c.LightDirection[2] = 65536;
  auto draw = [&](float nx, float nz, int32_t lighting) {
    std::fill(colour(), colour() + swr_test::kWidth * swr_test::kHeight, 0);
    c.Lighting = lighting;
    // x, y, z, nx, ny, nz, u, v, r, g, b, a
    const float list[] = {10, 10, 0, nx, 0, nz, 0, 0, 1.0f, 0.6f, 0.2f, 1,
                          10, 50, 0, nx, 0, nz, 0, 0, 1.0f, 0.6f, 0.2f, 1,
                          50, 10, 0, nx, 0, nz, 0, 0, 1.0f, 0.6f, 0.2f, 1};
    DrawVertexList(kTriangleList, 3, list, 1, 1, 0, 1, 1);
    return colour()[20 * swr_test::kWidth + 20];
  };
  const uint16_t unlit = draw(0, 1, 0);
  ASSERT_NE(unlit, 0);
  EXPECT_EQ(draw(0, 1, 1), unlit);
  EXPECT_EQ(c.Rasterizer.VaryingCount, 4);  // r, g, b, light: a lit variant
  const uint16_t half = draw(1, 0, 1);
  EXPECT_EQ(half >> 11, (unlit >> 11) / 2);
  EXPECT_EQ(draw(0, -1, 1), 0);
}

}  // namespace
