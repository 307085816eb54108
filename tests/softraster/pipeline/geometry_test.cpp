// The geometry stage: vertex transform and light, the vertex cache and
// batching, clipping (against a double-precision reference), projection,
// culling classes and the emission order, seen through a recording
// rasterizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "softraster/pipeline/geometry_processor.h"
#include "softraster/pipeline/rasterizer.h"
#include "softraster/pipeline/render_context.h"

namespace {

using namespace swr;

constexpr int32_t kOne = 65536;

// Records every primitive it receives: the vertices by value and their
// positions in the processor's clip-vertex buffer.
class RecordingRasterizer : public IRasterizer {
 public:
  int32_t varyings = 0;
  const ClipVertex* buffer = nullptr;
  std::vector<std::vector<ClipVertex>> primitives;
  std::vector<std::vector<int>> numbers;

  int32_t GetVaryingCount() const override { return varyings; }
  void SetClipRect(int32_t, int32_t, int32_t, int32_t) override {}
  void DrawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) override { Record({a, b, c}); }
  void DrawLine(const ClipVertex* a, const ClipVertex* b) override { Record({a, b}); }
  void DrawPoint(const ClipVertex* p) override { Record({p}); }

 private:
  void Record(std::initializer_list<const ClipVertex*> vertices) {
    std::vector<ClipVertex> copy;
    std::vector<int> where;
    for (const ClipVertex* v : vertices) {
      copy.push_back(*v);
      where.push_back(static_cast<int>(v - buffer));
    }
    primitives.push_back(copy);
    numbers.push_back(where);
  }
};

FixedVertex At(double x, double y, double z = 0) {
  FixedVertex v{};
  v.x = static_cast<int32_t>(std::lround(x * kOne));
  v.y = static_cast<int32_t>(std::lround(y * kOne));
  v.z = static_cast<int32_t>(std::lround(z * kOne));
  v.r = v.g = v.b = kOne;
  return v;
}

// A processor drawing into a recorder, with an identity MVP so that object
// coordinates are clip coordinates (w = 1).
class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    processor = std::make_unique<GeometryProcessor>(&recorder);
    recorder.buffer = processor->ClipVertices;
    processor->SetViewport(0, 0, 320, 240);
    processor->SetCullMode(0);
    processor->SetVertexFunction(kFormatNone);
    Context().MVP = FixedMatrix::Identity();
  }

  void Draw(const std::vector<FixedVertex>& vertices, const std::vector<int32_t>& indices) {
    processor->SetVertexArray(0, sizeof(FixedVertex), vertices.data());
    processor->DrawTriangles(static_cast<int32_t>(indices.size()), indices.data());
  }

  // Sum of the emitted triangles' screen areas in square pixels; every
  // triangle must arrive counter-clockwise on the screen (area >= 0).
  double EmittedArea() const {
    double total = 0;
    for (const auto& t : recorder.primitives) {
      const double a = (double(t[0].x) - t[1].x) * (double(t[2].y) - t[1].y) -
                       (double(t[0].y) - t[1].y) * (double(t[2].x) - t[1].x);
      EXPECT_GE(a, 0.0);
      total += a / 2.0 / 256.0;
    }
    return total;
  }

  RecordingRasterizer recorder;
  std::unique_ptr<GeometryProcessor> processor;
};

TEST_F(GeometryTest, ViewportAndConstruction) {
  GeometryProcessor fresh(&recorder);
  EXPECT_EQ(fresh.CullMode, 2);
  EXPECT_EQ(fresh.VertexFunction, nullptr);
  EXPECT_EQ(fresh.DepthHalfRange, 536870911);
  EXPECT_EQ(fresh.DepthCentre, 536870911);
  EXPECT_EQ(processor->CentreX, 160 * kOne);
  EXPECT_EQ(processor->CentreY, 120 * kOne);
  EXPECT_EQ(processor->HalfWidth, 160);
  EXPECT_EQ(processor->HalfHeight, 120);
  processor->SetViewport(0, 0, 321, 240);
  EXPECT_EQ(processor->HalfWidth, 160);
}

