// Saving a sprite slot or the screen as a PNG file (by name) or a 24-bit
// bitmap. The file is written beside its target and renamed over it, so a
// failed save keeps the old file; names go through the program's own
// file-name rule.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "back_buffer.h"
#include "handheld_prismel.h"
#include "runtime/host_paths.h"
#include "runtime/png_glue.h"
#include "video_device.h"

namespace {

bool NamesPng(const char* path) {
  const size_t n = std::strlen(path);
  if (n < 4 || path[n - 4] != '.') return false;
  return std::tolower(static_cast<unsigned char>(path[n - 3])) == 'p' &&
         std::tolower(static_cast<unsigned char>(path[n - 2])) == 'n' &&
         std::tolower(static_cast<unsigned char>(path[n - 1])) == 'g';
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 255);
  out.push_back((v >> 8) & 255);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The image's pixels as (blue, green, red) bytes, rows top first.
std::vector<uint8_t> BlueGreenRed(const PixelImage& image) {
  std::vector<uint8_t> bytes(static_cast<size_t>(image.Width) * image.Height * 3);
  uint8_t* out = bytes.data();
  for (int64_t i = 0, n = int64_t{image.Width} * image.Height; i < n; ++i, out += 3) {
    const uint16_t p = image.Pixels[i];
    out[0] = static_cast<uint8_t>((p & 31) << 3);
    out[1] = static_cast<uint8_t>((p >> 3) & 0xFC);
    out[2] = static_cast<uint8_t>((p >> 11) << 3);
  }
  return bytes;
}

}  // namespace

uint32_t OpenGLPrismel::ReadBackTransparentColour() {
  if (TransparentColour == 0) return 0;
  const uint16_t key = ColourToRgb565(static_cast<uint32_t>(TransparentColour));
  uint16_t stored = key;
  // The key as the current pixel operation stores it, tried on a pixel that
  // then gets its old value back directly.
  const PixelTarget t = BackBufferTarget();
  const int64_t fx = int64_t{t.viewX} + 4, fy = int64_t{t.viewY} + 4;
  if (t.pixels && fx < t.width && fy < t.height) {
    uint16_t* p = t.pixels + fy * t.width + fx;
    const uint16_t old = *p;
    CurrentPixelOperation()(p, key);
    stored = *p;
    *p = old;
  }
  return (uint32_t{static_cast<uint32_t>(stored >> 11) << 3} << 24) |
         (uint32_t{static_cast<uint32_t>((stored >> 5) & 63) << 2} << 16) | (uint32_t{(stored & 31u) << 3} << 8);
}

bool OpenGLPrismel::SaveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                                  int32_t rowStride, int32_t rows, bool topDown) {
  if (!path || !*path || !pixels || width < 1 || height < 1 || rowStride < width || rows < height ||
      width > ImageBuffer::kMaxDimension || height > ImageBuffer::kMaxDimension)
    return false;
  const uint32_t k = ReadBackTransparentColour();
  const uint8_t kr = (k >> 24) & 255, kg = (k >> 16) & 255, kb = (k >> 8) & 255;
  auto isKey = [&](const uint8_t* p) { return k != 0 && p[0] == kb && p[1] == kg && p[2] == kr; };
  // Row r of the picture, counted from the top.
  auto source = [&](int32_t r) {
    const int32_t memoryRow = topDown ? r : rows - 1 - r;
    return pixels + static_cast<size_t>(memoryRow) * rowStride * 3;
  };

  bool written = false;
  if (NamesPng(path)) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    uint8_t* out = rgba.data();
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* p = source(r);
      for (int32_t x = 0; x < width; ++x, p += 3, out += 4) {
        if (isKey(p)) {
          out[0] = 255;
          out[1] = out[2] = out[3] = 0;
        } else {
          out[0] = p[0];
          out[1] = p[1];
          out[2] = p[2];
          out[3] = 255;
        }
      }
    }
    written = SavePngFile(path, rgba.data(), width, height) != 0;
  } else {
    const uint32_t rowSize = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> file;
    file.reserve(54 + static_cast<size_t>(rowSize) * height);
    file.push_back('B');
    file.push_back('M');
    Put32(file, rowSize * static_cast<uint32_t>(height) + 54);
    Put32(file, 0);
    Put32(file, 54);
    Put32(file, 40);
    Put32(file, static_cast<uint32_t>(width));
    Put32(file, static_cast<uint32_t>(height));
    Put16(file, 1);
    Put16(file, 24);
    Put32(file, 0);
    Put32(file, 0);
    Put32(file, 10000);
    Put32(file, 10000);
    Put32(file, 0);
    Put32(file, 0);
    // Bitmaps store their rows bottom first.
    for (int32_t r = height - 1; r >= 0; --r) {
      const uint8_t* p = source(r);
      for (int32_t x = 0; x < width; ++x, p += 3) {
        if (isKey(p)) {
          // Stored as the default key, whatever the screen made of it.
          file.push_back(0x80);
          file.push_back(0);
          file.push_back(0xFF);
        } else {
          file.insert(file.end(), p, p + 3);
        }
      }
      file.resize(file.size() + (rowSize - static_cast<uint32_t>(width) * 3), 0);
    }
    written = morvane::ReplaceFileContents(path, file.data(), file.size());
  }
  if (!written) std::printf("can't write to file: %s\n", path);
  return written;
}

bool OpenGLPrismel::SaveSprite(int32_t slot, const char* path) {
  // An empty slot has nothing to save.
  if (!ValidSpriteSlot(slot) || SpriteImages[slot].Empty()) return false;
  const PixelImage& image = SpriteImages[slot];
  const std::vector<uint8_t> bytes = BlueGreenRed(image);
  return SaveImageFile(path, bytes.data(), image.Width, image.Height, image.Width, image.Height, true);
}

bool OpenGLPrismel::SaveScreen(const char* path) {
  const VideoDevice& video = VideoDevice::Video;
  if (!video.IsOpen()) return false;
  PixelImage screen;
  screen.GrabScreen(0, 0, video.Width, video.Height, TransparentColour);
  if (screen.Empty()) return false;
  const std::vector<uint8_t> bytes = BlueGreenRed(screen);
  const int32_t w = std::min(ScreenWidth, screen.Width), h = std::min(ScreenHeight, screen.Height);
  return SaveImageFile(path, bytes.data(), w, h, screen.Width, screen.Height, true);
}
