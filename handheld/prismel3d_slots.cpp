// Object slots of the handheld 3D renderer: emptying (the mesh records go
// back for reuse), loading a .ddd or multi-object file (its images decoded
// into pixel images the rasterizer textures from), saving, and building an
// object vertex by vertex. Every finished mesh is recorded for the
// rasterizer at once.
#include <string>
#include <vector>

#include "graphics3d/multi_object_file.h"
#include "handheld_prismel.h"
#include "prismel3d_software.h"
#include "runtime/image_buffer.h"
#include "runtime/packed_media.h"

int32_t BuildSlot = -1;

namespace {

// The primitive marker colour for a builder primitive type: 0 list, 2 fan,
// anything else strip.
int32_t MarkerFor(int primitiveType) {
  return primitiveType == 0 ? kMarkerList : (primitiveType == 2 ? kMarkerFan : kMarkerStrip);
}

MeshDrawVertex BuilderVertex(float x, float y, float z, float u, float v, int32_t colour) {
  MeshDrawVertex d{};
  d.position[0] = x;
  d.position[1] = y;
  d.position[2] = z;
  d.u = u;
  d.v = v;
  d.colour = colour;
  ColourToRgb(colour, d.rgb);
  return d;
}

}  // namespace

void Prismel3D::EmptySlot(ObjectSlot& slot, bool freeMemory) {
  for (std::vector<int32_t>& r : slot.records) ReleaseRecords(r);
  slot.records.clear();
  for (int m = 0; m < slot.meshes.Count(); ++m) slot.meshes[m].ReleaseDrawData(freeMemory);
  if (freeMemory)
    slot.meshes.Release();
  else
    slot.meshes.Clear();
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

  slot->meshes.Resize(1);
  slot->records.resize(1);
  MeshObjectX& mesh = slot->meshes[0];
  if (!mesh.LoadDdd(fileName) || mesh.KeyframeCount() < 1 || mesh.keyframes[0].packed.Count() < 1) {
    mesh.ReleaseDrawData(false);
    return false;
  }
  slot->loaded = 1;
  slot->multiObject = 0;
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
  RecordMesh(mesh, slot->records[0]);
  return true;
}

bool Prismel3D::SaveObject(const char* fileName, int32_t slotNumber) {
  ObjectSlot* slot = Slot(slotNumber);
  if (slot && fileName && slot->meshes.Count() > 0) slot->meshes[0].SaveDdd(fileName);
  return true;
}

void Prismel3D::BeginObject(int32_t slotNumber, int primitiveType) {
  ObjectSlot* slot = Slot(slotNumber);
  if (!slot) return;
  EmptySlot(*slot, false);
  BuildSlot = slotNumber;
  slot->meshes.Resize(1);
  slot->records.resize(1);
  MeshObjectX& mesh = slot->meshes[0];
  mesh.keyframes.Resize(1);
  mesh.keyframes[0].source.Add(BuilderVertex(0, 0, 0, 0, 0, MarkerFor(primitiveType)));
}

void Prismel3D::StartObjectPrimitive(int primitiveType) {
  ObjectSlot* slot = Slot(BuildSlot);
  if (!slot || slot->meshes.Count() < 1 || slot->meshes[0].KeyframeCount() < 1) return;
  slot->meshes[0].keyframes[0].source.Add(BuilderVertex(0, 0, 0, 0, 0, MarkerFor(primitiveType)));
}

void Prismel3D::AddObjectVertex(float x, float y, float z, float u, float v, int32_t colour) {
  ObjectSlot* slot = Slot(BuildSlot);
  if (!slot || slot->meshes.Count() < 1 || slot->meshes[0].KeyframeCount() < 1) return;
  slot->meshes[0].keyframes[0].source.Add(BuilderVertex(x, y, z, u, v, colour));
}

void Prismel3D::EndObject() {
  ObjectSlot* slot = Slot(BuildSlot);
  if (!slot) return;
  BuildSlot = -1;
  slot->loaded = 1;
  slot->multiObject = 0;
  if (slot->meshes.Count() < 1) return;
  MeshObjectX& mesh = slot->meshes[0];
  if (mesh.KeyframeCount() < 1 || mesh.keyframes[0].source.Count() < 3) {
    mesh.ReleaseDrawData(false);
    return;
  }
  mesh.QuantiseFrames();
  if (normalMode == 1)
    mesh.ComputeNormals(true, false, false);
  else if (normalMode == 2)
    mesh.ComputeNormals(true, true, false);
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
  slot->records.resize(1);
  RecordMesh(mesh, slot->records[0]);
}