TEST_F(GeometryTest, TransformAndLightOfOneVertex) {
  ClipVertex out{};
  TransformVertex<kFormatNone>(At(1, 2, 3), out);
  EXPECT_EQ(out.x, 1 * kOne);
  EXPECT_EQ(out.y, 2 * kOne);
  EXPECT_EQ(out.z, 3 * kOne);
  EXPECT_EQ(out.w, kOne);

  FixedVertex v = At(0, 0, 0);
  v.u = 11;
  v.v = 22;
  v.r = 33;
  v.g = 44;
  v.b = 55;
  TransformVertex<kFormatTC>(v, out);
  EXPECT_EQ((std::array<int32_t, 5>{out.varying[0], out.varying[1], out.varying[2], out.varying[3], out.varying[4]}),
            (std::array<int32_t, 5>{11, 22, 33, 44, 55}));

  // Full light (facing the light) is kFullLight, which the pixel stage
  // treats as the unlit colour; a right angle gives half, facing away none.
  RenderContext& c = Context();
  c.LightDirection[0] = 0;
  c.LightDirection[1] = 0;
  c.LightDirection[2] = kOne;
  struct Case {
    int32_t nx, ny, nz, light;
  } cases[] = {{0, 0, kOne, kFullLight * kOne}, {kOne, 0, 0, kFullLight / 2 * kOne}, {0, 0, -kOne, 0}};
  for (const Case& cs : cases) {
    v.nx = cs.nx;
    v.ny = cs.ny;
    v.nz = cs.nz;
    TransformVertex<kFormatCN>(v, out);
    EXPECT_EQ(out.varying[3], cs.light);
    TransformVertex<kFormatN>(v, out);
    EXPECT_EQ(out.varying[0], cs.light);
  }
  c.LightDirection[2] = 0;
}

TEST_F(GeometryTest, VertexCacheReusesAndEvicts) {
  std::vector<FixedVertex> vertices(32, At(0.1, 0.1));
  Draw(vertices, {5, 5, 5});
  ASSERT_EQ(recorder.numbers.size(), 1u);
  EXPECT_EQ(recorder.numbers[0], (std::vector<int>{0, 0, 0}));

  recorder.numbers.clear();
  Draw(vertices, {5, 21, 5});  // 21 shares 5's entry and evicts it
  ASSERT_EQ(recorder.numbers.size(), 1u);
  std::vector<int> used = recorder.numbers[0];
  std::sort(used.begin(), used.end());
  EXPECT_EQ(used, (std::vector<int>{0, 1, 2}));
}

TEST_F(GeometryTest, FullBatchFlushesAndRestartsTheBuffer) {
  std::vector<FixedVertex> vertices;
  for (int i = 0; i < 100; ++i) vertices.push_back(At(-0.5 + (i % 3) * 0.3, -0.5 + (i % 3 == 2) * 0.5 + i * 0.001));
  for (int count : {99, 100}) {
    recorder.numbers.clear();
    std::vector<int32_t> indices;
    for (int i = 0; i < count; ++i) indices.push_back(i);
    Draw(vertices, indices);
    ASSERT_EQ(recorder.numbers.size(), 33u) << count;
    // The 33rd triangle was batched after the flush: buffer positions 0..2.
    std::vector<int> last = recorder.numbers[32];
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(processor->BatchCount, 0u);
    EXPECT_EQ(processor->ClipVertexCount, 0);
  }
}

TEST_F(GeometryTest, NothingBoundDrawsNothing) {
  GeometryProcessor fresh(&recorder);
  const int32_t indices[3] = {0, 1, 2};
  fresh.DrawLines(3, indices);
  EXPECT_EQ(fresh.PrimitiveType, kLines);
  EXPECT_EQ(fresh.BatchCount, 0u);
  EXPECT_EQ(fresh.ClipVertexCount, 0);
  EXPECT_TRUE(recorder.primitives.empty());
}

