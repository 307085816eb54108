// The binary object form: any bytes load or are refused without reading
// outside them or reserving more than they can describe; a loaded file
// writes back to its own bytes, except that a marker record's normal byte
// beyond the normal table (a marker's other bytes mean nothing) comes back
// as 0.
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
      if (saved.size() > size) std::abort();
      std::vector<uint8_t> expected(data, data + saved.size());
      size_t at = 24 + 4 * static_cast<size_t>(mesh.colours.count) + 8 * static_cast<size_t>(mesh.texU.count);
      for (const MeshFrame& frame : mesh.keyframes) {
        at += 28;
        for (const MeshPackedVertex& p : frame.packed) {
          if (IsPrimitiveMarker(mesh.ColourAt(p.colourIndex)) && expected[at + 3] >= kVertexNormalCount) expected[at + 3] = 0;
          at += 5;
        }
      }
      if (saved != expected) std::abort();
    }
    graphics3d_fuzz::Exercise(mesh);
  } else if (mesh.KeyframeCount() != 0 || mesh.colours.count != 0) {
    std::abort();  // a refused file leaves the mesh empty
  }
  DeleteErrorLog();
  return 0;
}
