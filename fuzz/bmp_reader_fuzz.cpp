// The engine's own bitmap reader: any bytes give a refusal (and an empty
// image) or an image of the size the headers give, never a read outside the
// file's bytes.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/image_decoding.h"

namespace {
std::string ImagePath;

void Check(bool ok, const ImageBuffer& image) {
  if (!ok) {
    if (image.pixels || image.width || image.height || image.capacity) std::abort();
    return;
  }
  if (!image.pixels || image.width < 1 || image.height < 1 || image.width > ImageBuffer::kMaxDimension ||
      image.height > ImageBuffer::kMaxDimension)
    std::abort();
  // Every pixel is written: reading them all finds uninitialised memory.
  volatile uint32_t sum = 0;
  for (int64_t i = 0; i < int64_t{image.width} * image.height * 4; ++i) sum = sum + image.pixels[i];
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/bmp_reader_fuzz_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  ImagePath = std::string(pattern) + "/image.bmp";
  std::atexit([] { std::filesystem::remove_all(std::filesystem::path(ImagePath).parent_path()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageBuffer image;
  Check(DecodeBmp(data, size, -1, image), image);
  Check(DecodeBmp(data, size, 0x8000FF, image), image);
  std::ofstream(ImagePath, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  ImageBuffer fromFile;
  Check(fromFile.LoadBmp(ImagePath.c_str(), 0), fromFile);
  return 0;
}
