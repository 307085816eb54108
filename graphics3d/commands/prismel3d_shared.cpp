// The members of the 3D renderer that both programs' renderers share to the
// letter: the camera's up vector and the texture offset, saving a slot, the
// builder's primitives and vertices, and the object collision queries.
// Compiled with each program's prismel3d.h.
#include "graphics3d/object_queries.h"
#include "graphics3d/object_slots.h"
#include "prismel3d.h"

void Prismel3D::SetCameraUp(float x, float y, float z) {
  cameraUp[0] = x;
  cameraUp[1] = y;
  cameraUp[2] = z;
}

void Prismel3D::SetTextureOffset(float du, float dv) {
  textureOffset[0] = du;
  textureOffset[1] = dv;
}

bool Prismel3D::SaveObject(const char* fileName, int32_t slotNumber) {
  ObjectSlot* slot = Slot(slotNumber);
  if (slot) SaveSlotMesh(slot->meshes, fileName);
  return true;
}

void Prismel3D::StartObjectPrimitive(int primitiveType) {
  ObjectSlot* slot = Slot(BuildSlot);
  if (slot) StartSlotMeshPrimitive(slot->meshes, primitiveType);
}

void Prismel3D::AddObjectVertex(float x, float y, float z, float u, float v, int32_t colour) {
  ObjectSlot* slot = Slot(BuildSlot);
  if (slot) AddSlotMeshVertex(slot->meshes, x, y, z, u, v, colour);
}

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
