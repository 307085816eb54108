// Multi-object descriptions: any description loads its meshes or is
// refused, and every texture choice it keeps lies inside its texture list,
// selects none (negative) or is the first texture of a missing key (0).
#include <fstream>

#include "graphics3d_fuzz_support.h"
#include "multi_object_file.h"

namespace {
std::string Description;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  graphics3d_fuzz::MakeFolder("multi_object_fuzz");
  const std::string& folder = graphics3d_fuzz::Folder();
  Description = folder + "set.ddw";
  // Objects the descriptions may name.
  std::ofstream(folder + "a.txt") << "DDDA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1";
  std::ofstream(folder + "b.txt") << "DDDA 1.0 1 0.5 0.5 1 1 2 3 4 0 0 1 0 2 0 3 0 1 4 0 0 0 1 0 0 1 1 0 0 1 0";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(Description, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                        static_cast<std::streamsize>(size));
  GrowableArray<MeshObjectX> meshes;
  std::vector<std::string> textures;
  if (LoadMultiObjectMeshes(Description.c_str(), meshes, textures)) {
    for (const MeshObjectX& mesh : meshes)
      for (int32_t choice : {mesh.textureA, mesh.textureB})
        if (choice >= static_cast<int>(textures.size()) && choice != 0) std::abort();
  } else if (meshes.count != 0 || !textures.empty()) {
    std::abort();
  }
  DeleteErrorLog();
  return 0;
}
