// Object slots of the 3D renderer: emptying, loading a .ddd or multi-object
// file (with its images made into GL textures), and beginning and ending an
// object built vertex by vertex. The mesh work is graphics3d/object_slots.h;
// saving and the builder's vertices are shared with the handheld
// (graphics3d/commands/prismel3d_shared.cpp).
#include <GL/gl.h>

#include <string>
#include <vector>

#include "graphics3d/multi_object_file.h"
#include "graphics3d/object_slots.h"
#include "image_decoding.h"
#include "opengl_prismel.h"
#include "prismel3d.h"
#include "runtime/packed_media.h"
#include "sprite_slots.h"

// Empties a 3D object slot, loads a file into it, or builds it vertex by vertex between
// BeginObject and EndObject. LoadObject and BeginObject both empty the slot before filling its
// meshes. A multi-object file also gets one GL texture per named image, plus the fraction of that
// texture the image covers. BuildSlot is the slot under construction, or -1 when there is none.
// EndObject reads BuildSlot, so it only acts after a BeginObject, and loading into the building
// slot cancels the build.
int32_t BuildSlot = -1;

void Prismel3D::EmptySlot(ObjectSlot& slot, bool freeMemory) {
  EmptySlotMeshes(slot.meshes, freeMemory);
  slot.loaded = 0;
  slot.multiObject = 0;
  // Texture names are deleted only while a GL context exists. A zero entry marks an image that
  // never uploaded, so it is skipped rather than passed to glDeleteTextures.
  if (slot.textures.Count() > 0 && renderer && renderer->GLContext) {
    std::vector<GLuint> names;
    for (int t = 0; t < slot.textures.Count(); ++t)
      if (slot.textures[t] != 0) names.push_back(static_cast<GLuint>(slot.textures[t]));
    if (!names.empty()) glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
  }
  if (freeMemory) {
    slot.textures.Release();
    slot.textureCover.Release();
  } else {
    slot.textures.Clear();
    slot.textureCover.Clear();
  }
}

bool Prismel3D::LoadObject(const char* fileName, int32_t slotNumber) {
  ObjectSlot* slot = Slot(slotNumber);
  if (!slot || !fileName) return false;
  // Loading over the slot being built ends that build, so a later EndObject finds no slot and does
  // nothing.
  if (BuildSlot == slotNumber) BuildSlot = -1;
  EmptySlot(*slot, true);

  if (IsMultiObjectFile(fileName)) {
    std::vector<std::string> images;
    LoadMultiObjectMeshes(fileName, slot->meshes, images);
    slot->loaded = 1;
    slot->multiObject = 1;
    const int count = static_cast<int>(images.size());
    slot->textures.Resize(count);
    slot->textureCover.Resize(count * 2);
    for (int i = 0; i < count; ++i) {
      slot->textures[i] = 0;
      // Each image starts with no texture and a cover of 1 by 1. An image that cannot be found,
      // decoded or uploaded leaves its entry that way.
      slot->textureCover[i * 2] = slot->textureCover[i * 2 + 1] = 1;
      char path[MediaArchive::kPathSize] = {};
      if (!OpenPackedMedia(MediaPackRecord, images[static_cast<size_t>(i)].c_str(), path) || path[0] == '\0')
        continue;
      ImageBuffer image;
      if (!LoadImageFile(image, path, renderer->TransparentColour)) continue;
      uint32_t name = 0;
      if (!renderer->GLContext || !UploadSpriteImage(image, 0, 0, 0, 0, &name, nullptr, false, false)) continue;
      slot->textures[i] = static_cast<int32_t>(name);
      // The cover is the image's share of its texture, per axis. For example, if
      // SpriteTextureSize(100) were 128, a width of 100 would give 100 / 128 = 0.78125.
      slot->textureCover[i * 2] =
          static_cast<float>(image.width) / static_cast<float>(SpriteTextureSize(image.width));
      slot->textureCover[i * 2 + 1] =
          static_cast<float>(image.height) / static_cast<float>(SpriteTextureSize(image.height));
    }
    return true;
  }

  if (!LoadSlotMesh(slot->meshes, fileName)) return false;
  slot->loaded = 1;
  slot->multiObject = 0;
  return true;
}

void Prismel3D::BeginObject(int32_t slotNumber, int primitiveType) {
  ObjectSlot* slot = Slot(slotNumber);
  if (!slot) return;
  EmptySlot(*slot, false);
  BuildSlot = slotNumber;
  BeginSlotMesh(slot->meshes, primitiveType);
}

void Prismel3D::EndObject() {
  ObjectSlot* slot = Slot(BuildSlot);
  if (!slot) return;
  // BuildSlot is cleared and the slot marked loaded before the mesh checks, so the build ends even
  // when there is no mesh or finishing it fails.
  BuildSlot = -1;
  slot->loaded = 1;
  slot->multiObject = 0;
  if (slot->meshes.Count() < 1) return;
  MeshObjectX& mesh = slot->meshes[0];
  if (!FinishSlotMesh(mesh, normalMode)) return;
}
