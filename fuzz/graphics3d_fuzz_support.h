// Shared by the object-file fuzzers: a private temporary folder for the
// error log and files, and the work every loaded mesh goes through.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "error_log.h"
#include "mesh_object.h"

namespace graphics3d_fuzz {

inline std::string& Folder() {
  static std::string folder;
  return folder;
}

inline void MakeFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  Folder() = pattern + "/";
  setenv("TMPDIR", Folder().c_str(), 1);
  std::atexit([] { std::filesystem::remove_all(Folder()); });
}

// Bytes of the mesh's arrays: what they hold, or what they have reserved.
template <class T>
int64_t ArrayBytes(const GrowableArray<T>& array, bool reserved) {
  return static_cast<int64_t>(reserved ? array.capacity : array.count) * static_cast<int64_t>(sizeof(T));
}

inline int64_t MeshBytes(const MeshObjectX& mesh, bool reserved) {
  int64_t total = sizeof(MeshObjectX) + ArrayBytes(mesh.keyframes, reserved) + ArrayBytes(mesh.drawVertices, reserved) +
                  ArrayBytes(mesh.texU, reserved) + ArrayBytes(mesh.texV, reserved) + ArrayBytes(mesh.colours, reserved);
  for (const MeshFrame& frame : mesh.keyframes)
    total += ArrayBytes(frame.packed, reserved) + ArrayBytes(frame.source, reserved) + ArrayBytes(frame.triangles, reserved);
  return total;
}

// Expands, bounds, normals, adjacency and a silhouette; then the stored
// form written out must read back to the same bytes. A loaded and expanded
// mesh reserves no more than twice what it holds, whatever the file.
inline void Exercise(MeshObjectX& mesh) {
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
  if (MeshBytes(mesh, true) > 2 * MeshBytes(mesh, false)) std::abort();
  mesh.BuildEdgeAdjacency();
  mesh.ComputeNormals(true, true, true);
  if (mesh.KeyframeCount() > 0) {
    const float light[3] = {1, 2, 3};
    const MeshFrame& f = mesh.keyframes[mesh.KeyframeCount() - 1];
    mesh.ComputeSilhouette(f.triangles.data, f.triangles.count, light);
  }
  std::vector<uint8_t> saved, again;
  mesh.SerialiseDdd(saved);
  MeshObjectX reloaded;
  if (!reloaded.LoadDddFromMemory(saved.data(), saved.size(), "reloaded")) std::abort();
  reloaded.SerialiseDdd(again);
  if (saved != again) std::abort();
  DeleteErrorLog();
}

}  // namespace graphics3d_fuzz
