// Object collision queries of the handheld 3D renderer (each mesh of a slot
// tested at one keyframe under the current model transform, with the
// geometry of graphics3d/collision_geometry.h, as on the desktop) and the
// window projections, which never succeed here.
#include "prismel3d_queries.h"

#include "graphics3d/collision_geometry.h"
#include "prismel3d_software.h"

namespace {

Vec3f V(const float p[3]) { return {p[0], p[1], p[2]}; }

}  // namespace

bool Prismel3D::CollideObjectSphere(int32_t slot, int keyframe, float radius, float x, float y, float z) {
  ObjectSlot* s = Slot(slot);
  if (!s) return false;
  const float* m = transforms.ComposedMatrix();
  for (int i = 0; i < s->meshes.Count(); ++i)
    if (CollideMeshSphere(s->meshes[i], keyframe, m, radius, Vec3f{x, y, z})) return true;
  return false;
}

bool Prismel3D::CollideObjectBox(int32_t slot, int keyframe, const float centre[3], const float a[3],
                                 const float b[3], const float d[3]) {
  ObjectSlot* s = Slot(slot);
  if (!s) return false;
  const float* m = transforms.ComposedMatrix();
  for (int i = 0; i < s->meshes.Count(); ++i)
    if (CollideMeshBox(s->meshes[i], keyframe, m, V(centre), V(a), V(b), V(d))) return true;
  return false;
}

float Prismel3D::CollideObjectRay(int32_t slot, int keyframe, const float origin[3], const float direction[3]) {
  ObjectSlot* s = Slot(slot);
  if (!s) return 0;
  const float* m = transforms.ComposedMatrix();
  NearestRayHit nearest;
  for (int i = 0; i < s->meshes.Count(); ++i)
    nearest.Offer(CollideMeshRay(s->meshes[i], keyframe, m, V(origin), V(direction)));
  return nearest.Result();
}

int Prismel3D::CollideObjectCone(int32_t slot, int keyframe, const float apex[3], const float axis[3], float angle) {
  ObjectSlot* s = Slot(slot);
  if (!s) return 0;
  const float* m = transforms.ComposedMatrix();
  for (int i = 0; i < s->meshes.Count(); ++i)
    if (CollideMeshCone(s->meshes[i], keyframe, m, V(apex), V(axis), angle)) return 1;
  return 0;
}

int ProjectToWindow(float, float, float, float&, float&, float&) { return 0; }
int UnprojectFromWindow(float, float, float, float&, float&, float&) { return 0; }
