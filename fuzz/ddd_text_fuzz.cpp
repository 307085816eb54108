// The "DDDA" text object form: any text parses or is refused, and what it
// describes converts to a mesh whose indices stay inside their tables.
#include "graphics3d_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  graphics3d_fuzz::MakeFolder("ddd_text_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text form is what does not begin with the binary magic.
  if (size >= 4 && data[0] == 0x17 && data[1] == 0xB3 && data[2] == 0xC6 && data[3] == 0x00) return 0;
  DddTextObject text;
  MeshObject::ParseDddText(text, reinterpret_cast<const char*>(data), size);
  MeshObjectX mesh;
  if (mesh.LoadDddFromMemory(data, size, "fuzz.txt")) {
    for (const MeshFrame& frame : mesh.keyframes)
      for (const MeshPackedVertex& p : frame.packed)
        if (p.colourIndex >= mesh.colours.count || p.normalIndex >= kVertexNormalCount) std::abort();
    graphics3d_fuzz::Exercise(mesh);
  }
  DeleteErrorLog();
  return 0;
}