TEST_F(GeometryTest, ProjectionWorkedValue) {
  processor->ClipVertices[0] = ClipVertex{kOne / 2, kOne / 2, 0, kOne, {}};
  processor->ClipVertexCount = 1;
  processor->Batch[0] = 0;
  processor->BatchCount = 1;
  processor->ProjectVertices();
  EXPECT_EQ(processor->ClipVertices[0].x, 3840);
  EXPECT_EQ(processor->ClipVertices[0].y, 960);
  EXPECT_EQ(processor->ClipVertices[0].z, 536870911);
  EXPECT_EQ(processor->ClipVertices[0].w, kOne);
}

// On a 2 x 2 viewport, clip x = -1, 0 lands on screen x = 0, 16 (28.4) and
// clip y = 1, 0 on screen y = 0, 16: the triangle p0 = (16, 0), p1 = (0, 0),
// p2 = (0, 16), with doubled area A = 256 (class 1).
TEST_F(GeometryTest, CullingClassesAndEmissionOrder) {
  processor->SetViewport(0, 0, 2, 2);
  const std::vector<FixedVertex> vertices = {At(0, 1), At(-1, 1), At(-1, 0)};
  struct Case {
    std::vector<int32_t> order;
    int32_t cullMode;
    bool drawn;
  } cases[] = {
      {{0, 1, 2}, 0, true},  {{0, 1, 2}, 1, false}, {{0, 1, 2}, 2, true},
      {{2, 1, 0}, 0, true},  {{2, 1, 0}, 1, true},  {{2, 1, 0}, 2, false},
  };
  for (const Case& c : cases) {
    recorder.primitives.clear();
    processor->SetCullMode(c.cullMode);
    Draw(vertices, c.order);
    ASSERT_EQ(recorder.primitives.size(), c.drawn ? 1u : 0u) << c.cullMode;
    if (!c.drawn) continue;
    // Always handed on as (16, 0), (0, 0), (0, 16): counter-clockwise.
    const auto& t = recorder.primitives[0];
    EXPECT_EQ((std::array<int32_t, 6>{t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y}),
              (std::array<int32_t, 6>{16, 0, 0, 0, 0, 16}));
  }
  // A degenerate triangle is class 2.
  const std::vector<FixedVertex> line = {At(-1, 1), At(0, 0), At(1, -1)};
  for (int32_t mode : {0, 1, 2}) {
    recorder.primitives.clear();
    processor->SetCullMode(mode);
    Draw(line, {0, 1, 2});
    EXPECT_EQ(recorder.primitives.size(), mode == 2 ? 0u : 1u) << mode;
  }
}

