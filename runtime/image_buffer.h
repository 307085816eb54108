// ImageBuffer: a decoded image in memory between an image file and a texture
// or a handheld pixel image: width x height pixels of 4 bytes (red, green,
// blue, alpha), rows from the top, in a block the buffer owns.
//
// Allocate applies the decoders' reuse rule: a block that already holds
// width x height x 4 bytes is reused, a smaller one is replaced by a block of
// exactly that size; either way the pixels start cleared to zero.
// Relies on the C library only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

struct ImageBuffer {
  static constexpr int kBytesPerPixel = 4;
  // Larger images are refused by the decoders (and by Allocate).
  static constexpr int32_t kMaxDimension = 16384;
  static constexpr int64_t kMaxBytes = int64_t{256} << 20;

  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
  int32_t capacity = 0;

  ImageBuffer() = default;
  ~ImageBuffer() { Free(); }
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;
  ImageBuffer(ImageBuffer&& other) noexcept { *this = std::move(other); }
  ImageBuffer& operator=(ImageBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      std::swap(width, other.width);
      std::swap(height, other.height);
      std::swap(pixels, other.pixels);
      std::swap(capacity, other.capacity);
    }
    return *this;
  }

  // Makes the image w x h with every byte 0. False (and the image emptied)
  // for a negative or too large size or when the block cannot be had.
  bool Allocate(int32_t w, int32_t h) {
    if (w < 0 || h < 0 || w > kMaxDimension || h > kMaxDimension ||
        int64_t{w} * h * kBytesPerPixel > kMaxBytes) {
      Free();
      return false;
    }
    const int32_t bytes = w * h * kBytesPerPixel;
    if (capacity < bytes) {
      std::free(pixels);
      pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
      capacity = pixels ? bytes : 0;
      if (!pixels) {
        width = height = 0;
        return false;
      }
    }
    width = w;
    height = h;
    if (bytes > 0) std::memset(pixels, 0, static_cast<size_t>(bytes));
    return true;
  }

  void Free() {
    std::free(pixels);
    pixels = nullptr;
    width = height = capacity = 0;
  }

  uint8_t* Pixel(int32_t x, int32_t y) { return pixels + (static_cast<size_t>(y) * width + x) * kBytesPerPixel; }
  const uint8_t* Pixel(int32_t x, int32_t y) const {
    return pixels + (static_cast<size_t>(y) * width + x) * kBytesPerPixel;
  }

  // The image decoders (bitmap files, and PNG files over the PNG glue), with
  // a colour key 0xBBGGRR or -1 for none; defined with the renderer's image
  // loading.
  bool LoadBmp(const char* path, int32_t key);
  bool LoadFile(const char* path, int32_t key);
};
