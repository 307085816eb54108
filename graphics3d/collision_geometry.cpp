/*
 * Tests whether a sphere, an oriented box, a cone or a ray meets the triangles of one mesh
 * keyframe. Each query moves its shape into the mesh's object space through
 * RigidInverseTransformPoint, then, except for rays, rejects it against the keyframe's bounding
 * sphere. It then walks the triangles with a per-triangle test, stopping at the first hit; the ray
 * query instead feeds every triangle's parameter to NearestRayHit. The polygon helpers (line-plane
 * intersection, angle-sum inside test, edge distance) serve the sphere test and are callable on
 * their own.
 */
#include "collision_geometry.h"

#include <cmath>
#include <cstring>

#include "transform_stack.h"

namespace {

constexpr float kLengthThreshold = 1e-7f;
constexpr float kProductThreshold = 1e-8f;
constexpr float kInsideAngleSum = 6.2203536f;

Vec3f operator+(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f operator-(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f operator*(const Vec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float SquaredLength(const Vec3f& v) { return Dot(v, v); }

Vec3f GuardedNormalise(const Vec3f& v) {
  const float squared = SquaredLength(v);
  // Vectors this short come back unchanged rather than divided by a length near zero.
  if (squared <= kLengthThreshold) return v;
  const float length = std::sqrt(squared);
  return {v.x / length, v.y / length, v.z / length};
}

float GuardedLength(const Vec3f& v) {
  const float squared = SquaredLength(v);
  return squared > kLengthThreshold ? std::sqrt(squared) : 0.0f;
}

Vec3f ToObjectSpace(const float transform[16], const Vec3f& p) {
  const float in[3] = {p.x, p.y, p.z};
  float out[3];
  // The radius and the half axes are never rescaled here, so the queries rely on the transform
  // being rigid.
  RigidInverseTransformPoint(transform, in, out);
  return {out[0], out[1], out[2]};
}

Vec3f PositionOf(const MeshDrawVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

// The keyframe a mesh query tests, or null when it has no whole triangle.
const MeshFrame* QueryFrame(const MeshObject& mesh, int keyframe) {
  const MeshFrame* frame = mesh.Keyframe(keyframe);
  // Triangles are stored as three vertices each (triangle f uses entries 3f to 3f + 2), so fewer
  // than three entries means no triangle to test.
  return frame && frame->triangles.count >= 3 ? frame : nullptr;
}

void TriangleAt(const MeshFrame& frame, int f, Vec3f out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = PositionOf(frame.triangles[f * 3 + i]);
}

// Bounds rejections compare distances computed in single precision with
// the keyframe's radius: a little slack keeps rounding from dropping a
// shape that touches the mesh.
float WithSlack(float distance) { return distance * 1.0001f + 1e-5f; }

}  // namespace

void IntersectLinePlane(Vec3f& out, const Vec3f& n, const Vec3f& p0, const Vec3f& p1, float d) {
  const Vec3f u = GuardedNormalise(p1 - p0);
  const float s = Dot(n, u);
  // A line parallel to the plane has no intersection; p0 is returned so out is always set.
  if (s == 0.0f) {
    out = p0;
    return;
  }
  // t solves n . (p0 + u t) + d = 0 along the unit direction u, so it is a distance from p0.
  const float t = -(Dot(n, p0) + d) / s;
  out = p0 + u * t;
}

int IsPointInPolygon(const Vec3f& p, const Vec3f* corners, int count) {
  if (corners == nullptr || count <= 0) return 0;
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    const Vec3f a = corners[i] - p;
    // Sums the angle each edge subtends at p; an edge with p on one of its corners adds nothing.
    // The total is compared with kInsideAngleSum.
    const Vec3f b = corners[(i + 1) % count] - p;
    const float w = GuardedLength(a) * GuardedLength(b);
    if (w <= kProductThreshold) continue;
    sum += std::acos(Dot(a, b) / w);
  }
  return sum >= kInsideAngleSum ? 1 : 0;
}

int SegmentHitsPolygon(const Vec3f* corners, const Vec3f& p0, const Vec3f& p1, int count) {
  if (corners == nullptr || count < 3) return 0;
  const Vec3f n = GuardedNormalise(Cross(corners[2] - corners[0], corners[1] - corners[0]));
  const float d = -Dot(n, corners[0]);
  // Both endpoints must lie strictly on opposite sides: a segment that only touches the plane, or
  // lies in it, counts as a miss.
  if ((Dot(n, p0) + d) * (Dot(n, p1) + d) >= 0) return 0;
  Vec3f hit;
  IntersectLinePlane(hit, n, p0, p1, d);
  return IsPointInPolygon(hit, corners, count);
}

int ClassifySphereToPlane(const Vec3f& centre, const Vec3f& n, const Vec3f& q, float r, float& distance) {
  // distance is the signed distance of the centre from the plane through q, with n assumed unit.
  // Result 1 means the sphere cuts the plane, 2 that it lies wholly on the normal's side, 0
  // anything else, including exact tangency.
  distance = Dot(n, centre) - Dot(n, q);
  if (-r < distance && distance < r) return 1;
  if (distance > r) return 2;
  return 0;
}

int SphereTouchesPolygonEdges(const Vec3f& centre, const Vec3f* corners, int count, float r) {
  if (corners == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    const Vec3f& p = corners[i];
    const Vec3f& q = corners[(i + 1) % count];
    const float length = std::sqrt(SquaredLength(q - p));
    Vec3f closest = p;
    // The closest point on edge p to q is p + u t with t clamped to the edge; a degenerate edge is
    // tested as the single point p.
    if (!(length < kProductThreshold)) {
      const Vec3f u = GuardedNormalise(q - p);
      const float t = Dot(u, centre - p);
      if (t <= 0)
        closest = p;
      else if (t >= length)
        closest = q;
      else
        closest = p + u * t;
    }
    if (std::sqrt(SquaredLength(centre - closest)) < r) return 1;
  }
  return 0;
}

int SphereHitsTriangle(const Vec3f triangle[3], const Vec3f& centre, int count, float r) {
  const Vec3f n = GuardedNormalise(Cross(triangle[2] - triangle[0], triangle[1] - triangle[0]));
  float distance = 0;
  if (ClassifySphereToPlane(centre, n, triangle[0], r, distance) != 1) return 0;
  // foot is the centre dropped onto the triangle's plane; if it lies inside, the sphere meets the
  // face, otherwise only an edge can still reach it.
  const Vec3f foot = centre - n * distance;
  const int corners = count < 3 ? count : 3;
  if (IsPointInPolygon(foot, triangle, corners)) return 1;
  return SphereTouchesPolygonEdges(centre, triangle, corners, r);
}

// Separating-axis test with 13 axes: the box's three half axes, the triangle's normal and the nine
// cross products of half axes with edges. a0, a1 and a2 are half axes from the centre m, so the
// box's projected radius is the sum of their absolute projections.
int BoxHitsTriangle(const Vec3f& m, const Vec3f& a0, const Vec3f& a1, const Vec3f& a2, const Vec3f& c0,
                    const Vec3f& c1, const Vec3f& c2) {
  const Vec3f boxAxes[3] = {a0, a1, a2};
  const Vec3f edges[3] = {c1 - c0, c2 - c1, c0 - c2};
  Vec3f axes[13];
  int n = 0;
  for (const Vec3f& a : boxAxes) axes[n++] = a;
  axes[n++] = Cross(c1 - c0, c2 - c0);
  for (const Vec3f& a : boxAxes)
    for (const Vec3f& e : edges) axes[n++] = Cross(a, e);
  for (const Vec3f& axis : axes) {
    // Parallel edge and axis give a zero cross product, which separates nothing; axes are not
    // normalised because both intervals scale by the same factor.
    if (axis.x == 0 && axis.y == 0 && axis.z == 0) continue;
    const float rad = std::fabs(Dot(axis, a0)) + std::fabs(Dot(axis, a1)) + std::fabs(Dot(axis, a2));
    const float mid = Dot(axis, m);
    const float p0 = Dot(axis, c0), p1 = Dot(axis, c1), p2 = Dot(axis, c2);
    const float lo = std::fmin(p0, std::fmin(p1, p2));
    const float hi = std::fmax(p0, std::fmax(p1, p2));
    if (hi < mid - rad || lo > mid + rad) return 0;
  }
  return 1;
}

float RayHitsTriangle(const Vec3f triangle[3], const Vec3f& p0, const Vec3f& p1) {
  const Vec3f e1 = triangle[1] - triangle[0];
  const Vec3f e2 = triangle[2] - triangle[0];
  const Vec3f n = Cross(e1, e2);
  if (n.x == 0 && n.y == 0 && n.z == 0) return 0;
  const Vec3f d = p1 - p0;
  const float s = Dot(n, d);
  if (s == 0) return 0;
  // p0 + d t meets the triangle's plane; a and b are the barycentric weights of that point along
  // e1 and e2, both solved from the dot products with den as the shared denominator.
  const float t = -Dot(n, p0 - triangle[0]) / s;
  const Vec3f w = p0 + d * t - triangle[0];
  const float uu = Dot(e1, e1), uv = Dot(e1, e2), vv = Dot(e2, e2);
  const float wu = Dot(w, e1), wv = Dot(w, e2);
  const float den = uv * uv - uu * vv;
  if (den == 0) return 0;
  const float a = (uv * wv - vv * wu) / den;
  const float b = (uv * wu - uu * wv) / den;
  if (!(a >= 0 && a <= 1 && b >= 0 && a + b <= 1)) return 0;
  // The result is the parameter along p0 to p1, so t = 1 means p1 and a negative t lies behind p0.
  return t;
}

// k is the cosine of the half angle and axis is a unit vector. A point d from the apex is inside
// when axis . d >= 0 and (axis . d) squared >= k squared times d squared.
int ConeHitsTriangle(const Vec3f& axis, const Vec3f& apex, float k, const Vec3f triangle[3]) {
  const float k2 = k * k;
  Vec3f d[3];
  float g[3];
  int flags = 0;
  for (int i = 0; i < 3; ++i) {
    d[i] = triangle[i] - apex;
    g[i] = Dot(axis, d[i]);
    if (g[i] >= 0) {
      if (g[i] * g[i] - k2 * SquaredLength(d[i]) >= 0) return 1;
      // flags marks the corners ahead of the apex; only edges with such a corner can enter the
      // cone's forward half.
      flags |= 1 << i;
    }
  }
  static const int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& edge : kEdges) {
    const int a = edge[0], b = edge[1];
    const bool fa = (flags >> a) & 1, fb = (flags >> b) & 1;
    if (!fa && !fb) continue;
    const Vec3f e = triangle[b] - triangle[a];
    const float h = g[b] - g[a];
    // Along the edge d_a + t e the inside test becomes q2 t^2 + 2 q1 t + q0 >= 0; with q2 < 0 it
    // opens downward and needs real roots, which the next check ensures.
    const float q2 = h * h - k2 * SquaredLength(e);
    if (!(q2 < 0)) continue;
    const float q1 = h * g[a] - k2 * Dot(e, d[a]);
    const float q0 = g[a] * g[a] - k2 * SquaredLength(d[a]);
    if (!(q1 * q1 >= q0 * q2)) continue;
    if (fa && fb) {
      // Both corners lie ahead: the parabola peaks at t = q1 / -q2, and a peak within 0..1 means
      // part of the edge is inside.
      if (0 <= q1 && q1 <= -q2) return 1;
    } else if (fa) {
      if (q1 >= 0 && q2 * g[a] <= q1 * h) return 1;
    } else {
      if (q1 <= -q2 && q2 * g[a] <= q1 * h) return 1;
    }
  }
  if (flags == 0) return 0;
  const Vec3f e0 = triangle[1] - triangle[0];
  const Vec3f e1 = triangle[2] - triangle[0];
  const Vec3f n = Cross(e0, e1);
  // A triangle without area is its edges, tested above; the face test would
  // accept it whenever a corner lies on the cone's side.
  if (n.x == 0 && n.y == 0 && n.z == 0) return 0;
  const float nA = Dot(n, axis);
  const float nD = Dot(n, d[0]);
  const Vec3f u = axis * nD - d[0] * nA;
  const Vec3f gv = Cross(n, u);
  const float g0 = Dot(gv, e0);
  const float g1 = Dot(gv, e1);
  const float n2 = SquaredLength(n);
  // The sign of nA, the normal against the axis, picks which of the two mirrored inequality sets
  // applies to the face test.
  if (nA >= 0) {
    if (g0 > 0 || g1 < 0) return 0;
    return g1 - g0 <= nA * n2 ? 1 : 0;
  }
  if (g0 < 0 || g1 > 0) return 0;
  return nA * n2 <= g1 - g0 ? 1 : 0;
}

bool CollideMeshSphere(const MeshObject& mesh, int keyframe, const float transform[16], float radius,
                       const Vec3f& centre) {
  const MeshFrame* frame = QueryFrame(mesh, keyframe);
  if (!frame) return false;
  const Vec3f m = ToObjectSpace(transform, centre);
  const Vec3f bound = {frame->centre[0], frame->centre[1], frame->centre[2]};
  if (std::sqrt(SquaredLength(m - bound)) > WithSlack(radius + frame->radius)) return false;
  // A first vertex within the radius is a hit at once, without walking the triangles.
  if (SquaredLength(m - PositionOf(frame->triangles[0])) <= radius * radius) return true;
  Vec3f triangle[3];
  for (int f = 0; f < frame->TriangleCount(); ++f) {
    TriangleAt(*frame, f, triangle);
    if (SphereHitsTriangle(triangle, m, 3, radius)) return true;
  }
  return false;
}

bool CollideMeshBox(const MeshObject& mesh, int keyframe, const float transform[16], const Vec3f& centre,
                    const Vec3f& a, const Vec3f& b, const Vec3f& d) {
  const MeshFrame* frame = QueryFrame(mesh, keyframe);
  if (!frame) return false;
  const Vec3f m = ToObjectSpace(transform, centre);
  // No point of the box lies farther from its centre than the sum of its
  // half-axis lengths, whatever their directions.
  const Vec3f bound = {frame->centre[0], frame->centre[1], frame->centre[2]};
  const float reach = std::sqrt(SquaredLength(a)) + std::sqrt(SquaredLength(b)) + std::sqrt(SquaredLength(d));
  if (std::sqrt(SquaredLength(m - bound)) > WithSlack(reach + frame->radius)) return false;
  // Transforming each axis end and subtracting m turns the half axes into object-space vectors.
  const Vec3f a1 = ToObjectSpace(transform, centre + a) - m;
  const Vec3f b1 = ToObjectSpace(transform, centre + b) - m;
  const Vec3f d1 = ToObjectSpace(transform, centre + d) - m;
  Vec3f triangle[3];
  for (int f = 0; f < frame->TriangleCount(); ++f) {
    TriangleAt(*frame, f, triangle);
    if (BoxHitsTriangle(m, a1, b1, d1, triangle[0], triangle[1], triangle[2])) return true;
  }
  return false;
}

float CollideMeshRay(const MeshObject& mesh, int keyframe, const float transform[16], const Vec3f& origin,
                     const Vec3f& direction) {
  const MeshFrame* frame = QueryFrame(mesh, keyframe);
  if (!frame) return 0;
  const Vec3f dir = GuardedNormalise(direction);
  const Vec3f o = ToObjectSpace(transform, origin);
  // o and e make a unit-length segment in object space, so a triangle's parameter is a distance
  // along the ray.
  const Vec3f e = ToObjectSpace(transform, origin + dir);
  NearestRayHit nearest;
  Vec3f triangle[3];
  for (int f = 0; f < frame->TriangleCount(); ++f) {
    TriangleAt(*frame, f, triangle);
    nearest.Offer(RayHitsTriangle(triangle, o, e));
  }
  return nearest.Result();
}

void NearestRayHit::Offer(float t) {
  // Keeps the smallest positive parameter and the largest negative one, the nearest hit ahead of
  // the origin and the nearest behind; a zero is never kept.
  if (t > 0 && (!havePositive_ || t < positive_)) {
    positive_ = t;
    havePositive_ = true;
  } else if (t < 0 && (!haveNegative_ || t > negative_)) {
    negative_ = t;
    haveNegative_ = true;
  }
}

int CollideMeshCone(const MeshObject& mesh, int keyframe, const float transform[16], const Vec3f& apex,
                    const Vec3f& axis, float angleDegrees) {
  const MeshFrame* frame = QueryFrame(mesh, keyframe);
  if (!frame) return 0;
  const Vec3f dir = GuardedNormalise(axis);
  const Vec3f v0 = ToObjectSpace(transform, apex);
  const Vec3f u = ToObjectSpace(transform, apex + dir) - v0;
  // A cone without a direction has no defined surface: it meets nothing.
  const float uLength = std::sqrt(SquaredLength(u));
  if (!(uLength > 0) || !std::isfinite(angleDegrees)) return 0;
  const Vec3f unitAxis = u * (1.0f / uLength);
  const float radians = angleDegrees * 0.017453292f;
  const float co = std::cos(radians), si = std::sin(radians);

  // Rejection against the bounding sphere by the true distance from its
  // centre to the cone (the apex, or the nearest surface line), so a sphere
  // that reaches the cone anywhere is kept. Only for half angles the cone
  // test itself treats as such (below 90 degrees).
  if (co > 0 && si >= 0) {
    const Vec3f v = Vec3f{frame->centre[0], frame->centre[1], frame->centre[2]} - v0;
    const float h = Dot(unitAxis, v);
    const float rho = std::sqrt(std::fmax(0.0f, SquaredLength(v) - h * h));
    float distance;
    // At half angle 45 degrees, a centre with h = 0 and rho = 1 gives h co + rho si = 0.707, so
    // distance = 0.707 - 0 = 0.707; a centre on the axis (rho = 0, h = 2) is inside and clamps to
    // 0. Only when the first sum is not positive does the apex lie nearest.
    if (h * co + rho * si <= 0)
      distance = std::sqrt(SquaredLength(v));
    else
      distance = std::fmax(0.0f, rho * co - h * si);
    if (distance > WithSlack(frame->radius)) return 0;
  }
  Vec3f triangle[3];
  for (int f = 0; f < frame->TriangleCount(); ++f) {
    TriangleAt(*frame, f, triangle);
    if (ConeHitsTriangle(unitAxis, v0, co, triangle)) return 1;
  }
  return 0;
}
