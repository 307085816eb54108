/*
 * Runs one collision query over every mesh of an object slot. Each mesh, the keyframe and the
 * model transform go to the per-mesh tests of collision_geometry.h. The sphere, box and cone
 * queries return at the first mesh that touches.
 */
#include "object_queries.h"

#include "collision_geometry.h"

namespace {

Vec3f V(const float p[3]) { return {p[0], p[1], p[2]}; }

}  // namespace

bool CollideMeshesSphere(const GrowableArray<MeshObjectX>& meshes, int keyframe, const float transform[16],
                         float radius, float x, float y, float z) {
  for (int i = 0; i < meshes.Count(); ++i)
    if (CollideMeshSphere(meshes[i], keyframe, transform, radius, Vec3f{x, y, z})) return true;
  return false;
}

bool CollideMeshesBox(const GrowableArray<MeshObjectX>& meshes, int keyframe, const float transform[16],
                      const float centre[3], const float a[3], const float b[3], const float d[3]) {
  for (int i = 0; i < meshes.Count(); ++i)
    if (CollideMeshBox(meshes[i], keyframe, transform, V(centre), V(a), V(b), V(d))) return true;
  return false;
}

float CollideMeshesRay(const GrowableArray<MeshObjectX>& meshes, int keyframe, const float transform[16],
                       const float origin[3], const float direction[3]) {
  NearestRayHit nearest;
  // The ray query cannot stop early, since a later mesh may be hit nearer. NearestRayHit keeps the
  // best of all offers, and an empty list returns its answer with nothing offered.
  for (int i = 0; i < meshes.Count(); ++i)
    nearest.Offer(CollideMeshRay(meshes[i], keyframe, transform, V(origin), V(direction)));
  return nearest.Result();
}

int CollideMeshesCone(const GrowableArray<MeshObjectX>& meshes, int keyframe, const float transform[16],
                      const float apex[3], const float axis[3], float angle) {
  for (int i = 0; i < meshes.Count(); ++i)
    if (CollideMeshCone(meshes[i], keyframe, transform, V(apex), V(axis), angle)) return 1;
  return 0;
}
