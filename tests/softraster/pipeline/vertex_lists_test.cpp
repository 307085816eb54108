// Vertex lists and recorded meshes: triangle order of lists, strips and fans,
// the float layout and its conversion, record storage growth, recording and
// drawing records in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/softraster/pipeline/context_fixture.h"

namespace {

using namespace swr;
using swr_test::FrameFixture;
using swr_test::TriangleRecorder;

constexpr int32_t kOne = 65536;

using VertexListTest = FrameFixture;

// Records a list into a fresh record and returns that record.
const MeshRecord& Record(int32_t mode, int32_t count, const float* data, int32_t z, int32_t n, int32_t t, int32_t c,
                         int32_t slot) {
  const int32_t index = ReserveMeshes(1);
  EXPECT_EQ(BeginMesh(index), index);
  DrawVertexList(mode, count, data, z, n, t, c, slot);
  EndMesh();
  return Context().MeshRecords[index];
}

TEST_F(VertexListTest, TrianglesOfListsStripsAndFans) {
  struct Case {
    int32_t mode, count;
    std::vector<int32_t> indices;
  } cases[] = {
      {kTriangleList, 5, {0, 1, 2}},
      {kTriangleList, 6, {0, 1, 2, 3, 4, 5}},
      {kTriangleFan, 4, {0, 1, 2, 0, 2, 3}},
      {kTriangleStrip, 6, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
      {kTriangleStrip, 2, {}},
      {kTriangleFan, 2, {}},
      {9, 6, {}},
  };
  std::vector<float> data(4 * 6, 0.0f);
  for (const Case& c : cases) {
    const MeshRecord& r = Record(c.mode, c.count, data.data(), 0, 0, 1, 0, 0);
    EXPECT_EQ(std::vector<int32_t>(r.Indices.begin(), r.Indices.end()), c.indices) << c.mode << " " << c.count;
    EXPECT_EQ(r.Vertices.count, c.count);
  }
}

TEST_F(VertexListTest, FloatLayoutAndConversion) {
  // The 2D polygon without a sprite: x, y, u, v, r, g, b, a with the
  // texture flag off: u and v are skipped, alpha too.
  const float polygon[] = {1.5f, -2.25f, 7, 7, 0.5f, 0.25f, 1.0f, 0.3f,
                           0.5f, -0.5f, 9, 9, 1.00001f, 0, 0.125f, 1};
  const MeshRecord& p = Record(kTriangleFan, 2, polygon, 0, 0, 0, 1, 1);
  EXPECT_EQ(p.HasTexCoords, 0);
  EXPECT_EQ(p.HasColours, 1);
  const FixedVertex& a = p.Vertices[0];
  EXPECT_EQ((std::array<int32_t, 8>{a.x, a.y, a.z, a.u, a.v, a.r, a.g, a.b}),
            (std::array<int32_t, 8>{3 * kOne / 2, -9 * kOne / 4, 0, 0, 0, kOne / 2, kOne / 4, kOne}));
  const FixedVertex& b = p.Vertices[1];
  EXPECT_EQ((std::array<int32_t, 5>{b.x, b.y, b.r, b.g, b.b}),
            (std::array<int32_t, 5>{kOne / 2, -kOne / 2, kOne, 0, kOne / 8}));

  // A sprite quad: x, y, u, v only; no colours means white, z is 0.
  const float quad[] = {1, 2, 0.25f, 0.75f, 3, 4, 1, 0};
  const MeshRecord& q = Record(kTriangleFan, 2, quad, 0, 0, 1, 0, 0);
  EXPECT_EQ((std::array<int32_t, 7>{q.Vertices[1].x, q.Vertices[1].y, q.Vertices[1].z, q.Vertices[1].u,
                                    q.Vertices[1].v, q.Vertices[1].r, q.Vertices[1].b}),
            (std::array<int32_t, 7>{3 * kOne, 4 * kOne, 0, kOne, 0, kOne, kOne}));
  EXPECT_EQ(q.Vertices[0].u, kOne / 4);

  // The colour flag without the colour-slot flag still takes four floats.
  const float coloured[] = {1, 1, 0, 0, 0.5f, 0.5f, 0.5f, 9, 2, 2, 0, 0, 1, 1, 1, 9};
  const MeshRecord& c = Record(kTriangleFan, 2, coloured, 0, 0, 0, 1, 0);
  EXPECT_EQ(c.Vertices[1].x, 2 * kOne);
  EXPECT_EQ(c.Vertices[1].r, kOne);

  // A keyframe list: x, y, z, nx, ny, nz, u, v, r, g, b, 1.0.
  const float mesh[] = {1, 2, 3, 0, 0, -1, 0.5f, 0.5f, 1, 1, 1, 1, -1, -2, -3, 1, 0, 0, 0, 1, 0.2f, 0.4f, 0.6f, 1};
  const MeshRecord& m = Record(kTriangleList, 2, mesh, 1, 1, 1, 0, 1);
  EXPECT_EQ(m.HasNormals, 1);
  const FixedVertex& v = m.Vertices[1];
  EXPECT_EQ((std::array<int32_t, 11>{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.r, v.g, v.b}),
            (std::array<int32_t, 11>{-kOne, -2 * kOne, -3 * kOne, kOne, 0, 0, 0, kOne, kOne, kOne, kOne}));
  EXPECT_EQ(m.Vertices[0].nz, -kOne);
}

TEST_F(VertexListTest, RecordStorageGrowsByTheRule) {
  GrowableArray<MeshRecord>& records = Context().MeshRecords;
  struct Step {
    int32_t reserve, first, capacity;
  } steps[] = {{1, 0, 512}, {510, 1, 512}, {1, 511, 512}, {1, 512, 640}, {127, 513, 768}};
  for (const Step& s : steps) {
    EXPECT_EQ(ReserveMeshes(s.reserve), s.first);
    EXPECT_EQ(records.capacity, s.capacity) << s.first;
  }
  ResetContext(colour(), depth(), swr_test::kWidth, swr_test::kHeight);
  EXPECT_EQ(ReserveMeshes(600), 0);
  EXPECT_EQ(records.capacity, 640);
  EXPECT_EQ(ReserveMeshes(0), 600);
  EXPECT_EQ(ReserveMeshes(-5), 600);
  EXPECT_EQ(records.count, 600);
  // New records are empty, with the arrays' growth rule.
  EXPECT_EQ(records[599].Vertices.count, 0);
  EXPECT_EQ(records[599].Indices.growthStep, 128);
  EXPECT_EQ(records[599].Indices.firstSize, 512);
}

TEST_F(VertexListTest, RecordingKeepsTheLastListAndDrawsNothing) {
  const int32_t first = ReserveMeshes(5);
  const float listA[] = {10, 10, 0, 0, 10, 50, 0, 0, 50, 10, 0, 0, 60, 60, 0, 0};
  const float listB[] = {20, 20, 0, 0, 20, 40, 0, 0, 40, 20, 0, 0};
  BeginMesh(first + 3);
  DrawVertexList(kTriangleFan, 4, listA, 0, 0, 1, 0, 0);
  DrawVertexList(kTriangleList, 3, listB, 0, 0, 0, 0, 0);
  EndMesh();
  EXPECT_EQ(Written(), 0);
  const MeshRecord& r = Context().MeshRecords[first + 3];
  EXPECT_EQ(r.Vertices.count, 3);
  EXPECT_EQ(r.Indices.count, 3);
  EXPECT_EQ(r.Vertices[0].x, 20 * kOne);
  EXPECT_EQ(r.HasTexCoords, 0);

  // A bad record index records nothing and draws nothing.
  BeginMesh(first + 5);
  DrawVertexList(kTriangleList, 3, listB, 0, 0, 0, 0, 0);
  EndMesh();
  EXPECT_EQ(Written(), 0);
  EXPECT_EQ(Context().MeshRecords.count, first + 5);

  // Drawn later, the record fills its triangle; BeginMesh empties it again.
  DrawMeshes(first + 3, 1);
  EXPECT_GT(Written(), 150);
  BeginMesh(first + 3);
  EndMesh();
  EXPECT_EQ(r.Vertices.count, 0);
  EXPECT_EQ(r.Indices.count, 0);
}

TEST_F(VertexListTest, DrawMeshesInOrderWithinRange) {
  TriangleRecorder recorder;
  Context().Geometry.Rasterizer = &recorder;
  const int32_t first = ReserveMeshes(6);
  for (int32_t k = 0; k < 6; ++k) {
    const float x = 10.0f * (k + 1);
    const float list[] = {x, 10, 0, 0, x, 50, 0, 0, x + 40, 10, 0, 0};
    BeginMesh(first + k);
    DrawVertexList(kTriangleList, 3, list, 0, 0, 0, 0, 0);
    EndMesh();
  }
  DrawMeshes(first + 2, 3);
  ASSERT_EQ(recorder.triangles.size(), 3u);
  std::vector<int32_t> lefts;
  // Nearest pixel: the 2D projection is a few hundredths of a pixel short.
  for (const auto& t : recorder.triangles) lefts.push_back((std::min({t[0], t[2], t[4]}) + 8) / 16);
  EXPECT_EQ(lefts, (std::vector<int32_t>{30, 40, 50}));

  recorder.triangles.clear();
  DrawMeshes(first, 0);
  DrawMeshes(first + 4, -3);
  DrawMeshes(-2, 3);   // only record 0 exists in that range
  DrawMeshes(first + 5, 10);
  EXPECT_EQ(recorder.triangles.size(), first == 0 ? 2u : 1u);
}

TEST_F(VertexListTest, StripKeepsTheWindingOfItsFirstTriangle) {
  // A strip of four vertices, counter-clockwise on the screen: with the 2D
  // culling both triangles must be drawn, covering the whole quad.
  const float strip[] = {10, 10, 0, 0, 10, 50, 0, 0, 50, 10, 0, 0, 50, 50, 0, 0};
  DrawVertexList(kTriangleStrip, 4, strip, 0, 0, 0, 0, 0);
  EXPECT_EQ(Written(), 40 * 40);
  const float fan[] = {30, 30, 0, 0, 10, 10, 0, 0, 10, 50, 0, 0, 50, 50, 0, 0, 50, 10, 0, 0, 10, 10, 0, 0};
  std::fill(colour(), colour() + swr_test::kWidth * swr_test::kHeight, 0);
  DrawVertexList(kTriangleFan, 6, fan, 0, 0, 0, 0, 0);
  EXPECT_EQ(Written(), 40 * 40);
}

}  // namespace
