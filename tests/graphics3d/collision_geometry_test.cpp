// Sphere, box, ray and cone against triangles, each checked against a plain
// double-precision reference, and the mesh queries built on them.
#include "collision_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "transform_stack.h"

namespace {

using Tri = std::array<Vec3f, 3>;

// Double-precision vector used only by the reference helpers, so the reference adds no float
// rounding of its own beyond the Vec3f inputs it converts.
struct D3 {
  double x, y, z;
};
D3 ToD(const Vec3f& v) { return {v.x, v.y, v.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(D3 v) { return std::sqrt(Dot(v, v)); }

// Closest point of a segment to p.
D3 ClosestOnSegment(D3 p, D3 a, D3 b) {
  const D3 ab = b - a;
  const double len2 = Dot(ab, ab);
  // A zero-length segment would divide by zero on the next line; its only point is a.
  if (len2 == 0) return a;
  // t is the projection of p onto ab in units of |ab|², clamped so the result stays on the
  // segment: a = (0,0,0), b = (4,0,0), p = (5.5,0,0) gives t = 1.375, clamped to 1, the corner
  // (4,0,0).
  const double t = std::clamp(Dot(p - a, ab) / len2, 0.0, 1.0);
  return a + ab * t;
}

// Distance from p to the triangle (a degenerate triangle is its edges).
double DistanceToTriangle(D3 p, const Tri& tri) {
  const D3 a = ToD(tri[0]), b = ToD(tri[1]), c = ToD(tri[2]);
  // Edge distances alone are right whenever the nearest point lies on the boundary; the interior
  // case is added below.
  double best = std::min({Length(p - ClosestOnSegment(p, a, b)), Length(p - ClosestOnSegment(p, b, c)),
                          Length(p - ClosestOnSegment(p, c, a))});
  const D3 n = Cross(b - a, c - a);
  const double n2 = Dot(n, n);
  // A squared normal length at or below 1e-18 marks a degenerate triangle, which keeps only its
  // edge distances: for kDegenerate the cross product of (2,0,0) and (4,0,0) is zero.
  if (n2 > 1e-18) {
    // Projects p onto the triangle's plane along n.
    const D3 foot = p - n * (Dot(p - a, n) / n2);
    // The foot is inside when it lies on the inner side of all three edges, each tested by the
    // sign of the edge-to-foot cross product against n; a foot exactly on an edge counts as
    // inside.
    const bool inside = Dot(Cross(b - a, foot - a), n) >= 0 && Dot(Cross(c - b, foot - b), n) >= 0 &&
                        Dot(Cross(a - c, foot - c), n) >= 0;
    if (inside) best = std::min(best, Length(p - foot));
  }
  return best;
}

// Box against triangle: the triangle clipped to the box's six slabs in box
// coordinates; anything left over means they meet.
bool BoxMeetsTriangle(D3 m, const std::array<D3, 3>& axes, const Tri& tri) {
  // Each corner goes into box coordinates: an axis vector is a half extent, so dividing the
  // projection by its squared length turns the box into the cube [-1, 1] on every axis.
  std::vector<std::array<double, 3>> poly;
  for (const Vec3f& c : tri) {
    const D3 d = ToD(c) - m;
    poly.push_back({Dot(d, axes[0]) / Dot(axes[0], axes[0]), Dot(d, axes[1]) / Dot(axes[1], axes[1]),
                    Dot(d, axes[2]) / Dot(axes[2], axes[2])});
  }
  // eps widens each slab so a triangle that only touches a face survives: with m = (5, 0.5, 0) the
  // corner (4,0,0) lands at -1, fp is -eps and the corner is kept, while m.x = 5.01 puts it at
  // -1.01 and the polygon empties.
  const double eps = 1e-9;
  for (int axis = 0; axis < 3; ++axis)
    for (double side : {1.0, -1.0}) {
      // One clipping pass against side · coordinate ≤ 1: a corner on the inner side is kept, and
      // an edge crossing the plane adds its crossing point at the ratio fp / (fp - fq).
      std::vector<std::array<double, 3>> out;
      for (size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        const double fp = side * p[axis] - 1 - eps, fq = side * q[axis] - 1 - eps;
        if (fp <= 0) out.push_back(p);
        if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
          const double t = fp / (fp - fq);
          out.push_back({p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t});
        }
      }
      poly = out;
      // Nothing of the triangle is left inside the box, so the remaining slabs are skipped.
      if (poly.empty()) return false;
    }
  return true;
}

// Ray parameter by barycentric solve; 0 when the line misses.
double RayParameter(const Tri& tri, D3 p0, D3 p1) {
  // d is p1 - p0, so the returned parameter counts steps of d, not distance.
  const D3 a = ToD(tri[0]), e1 = ToD(tri[1]) - a, e2 = ToD(tri[2]) - a, d = p1 - p0;
  const D3 h = Cross(d, e2);
  const double det = Dot(e1, h);
  // A near-zero determinant means the line is parallel to the plane or the triangle has no area:
  // for kDegenerate with d = (0,0,-1), h is (0,-4,0) and e1 is (2,0,0), so det is 0.
  if (std::fabs(det) < 1e-12) return 0;
  const D3 s = p0 - a;
  const double u = Dot(s, h) / det;
  const D3 q = Cross(s, e1);
  const double v = Dot(d, q) / det;
  // u and v are barycentric coordinates of the crossing; a crossing on an edge or corner (a zero
  // coordinate, or u + v exactly 1) still counts.
  if (u < 0 || v < 0 || u + v > 1) return 0;
  // Example: p0 = (2,2,5), p1 = (2,2,3) gives det 32, u = v = 0.5 and t = 80/32 = 2.5, half the 5
  // units to the plane because each step is 2 long.
  return Dot(e2, q) / det;
}

// Largest A.(X - V) - k |X - V| over a fine grid of the triangle: >= 0
// where the triangle reaches into the cone.
double ConeReach(D3 axis, D3 apex, double k, const Tri& tri) {
  // With a unit axis A and k the cosine of the half angle, A·(X - V) ≥ k|X - V| holds exactly for
  // X inside the cone; the grid only samples the triangle, so the result is the best sample.
  const D3 a = ToD(tri[0]), b = ToD(tri[1]), c = ToD(tri[2]);
  double best = -1e300;
  // n = 400 gives 401 · 402 / 2 = 80601 samples, the corners and edges included.
  const int n = 400;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; i + j <= n; ++j) {
      const double u = static_cast<double>(i) / n, v = static_cast<double>(j) / n;
      const D3 x = a + (b - a) * u + (c - a) * v;
      // Example: apex (1,1,5), axis (0,0,-1), k = cos 30°, sample (1,1,0): 5 - 0.866 · 5 ≈ 0.67,
      // inside.
      best = std::max(best, Dot(axis, x - apex) - k * Length(x - apex));
    }
  return best;
}

// Right triangle in the z = 0 plane with legs of 4 along x and y; its long edge lies on x + y = 4.
const Tri kTriangle = {Vec3f{0, 0, 0}, Vec3f{4, 0, 0}, Vec3f{0, 4, 0}};
// Three collinear points on the x axis: zero area, the segment from x = 0 to x = 4.
const Tri kDegenerate = {Vec3f{0, 0, 0}, Vec3f{2, 0, 0}, Vec3f{4, 0, 0}};

// Every row is first checked against DistanceToTriangle, so a wrong table entry fails apart from a
// wrong SphereHitsTriangle.
TEST(TriangleTests, SphereAgainstTheReference) {
  struct Case {
    Tri tri;
    Vec3f centre;
    float r;
    bool hit;
    const char* what;
  } cases[] = {
      {kTriangle, {1, 1, 0.5f}, 1, true, "foot inside the face"},
      {kTriangle, {1, 1, 1.02f}, 1, false, "just above the face"},
      {kTriangle, {1, 1, 1.0f}, 1, false, "exactly one radius from the plane"},
      {kTriangle, {5.5f, 0, 0}, 1.6f, true, "beside the triangle, reaching a corner"},
      {kTriangle, {2.5f, 2.5f, 0.3f}, 0.8f, true, "reaching the long edge"},
      {kTriangle, {5.1f, -0.5f, 0}, 1.0f, false, "reaching the edge's line beyond its end only"},
      {kTriangle, {1, 1, 0}, 10, true, "triangle wholly inside"},
      {kDegenerate, {3, 0.5f, 0}, 0.6f, true, "degenerate triangle, near its segment"},
      {kDegenerate, {3, 0.7f, 0}, 0.6f, false, "degenerate triangle, just missing"},
  };
  for (const Case& c : cases) {
    // The strict < makes touching a miss: centre (1,1,1) with radius 1 is exactly 1 from the face
    // and expects no hit.
    const bool reference = DistanceToTriangle(ToD(c.centre), c.tri) < c.r;
    ASSERT_EQ(reference, c.hit) << "reference disagrees with the table: " << c.what;
    // SphereHitsTriangle returns an int, so the expected flag becomes 1 or 0.
    EXPECT_EQ(SphereHitsTriangle(c.tri.data(), c.centre, 3, c.r), c.hit ? 1 : 0) << c.what;
  }
}

// Each box is a centre m and three half-axis vectors; rows are checked against the clipping
// reference before BoxHitsTriangle.
TEST(TriangleTests, BoxAgainstTheReference) {
  // s is cos 45° = sin 45°, so (s, s, 0) and (-s, s, 0) are unit axes turned 45 degrees about z.
  const float s = std::sqrt(0.5f);
  struct Case {
    Tri tri;
    Vec3f m, a0, a1, a2;
    bool hit;
    const char* what;
  } cases[] = {
      {kTriangle, {5, 0.5f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, true, "a face exactly on a corner"},
      {kTriangle, {5.01f, 0.5f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, false, "just missing a corner"},
      {kTriangle, {1, 1, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, true, "triangle inside the box"},
      {kTriangle, {1, 1, 1.5f}, {0.2f, 0, 0}, {0, 0.2f, 0}, {0, 0, 1}, false, "above the face"},
      {kTriangle, {1, 1, 0.9f}, {0.2f, 0, 0}, {0, 0.2f, 0}, {0, 0, 1}, true, "reaching down into the face"},
      // Turned 45 degrees about z: a face parallel to the long edge, its
      // centre 0.99 and 1.06 from the edge.
      {kTriangle, {2.7f, 2.7f, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, true, "turned box reaching the long edge"},
      {kTriangle, {2.75f, 2.75f, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, false, "turned box just beyond the long edge"},
      {kDegenerate, {3, 0.5f, 0}, {1, 0, 0}, {0, 0.6f, 0}, {0, 0, 1}, true, "degenerate triangle inside"},
      {kDegenerate, {3, 0.7f, 0}, {1, 0, 0}, {0, 0.6f, 0}, {0, 0, 1}, false, "degenerate triangle just outside"},
  };
  for (const Case& c : cases) {
    const bool reference = BoxMeetsTriangle(ToD(c.m), {ToD(c.a0), ToD(c.a1), ToD(c.a2)}, c.tri);
    ASSERT_EQ(reference, c.hit) << "reference disagrees with the table: " << c.what;
    EXPECT_EQ(BoxHitsTriangle(c.m, c.a0, c.a1, c.a2, c.tri[0], c.tri[1], c.tri[2]), c.hit ? 1 : 0) << c.what;
  }
}

// No hit flag here: the expected value is the reference parameter itself, 0 for a miss, and both
// must agree within 1e-5.
TEST(TriangleTests, RayAgainstTheReference) {
  struct Case {
    Tri tri;
    Vec3f p0, p1;
    const char* what;
  } cases[] = {
      {kTriangle, {1, 1, 5}, {1, 1, 4}, "straight down through the face"},
      {kTriangle, {1, 1, -3}, {1, 1, -4}, "hit behind the start: negative"},
      {kTriangle, {2, 2, 5}, {2, 2, 3}, "through the long edge, a longer step"},
      {kTriangle, {0, 0, 5}, {0, 0, 4}, "through a corner"},
      {kTriangle, {3, 3, 5}, {3, 3, 4}, "beside the triangle"},
      {kTriangle, {1, 1, 0}, {1, 1, 1}, "starting on the face"},
      {kTriangle, {1, 1, 1}, {2, 1, 1}, "parallel to the plane"},
      {kDegenerate, {1, 0, 5}, {1, 0, 4}, "degenerate triangle"},
      {kTriangle, {-1, 0.5f, 3}, {0, 0.5f, 2}, "slanted through the face"},
  };
  for (const Case& c : cases) {
    const double reference = RayParameter(c.tri, ToD(c.p0), ToD(c.p1));
    // Example: from (1,1,-3) stepping (0,0,-1) the plane z = 0 is reached at t = -3, so a negative
    // parameter is expected, not a miss.
    EXPECT_NEAR(RayHitsTriangle(c.tri.data(), c.p0, c.p1), reference, 1e-5) << c.what;
  }
}

TEST(TriangleTests, ConeAgainstTheReference) {
  // 0.017453292 converts degrees to radians, so k30 = cos 30° ≈ 0.866.
  const float k30 = std::cos(30 * 0.017453292f);
  struct Case {
    Tri tri;
    Vec3f axis, apex;
    float k;
    bool hit;
    const char* what;
  } cases[] = {
      {kTriangle, {0, 0, -1}, {1, 1, 5}, k30, true, "axis through the face, corners outside"},
      {kTriangle, {0, 0, 1}, {1, 1, 0.5f}, k30, false, "wholly behind the apex"},
      {kTriangle, {0, 0, -1}, {1, 1, 1000}, k30, true, "far along the axis"},
      {kTriangle, {0, 0, -1}, {-2.8f, 1, 5}, k30, true, "the cone's side reaching an edge"},
      {kTriangle, {0, 0, -1}, {-3.0f, 1, 5}, k30, false, "the cone's side just missing an edge"},
      {kTriangle, {1, 0, 0}, {-1, 1, 0}, k30, true, "a corner region in front of the apex"},
      {kTriangle, {0, 0, -1}, {1, 1, 0.001f}, k30, true, "apex just above the face"},
      {kDegenerate, {0, -1, 0}, {3, 1, 0}, k30, true, "degenerate triangle across the axis"},
      {kDegenerate, {0, -1, 0}, {3, 1, 1.0f}, k30, false, "degenerate triangle beside the cone"},
  };
  for (const Case& c : cases) {
    const double reach = ConeReach(ToD(c.axis), ToD(c.apex), c.k, c.tri);
    // The sampled reach is printed so a row decided by a value near zero can be seen.
    ASSERT_EQ(reach >= 0, c.hit) << "reference disagrees with the table: " << c.what << " reach " << reach;
    EXPECT_EQ(ConeHitsTriangle(c.axis, c.apex, c.k, c.tri.data()), c.hit ? 1 : 0) << c.what;
  }
}

TEST(PolygonTests, InsideOutsideAndPlanes) {
  const Vec3f* tri = kTriangle.data();
  // (4/3, 4/3, 0) is the centroid of kTriangle, strictly inside.
  EXPECT_EQ(IsPointInPolygon({4.0f / 3, 4.0f / 3, 0}, tri, 3), 1);
  EXPECT_EQ(IsPointInPolygon({0, 0, 0}, tri, 3), 0);  // a corner itself
  EXPECT_EQ(IsPointInPolygon({5, 5, 0}, tri, 3), 0);
  EXPECT_EQ(SegmentHitsPolygon(tri, {1, 1, 1}, {1, 1, -1}, 3), 1);
  EXPECT_EQ(SegmentHitsPolygon(tri, {1, 1, 0}, {1, 1, -1}, 3), 0);  // one end in the plane
  EXPECT_EQ(SegmentHitsPolygon(tri, {5, 5, 1}, {5, 5, -1}, 3), 0);
  float distance = 0;
  EXPECT_EQ(ClassifySphereToPlane({0, 0, 2}, {0, 0, 1}, {0, 0, 0}, 2, distance), 0);  // exactly one radius in front
  // The out parameter receives the centre's distance from the plane, 2 for a centre at z = 2
  // against z = 0.
  EXPECT_EQ(distance, 2.0f);
  // A centre 3 in front with radius 2 expects 2; a centre 1 behind expects 1.
  EXPECT_EQ(ClassifySphereToPlane({0, 0, 3}, {0, 0, 1}, {0, 0, 0}, 2, distance), 2);
  EXPECT_EQ(ClassifySphereToPlane({0, 0, -1}, {0, 0, 1}, {0, 0, 0}, 2, distance), 1);
  // A zero plane normal gives the start point, never a number that is not one.
  Vec3f out{9, 9, 9};
  IntersectLinePlane(out, {0, 0, 0}, {1, 2, 3}, {4, 5, 6}, 1);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.z, 3.0f);
  // With a unit z normal and start point (1,2,3), the result is expected on z = 0.
  IntersectLinePlane(out, {0, 0, 1}, {1, 2, 3}, {1, 2, -1}, 0);
  EXPECT_FLOAT_EQ(out.z, 0.0f);
}

// ---- Mesh queries ----

MeshObjectX MeshOf(const std::vector<Tri>& triangles) {
  // Fills only the expanded triangle list of keyframe 0, three draw vertices per triangle, leaving
  // the packed form empty, then computes that keyframe's bounds for the queries.
  MeshObjectX mesh;
  mesh.keyframes.Resize(1);
  for (const Tri& t : triangles)
    for (const Vec3f& c : t) {
      MeshDrawVertex v{};
      v.position[0] = c.x;
      v.position[1] = c.y;
      v.position[2] = c.z;
      mesh.keyframes[0].triangles.Add(v);
    }
  mesh.ComputeFrameBounds();
  return mesh;
}

// Row-major and column-major identity are the same 16 values.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Keyframe 0 exists and hits; 1, -1 and 1000 do not, so even a radius-100 sphere or a box of half
// size 9 around the triangle must report nothing.
TEST(MeshQueries, KeyframesOutOfRangeOrTooSmallAreNoHit) {
  const MeshObjectX mesh = MeshOf({kTriangle});
  EXPECT_TRUE(CollideMeshSphere(mesh, 0, kIdentity, 1, {1, 1, 0}));
  for (int k : {1, -1, 1000}) {
    EXPECT_FALSE(CollideMeshSphere(mesh, k, kIdentity, 100, {1, 1, 0}));
    EXPECT_FALSE(CollideMeshBox(mesh, k, kIdentity, {1, 1, 0}, {9, 0, 0}, {0, 9, 0}, {0, 0, 9}));
    EXPECT_EQ(CollideMeshRay(mesh, k, kIdentity, {1, 1, 5}, {0, 0, -1}), 0.0f);
    EXPECT_EQ(CollideMeshCone(mesh, k, kIdentity, {1, 1, 5}, {0, 0, -1}, 30), 0);
  }
  // One draw vertex is too few for a triangle, so a radius-100 sphere around it is expected to
  // miss.
  MeshObjectX tiny = MeshOf({});
  tiny.keyframes[0].triangles.Add(MeshDrawVertex{});
  EXPECT_FALSE(CollideMeshSphere(tiny, 0, kIdentity, 100, {0, 0, 0}));
}

TEST(MeshQueries, SphereFirstVertexAndFarRejection) {
  const MeshObjectX mesh = MeshOf({kTriangle});
  // The centre is 0.1 above the face and about 0.17 from the corner (0,0,0), well within radius
  // 0.5.
  EXPECT_TRUE(CollideMeshSphere(mesh, 0, kIdentity, 0.5f, {0.1f, 0.1f, 0.1f}));
  EXPECT_FALSE(CollideMeshSphere(mesh, 0, kIdentity, 0.5f, {40, 40, 40}));
}

TEST(MeshQueries, RayFrontDistanceBehindDistanceAndDirectionLength) {
  // upper is kTriangle lifted to z = 10, so a ray at (1,1) meets lower at z = 0 and upper at z =
  // 10.
  Tri lower = kTriangle, upper = kTriangle;
  for (Vec3f& c : upper) c.z = 10;
  const MeshObjectX mesh = MeshOf({lower, upper});
  // From z = 4 looking up, upper is 6 ahead and lower 4 behind; the hit in front wins though it is
  // farther.
  EXPECT_FLOAT_EQ(CollideMeshRay(mesh, 0, kIdentity, {1, 1, 4}, {0, 0, 1}), 6.0f);   // front over behind
  EXPECT_FLOAT_EQ(CollideMeshRay(mesh, 0, kIdentity, {1, 1, 4}, {0, 0, 2}), 6.0f);   // direction length ignored
  // From z = 14 both are behind, at -4 and -14; the nearer one comes back as a negative distance.
  EXPECT_FLOAT_EQ(CollideMeshRay(mesh, 0, kIdentity, {1, 1, 14}, {0, 0, 1}), -4.0f); // nearest behind
  // (9,9) is outside both triangles, and a miss is 0.
  EXPECT_EQ(CollideMeshRay(mesh, 0, kIdentity, {9, 9, 4}, {0, 0, 1}), 0.0f);
}

TEST(MeshQueries, TransformTurnsTheShapeButScaleDoesNotGrowIt) {
  const MeshObjectX mesh = MeshOf({kTriangle});
  ModelTransformStack stack;
  stack.QueueRotation(90, 0, 0, 1);  // the triangle now spans x in [-4, 0]
  // A 90° turn about z maps (x, y) to (-y, x), giving corners (0,0,0), (0,4,0) and (-4,0,0);
  // (-1,1,0) lies inside, while (1,1,0.6) is about 1.17 from the nearest point (0,1,0).
  EXPECT_TRUE(CollideMeshSphere(mesh, 0, stack.ComposedMatrix(), 0.5f, {-1, 1, 0}));
  EXPECT_FALSE(CollideMeshSphere(mesh, 0, stack.ComposedMatrix(), 0.5f, {1, 1, 0.6f}));
  stack.Reset();
  stack.SetScale(2, 2, 2);
  // Scaled by 2 the triangle would contain (6,1,0), since 6 + 1 < 8, but the unscaled one is about
  // 2.1 away, so a miss is expected.
  EXPECT_FALSE(CollideMeshSphere(mesh, 0, stack.ComposedMatrix(), 0.5f, {6, 1, 0}));
}

// Contacts that an early rejection by squared distances against summed
// squares would drop.
TEST(MeshQueries, BoundsRejectionKeepsEveryTouchingShape) {
  const MeshObjectX mesh = MeshOf({{Vec3f{-1, 0, 0}, Vec3f{1, 0, 0}, Vec3f{0, 1, 0}}});
  // A unit cube whose corner region holds the triangle's corner (1, 0, 0),
  // far enough from the bounding sphere's centre that
  // |m - K|^2 > |a + b + d|^2 + R^2.
  const Vec3f m{1.99f, -0.99f, 0.99f};
  const MeshFrame& f = mesh.keyframes[0];
  const float dx = m.x - f.centre[0], dy = m.y - f.centre[1], dz = m.z - f.centre[2];
  // 3 is |a + b + d|² for the three unit axes, (1,1,1)·(1,1,1); the assertion makes sure this case
  // is one such a rejection would drop.
  ASSERT_GT(dx * dx + dy * dy + dz * dz, 3 + f.radius * f.radius);
  EXPECT_TRUE(CollideMeshBox(mesh, 0, kIdentity, m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  // Moved to (2.2, -1.2, 1.2) the box starts at x = 1.2, past every corner.
  EXPECT_FALSE(CollideMeshBox(mesh, 0, kIdentity, {2.2f, -1.2f, 1.2f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));

  // A 45-degree cone along +z whose surface passes the triangle's near
  // corner: the corner lies inside, the bounding sphere's centre well out.
  const MeshObjectX side = MeshOf({{Vec3f{9.9f, 0, 10}, Vec3f{11.9f, 1, 10}, Vec3f{11.9f, -1, 10}}});
  const MeshFrame& g = side.keyframes[0];
  // rc is the 45° cone's radius at z = 10, the triangle's height; w is the bounds centre's
  // distance from the axis along x.
  const float rc = 10, w = g.centre[0];
  // The bounding sphere lies wholly outside the cone's circle at that height, yet the corner (9.9,
  // 0, 10) is inside it.
  ASSERT_LT(rc * rc + g.radius * g.radius, w * w);
  // At 45° the cone's radius at z = 10 is 10, covering x = 9.9; at 40° it is about 8.4 and the
  // triangle is missed.
  EXPECT_EQ(CollideMeshCone(side, 0, kIdentity, {0, 0, 0}, {0, 0, 1}, 45), 1);
  EXPECT_EQ(CollideMeshCone(side, 0, kIdentity, {0, 0, 0}, {0, 0, 1}, 40), 0);
  // A zero axis has no cone.
  EXPECT_EQ(CollideMeshCone(side, 0, kIdentity, {0, 0, 0}, {0, 0, 0}, 45), 0);
  // Bounds centred behind a wide cone's apex, far from the apex, with a
  // corner inside the cone.
  const MeshObjectX behind = MeshOf({{Vec3f{10, -1, -0.5f}, Vec3f{10, 1, -0.5f}, Vec3f{12, 0, 0.8f}}});
  const MeshFrame& b = behind.keyframes[0];
  // The corner (12, 0, 0.8) is in front of the apex, atan(12/0.8) ≈ 86° from the axis and so
  // inside the 88° cone, while the other corners sit at z = -0.5, behind it.
  ASSERT_LT(b.centre[2], 0.0f);
  // The centre's distance from the apex in the x-z plane exceeds the radius, so the bounding
  // sphere does not contain the apex.
  ASSERT_LT(b.radius, std::sqrt(b.centre[0] * b.centre[0] + b.centre[2] * b.centre[2]));
  EXPECT_EQ(CollideMeshCone(behind, 0, kIdentity, {0, 0, 0}, {0, 0, 1}, 88), 1);
}

}  // namespace
