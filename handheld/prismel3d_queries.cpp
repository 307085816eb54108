// Object collision queries of the handheld 3D renderer (each mesh of a slot
// tested at one keyframe under the current model transform, with the
// shared queries of graphics3d/object_queries.h, as on the desktop) and the
// window projections, which never succeed here.
#include "prismel3d_queries.h"

#include "graphics3d/object_queries.h"
#include "prismel3d_software.h"

bool Prismel3D::CollideObjectSphere(int32_t slot, int keyframe, float radius, float x, float y, float z) {
  ObjectSlot* s = Slot(slot);
  return s && CollideMeshesSphere(s->meshes, keyframe, transforms.ComposedMatrix(), radius, x, y, z);
}

bool Prismel3D::CollideObjectBox(int32_t slot, int keyframe, const float centre[3], const float a[3],
                                 const float b[3], const float d[3]) {
  ObjectSlot* s = Slot(slot);
  return s && CollideMeshesBox(s->meshes, keyframe, transforms.ComposedMatrix(), centre, a, b, d);
}

float Prismel3D::CollideObjectRay(int32_t slot, int keyframe, const float origin[3], const float direction[3]) {
  ObjectSlot* s = Slot(slot);
  return s ? CollideMeshesRay(s->meshes, keyframe, transforms.ComposedMatrix(), origin, direction) : 0;
}

int Prismel3D::CollideObjectCone(int32_t slot, int keyframe, const float apex[3], const float axis[3], float angle) {
  ObjectSlot* s = Slot(slot);
  return s ? CollideMeshesCone(s->meshes, keyframe, transforms.ComposedMatrix(), apex, axis, angle) : 0;
}

int ProjectToWindow(float, float, float, float&, float&, float&) { return 0; }
int UnprojectFromWindow(float, float, float, float&, float&, float&) { return 0; }
