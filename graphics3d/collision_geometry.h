// Collision and picking geometry: sphere, box, ray and cone against one
// triangle, the polygon and plane tests the sphere test is built from, and
// the mesh queries that run a shape against one keyframe of a mesh placed by
// a model transform.
//
// Every test is a pure single-precision function of its arguments. The mesh
// queries bring the shape into the mesh's object space with the rigid
// inverse of the transform (rotation and translation undone, scale not) and
// reject far shapes against the keyframe's bounding sphere first; those
// early rejections only drop shapes that cannot touch the mesh.
//
// The window projections read renderer state and live with the renderer.
// Plain portable C++; relies on mesh_object.h and transform_stack.h.
#pragma once

#include "mesh_object.h"

struct Vec3f {
  float x, y, z;
};

// Writes where the line through p0 and p1 meets the plane n.x + d = 0 (p0
// when the line is parallel to it, p0 = p1, or n is zero).
void IntersectLinePlane(Vec3f& out, const Vec3f& n, const Vec3f& p0, const Vec3f& p1, float d);
// 1 when p lies inside the polygon (angle sum at least 0.99 x 2 pi).
int IsPointInPolygon(const Vec3f& p, const Vec3f* corners, int count);
// 1 when the segment crosses the polygon's plane inside the polygon.
int SegmentHitsPolygon(const Vec3f* corners, const Vec3f& p0, const Vec3f& p1, int count);
// 1 the sphere cuts the plane, 2 in front, 0 behind (or exactly r in front);
// the signed distance is always written.
int ClassifySphereToPlane(const Vec3f& centre, const Vec3f& n, const Vec3f& q, float r, float& distance);
// 1 when some edge passes closer than r to the centre.
int SphereTouchesPolygonEdges(const Vec3f& centre, const Vec3f* corners, int count, float r);
// Sphere (centre, r) against the triangle; count is the corner count handed
// to the polygon tests (3).
int SphereHitsTriangle(const Vec3f triangle[3], const Vec3f& centre, int count, float r);
// Box (centre m, half axes a0, a1, a2) against the triangle c0 c1 c2;
// touching counts.
int BoxHitsTriangle(const Vec3f& m, const Vec3f& a0, const Vec3f& a1, const Vec3f& a2, const Vec3f& c0,
                    const Vec3f& c1, const Vec3f& c2);
// The parameter t of p0 + t (p1 - p0) where the line hits the triangle
// (negative behind p0); 0 for no hit.
float RayHitsTriangle(const Vec3f triangle[3], const Vec3f& p0, const Vec3f& p1);
// Cone (unit axis, apex, k = cosine of the half angle; one nappe, no base)
// against the triangle.
int ConeHitsTriangle(const Vec3f& axis, const Vec3f& apex, float k, const Vec3f triangle[3]);

// Keeps the answer of several ray tests: the smallest positive distance,
// else the negative one nearest 0, else 0.
class NearestRayHit {
 public:
  void Offer(float t);
  float Result() const { return havePositive_ ? positive_ : haveNegative_ ? negative_ : 0.0f; }

 private:
  bool havePositive_ = false, haveNegative_ = false;
  float positive_ = 0, negative_ = 0;
};

// ---- Mesh queries: one keyframe of a mesh under a composed transform ----
// A keyframe out of range, or with fewer than 3 triangle-list vertices, is
// no hit. Shapes are in world coordinates.
bool CollideMeshSphere(const MeshObject& mesh, int keyframe, const float transform[16], float radius,
                       const Vec3f& centre);
bool CollideMeshBox(const MeshObject& mesh, int keyframe, const float transform[16], const Vec3f& centre,
                    const Vec3f& a, const Vec3f& b, const Vec3f& d);
// The smallest positive distance along the ray, else the negative one
// nearest 0, else 0.
float CollideMeshRay(const MeshObject& mesh, int keyframe, const float transform[16], const Vec3f& origin,
                     const Vec3f& direction);
int CollideMeshCone(const MeshObject& mesh, int keyframe, const float transform[16], const Vec3f& apex,
                    const Vec3f& axis, float angleDegrees);