TEST_F(GeometryTest, ClippedTriangleAppendsItsSecondHalfAfterTheBatch) {
  // Triangle 0 pokes through x = w with one vertex; triangle 1 is inside.
  const std::vector<FixedVertex> vertices = {At(0, -0.5), At(2, 0), At(0, 0.5),
                                             At(-0.9, -0.9), At(-0.5, -0.9), At(-0.9, -0.5)};
  Draw(vertices, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(recorder.primitives.size(), 3u);
  // Order: first half of triangle 0, triangle 1, second half of triangle 0.
  for (int k : {0, 2}) {
    for (const ClipVertex& v : recorder.primitives[k]) EXPECT_GE(v.x, 160 * 16);
  }
  for (const ClipVertex& v : recorder.primitives[1]) EXPECT_LT(v.x, 160 * 16);
  // Clipped at x = w: the right edge of the viewport, never beyond.
  int32_t right = 0;
  for (int k : {0, 2}) {
    for (const ClipVertex& v : recorder.primitives[k]) right = std::max(right, v.x);
  }
  EXPECT_NEAR(right, 320 * 16, 1);

  recorder.primitives.clear();
  const std::vector<FixedVertex> outside = {At(1.5, 0), At(2, 1), At(3, -1)};
  Draw(outside, {0, 1, 2});
  EXPECT_TRUE(recorder.primitives.empty());
}

TEST_F(GeometryTest, SharedVertexIsProjectedOnce) {
  const std::vector<FixedVertex> vertices = {At(-0.5, -0.5), At(0.5, -0.5), At(0.5, 0.5), At(-0.5, 0.5)};
  Draw(vertices, {0, 1, 2, 0, 2, 3});
  ASSERT_EQ(recorder.primitives.size(), 2u);
  // Vertices 0 and 2 are shared: screen (80, 180) and (240, 60) pixels in
  // both triangles, where a second projection would have moved them.
  for (const auto& t : recorder.primitives) {
    int seen = 0;
    for (const ClipVertex& v : t) {
      if ((v.x == 80 * 16 && v.y == 180 * 16) || (v.x == 240 * 16 && v.y == 60 * 16)) ++seen;
    }
    EXPECT_EQ(seen, 2);
  }
}

// ---- Clipping against a double-precision reference ------------------------

struct Homogeneous {
  double x, y, z, w;
};

double PlaneDistance(const Homogeneous& v, int plane) {
  switch (plane) {
    case 0: return v.w - v.x;
    case 1: return v.w + v.x;
    case 2: return v.w - v.y;
    case 3: return v.w + v.y;
    case 4: return v.w - v.z;
    default: return v.w + v.z;
  }
}

struct Reference {
  double area;       // square pixels
  double perimeter;  // pixels
};

// Screen area and perimeter (320 x 240 viewport) of a clip-space triangle
// after clipping to the view volume, computed in doubles.
Reference ClipReference(const std::array<Homogeneous, 3>& triangle) {
  std::vector<Homogeneous> polygon(triangle.begin(), triangle.end());
  for (int plane = 0; plane < 6 && !polygon.empty(); ++plane) {
    std::vector<Homogeneous> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
      const Homogeneous& a = polygon[i];
      const Homogeneous& b = polygon[(i + 1) % polygon.size()];
      const double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da >= 0) out.push_back(a);
      if ((da >= 0) != (db >= 0)) {
        const double t = da / (da - db);
        out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)});
      }
    }
    polygon = out;
  }
  double area = 0, perimeter = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Homogeneous& a = polygon[i];
    const Homogeneous& b = polygon[(i + 1) % polygon.size()];
    const double ax = 160 + 160 * a.x / a.w, ay = 120 - 120 * a.y / a.w;
    const double bx = 160 + 160 * b.x / b.w, by = 120 - 120 * b.y / b.w;
    area += ax * by - bx * ay;
    perimeter += std::hypot(bx - ax, by - ay);
  }
  return {std::fabs(area) / 2, perimeter};
}

// How far the fixed-point result may be off: every edge of the clipped
// polygon can move by a subpixel of the 28.4 projection and by the
// reciprocal's relative error (2^-12) along the clipped edge, which grows
// with the original edge length (longest, in pixels).
double Tolerance(const Reference& r, double longestEdge) {
  return r.area * 0.002 + r.perimeter * (1.0 / 16 + longestEdge / 4096.0) + 1.0;
}

// Clip-space vertices straight from the vertex array: an MVP whose bottom
// row copies the object's third coordinate into w (z = 0 in the volume).
void SetClipSpaceMvp() {
  FixedMatrix m{};
  m.m[0] = m.m[5] = kOne;
  m.m[14] = kOne;
  Context().MVP = m;
}

TEST_F(GeometryTest, ClippingMatchesDoubleReference) {
  SetClipSpaceMvp();
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  for (int round = 0; round < 400; ++round) {
    std::array<Homogeneous, 3> triangle;
    std::vector<FixedVertex> vertices;
    for (int k = 0; k < 3; ++k) {
      const double w = 0.5 + 2.0 * next();
      double x = (next() * 4 - 2) * w, y = (next() * 4 - 2) * w;
      // Often exactly on a plane: x = +-w or y = +-w.
      const double pick = next();
      if (pick < 0.15) x = w;
      else if (pick < 0.3) x = -w;
      else if (pick < 0.4) y = w;
      else if (pick < 0.5) y = -w;
      FixedVertex v = At(x, y, w);
      triangle[k] = {v.x / double(kOne), v.y / double(kOne), 0, v.z / double(kOne)};
      vertices.push_back(v);
    }
    recorder.primitives.clear();
    Draw(vertices, {0, 1, 2});
    const Reference expected = ClipReference(triangle);
    double longest = 0;
    for (int k = 0; k < 3; ++k) {
      const Homogeneous& a = triangle[k];
      const Homogeneous& b = triangle[(k + 1) % 3];
      longest = std::max(longest, std::hypot(160 * (a.x - b.x), 120 * (a.y - b.y)) / std::min(a.w, b.w));
    }
    EXPECT_NEAR(EmittedArea(), expected.area, Tolerance(expected, longest)) << round;
    for (const auto& t : recorder.primitives) {
      for (const ClipVertex& v : t) {
        EXPECT_GE(v.x, -16);
        EXPECT_LE(v.x, 321 * 16);
        EXPECT_GE(v.y, -16);
        EXPECT_LE(v.y, 241 * 16);
      }
    }
  }
}

