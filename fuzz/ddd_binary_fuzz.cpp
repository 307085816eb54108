// The binary object form: any bytes load or are refused without reading
// outside them or reserving more than they can describe; a loaded file
// writes back to its own bytes.
#include <cstring>

#include "graphics3d_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  graphics3d_fuzz::MakeFolder("ddd_binary_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MeshObjectX mesh;
  const bool binary = size >= 4 && data[0] == 0x17 && data[1] == 0xB3 && data[2] == 0xC6 && data[3] == 0x00;
  if (mesh.LoadDddFromMemory(data, size, "fuzz.ddd")) {
    if (binary) {
      std::vector<uint8_t> saved;
      mesh.SerialiseDdd(saved);
      if (saved.size() > size || std::memcmp(saved.data(), data, saved.size()) != 0) std::abort();
    }
    graphics3d_fuzz::Exercise(mesh);
  } else if (mesh.KeyframeCount() != 0 || mesh.colours.count != 0) {
    std::abort();  // a refused file leaves the mesh empty
  }
  DeleteErrorLog();
  return 0;
}
