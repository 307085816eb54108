// PNG reading through the glue: any file gives a refusal or a full set of
// rows, never a read outside the buffers or of uninitialised memory.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "png_glue.h"

namespace {
std::string ImagePath;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/png_glue_fuzz_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  ImagePath = std::string(pattern) + "/image.png";
  std::atexit([] { std::filesystem::remove_all(std::filesystem::path(ImagePath).parent_path()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(ImagePath, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  int width = 0, height = 0, rowBytes = 0, channels = 0;
  if (LoadPngFile(ImagePath.c_str(), &width, &height, &rowBytes, &channels)) {
    if (width <= 0 || height <= 0 || rowBytes < width * channels) std::abort();
    // Big headers over tiny inputs are legal; keep each run quick.
    if (static_cast<int64_t>(rowBytes) * height <= (16 << 20)) {
      std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * height);
      std::vector<uint8_t*> rows(height);
      ReadPngRows(pixels.data(), rows.data());
      unsigned sum = 0;  // touch every byte: uninitialised rows would show
      for (uint8_t b : pixels) sum += b;
      if (sum == 0xFFFFFFFFu) std::abort();
    }
  }
  EndPngRead();
  return 0;
}
