// Object slots of the handheld 3D renderer: emptying (the mesh records go
// back for reuse), loading a .ddd or multi-object file (its images decoded
// into pixel images the rasterizer textures from), and beginning and ending
// an object built vertex by vertex. Every finished mesh is recorded for the
// rasterizer at once. The mesh work is graphics3d/object_slots.h; saving and
// the builder's vertices are shared with the desktop
// (graphics3d/commands/prismel3d_shared.cpp).
#include <string>
#include <vector>

#include "graphics3d/multi_object_file.h"
#include "graphics3d/object_slots.h"
#include "handheld_prismel.h"
#include "prismel3d_software.h"
#include "runtime/image_buffer.h"
#include "runtime/packed_media.h"

int32_t BuildSlot = -1;

void Prismel3D::EmptySlot(ObjectSlot& slot, bool freeMemory) {
  for (std::vector<int32_t>& r : slot.records) ReleaseRecords(r);
  slot.records.clear();
  EmptySlotMeshes(slot.meshes, freeMemory);
  slot.loaded = 0;
  slot.multiObject = 0;
  slot.images.reset();
  if (freeMemory)
    slot.textures.Release();
  else
    slot.textures.Clear();
}

void Prismel3D::LoadSlotImages(ObjectSlot& slot, const std::vector<std::string>& paths) {
  const int count = static_cast<int>(paths.size());
  slot.textures.Resize(count);
  slot.images.reset(count > 0 ? new PixelImage[static_cast<size_t>(count)] : nullptr);
  const int32_t key = renderer ? renderer->TransparentColour : 0x8000FF;
  for (int i = 0; i < count; ++i) {
    slot.textures[i] = 0;
    char path[MediaArchive::kPathSize] = {};
    if (!OpenPackedMedia(MediaPackRecord, paths[static_cast<size_t>(i)].c_str(), path) || path[0] == '\0') continue;
    ImageBuffer buffer;
    if (!buffer.LoadBmp(path, key) && !buffer.LoadFile(path, key)) continue;
    if (buffer.width <= 0 || buffer.height <= 0) continue;
    if (UploadSpriteImage(slot.images[i], buffer, key, nullptr)) slot.textures[i] = 1;
  }
}

bool Prismel3D::LoadObject(const char* fileName, int32_t slotNumber) {
  ObjectSlot* slot = Slot(slotNumber);
  if (!slot || !fileName) return false;
  if (BuildSlot == slotNumber) BuildSlot = -1;
  EmptySlot(*slot, true);

  if (IsMultiObjectFile(fileName)) {
    std::vector<std::string> images;
    LoadMultiObjectMeshes(fileName, slot->meshes, images);
    slot->loaded = 1;
    slot->multiObject = 1;
    LoadSlotImages(*slot, images);
    slot->records.resize(static_cast<size_t>(slot->meshes.Count()));
    for (int m = 0; m < slot->meshes.Count(); ++m) RecordMesh(slot->meshes[m], slot->records[static_cast<size_t>(m)]);
    return true;
  }

  slot->records.resize(1);
  if (!LoadSlotMesh(slot->meshes, fileName)) return false;
  slot->loaded = 1;
  slot->multiObject = 0;
  RecordMesh(slot->meshes[0], slot->records[0]);
  return true;
}

void Prismel3D::BeginObject(int32_t slotNumber, int primitiveType) {
  ObjectSlot* slot = Slot(slotNumber);
  if (!slot) return;
  EmptySlot(*slot, false);
  BuildSlot = slotNumber;
  BeginSlotMesh(slot->meshes, primitiveType);
  slot->records.resize(1);
}

void Prismel3D::EndObject() {
  ObjectSlot* slot = Slot(BuildSlot);
  if (!slot) return;
  BuildSlot = -1;
  slot->loaded = 1;
  slot->multiObject = 0;
  if (slot->meshes.Count() < 1) return;
  MeshObjectX& mesh = slot->meshes[0];
  if (!FinishSlotMesh(mesh, normalMode)) return;
  slot->records.resize(1);
  RecordMesh(mesh, slot->records[0]);
}