// A full batch of triangles each cut by all six planes into a hexagon (the
// plane x + y + z = 0 through the cube), in one call: the batch must hold
// every fan triangle they append.
TEST_F(GeometryTest, FullBatchOfTrianglesCutByEveryPlane) {
  std::vector<FixedVertex> vertices;
  std::vector<int32_t> indices;
  for (int k = 0; k < 32; ++k) {
    const double s = 10 + k;
    vertices.push_back(At(s, -s / 2, -s / 2));
    vertices.push_back(At(-s / 2, s, -s / 2));
    vertices.push_back(At(-s / 2, -s / 2, s));
    // Strip-like numbering beyond 16 vertices keeps the cache honest.
    indices.push_back(3 * k);
    indices.push_back(3 * k + 1);
    indices.push_back(3 * k + 2);
  }
  processor->SetVertexArray(0, sizeof(FixedVertex), vertices.data());
  processor->DrawTriangles(static_cast<int32_t>(indices.size()), indices.data());
  // Each hexagon's screen area: the cube's section x + y + z = 0 projected
  // orthographically onto x, y: the hexagon with corners (+-1, 0, ..) of
  // area 3 in NDC units, i.e. 3 x 160 x 120 square pixels. Four triangles each.
  ASSERT_GE(recorder.primitives.size(), 32u * 4u);
  const Reference hexagon = ClipReference({Homogeneous{10, -5, -5, 1}, {-5, 10, -5, 1}, {-5, -5, 10, 1}});
  EXPECT_NEAR(hexagon.area, 3.0 * 160 * 120, 1e-6);
  EXPECT_NEAR(EmittedArea(), 32 * hexagon.area, 32 * Tolerance(hexagon, 41 * 1.5 * 160));
}

TEST_F(GeometryTest, LinesAreClippedOrRemoved) {
  processor->SetViewport(0, 0, 2, 2);
  const std::vector<FixedVertex> vertices = {At(2, 0), At(0, 0),          // d from -1 to +1 on x = w
                                             At(2, 0), At(3, 0.5),        // both beyond x = w
                                             At(0.5, 1.6), At(1.6, 0.5)};  // passes outside the corner
  processor->SetVertexArray(0, sizeof(FixedVertex), vertices.data());
  const int32_t indices[6] = {0, 1, 2, 3, 4, 5};
  processor->DrawLines(6, indices);
  ASSERT_EQ(recorder.primitives.size(), 1u);
  const auto& line = recorder.primitives[0];
  EXPECT_EQ(line[0].x, 32);  // the midpoint x = 1.0: the viewport's right edge
  EXPECT_EQ(line[1].x, 16);
}

TEST_F(GeometryTest, PointsOnAPlaneStayOutsideOnesGo) {
  processor->SetViewport(0, 0, 2, 2);
  std::vector<FixedVertex> vertices = {At(1, 0), At(1, 0), At(0, 0)};
  vertices[1].x += 1;  // one unit beyond x = w
  processor->SetVertexArray(0, sizeof(FixedVertex), vertices.data());
  const int32_t indices[3] = {0, 1, 2};
  processor->DrawPoints(3, indices);
  ASSERT_EQ(recorder.primitives.size(), 2u);
  EXPECT_EQ(recorder.primitives[0][0].x, 32);
  EXPECT_EQ(recorder.primitives[1][0].x, 16);
}

}  // namespace
