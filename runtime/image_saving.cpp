/*
 * Writes a picture of 3-byte blue, green, red pixels, addressed by its top row and a signed row
 * step, as a PNG or a 24-bit bitmap file. SaveBgrImage checks the picture with ValidPicture and
 * then picks the format with NamesPngFile. PNG names get a 4-byte-per-pixel copy for SavePngFile.
 * Other names go to WriteBitmap, which builds the whole file in memory for ReplaceFileContents.
 * Both paths use KeyTest to find pixels of the transparent colour.
 */
#include "image_saving.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "host_paths.h"
#include "image_buffer.h"
#include "png_glue.h"

namespace {

// Little-endian, as the bitmap format stores numbers: Put32(file, 54) appends 36 00 00 00.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 255);
  out.push_back((v >> 8) & 255);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The transparent colour 0xRRGGBB00 as a test of (blue, green, red) bytes;
// none matches nothing.
struct KeyTest {
  bool on = false;
  uint8_t r = 0, g = 0, b = 0;
  // A null key leaves the test off, so SaveBgrBitmap copies every pixel. For 0xFF00FF00 the test
  // wants red 0xFF, green 0 and blue 0xFF, checked against p[2], p[1] and p[0].
  explicit KeyTest(const uint32_t* key) {
    if (!key) return;
    on = true;
    r = (*key >> 24) & 255;
    g = (*key >> 16) & 255;
    b = (*key >> 8) & 255;
  }
  bool operator()(const uint8_t* p) const { return on && p[0] == b && p[1] == g && p[2] == r; }
};

// The bitmap file of the picture; pixels equal to *key (when given) as the
// default transparent colour.
bool WriteBitmap(const char* path, const uint8_t* topRow, ptrdiff_t rowStep, int32_t width, int32_t height,
                 const uint32_t* key) {
  const KeyTest isKey(key);
  auto row = [&](int32_t r) { return topRow + rowStep * r; };
  // Each stored row is padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, and (15 + 3)
  // & ~3 = 16.
  const uint32_t rowSize = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  std::vector<uint8_t> file;
  file.reserve(54 + static_cast<size_t>(rowSize) * height);
  file.push_back('B');
  file.push_back('M');
  Put32(file, rowSize * static_cast<uint32_t>(height) + 54);
  Put16(file, 0);
  Put16(file, 0);
  Put32(file, 54);
  // In the 40-byte info header a positive height marks rows stored bottom first, and compression 0
  // means uncompressed.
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
  // Rows go out bottom row first to match the positive height. row() applies rowStep, so a
  // negative step also works for pictures kept bottom first.
  for (int32_t r = height - 1; r >= 0; --r) {
    const uint8_t* p = row(r);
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
    // Zero padding up to rowSize: 1 byte per row for a width of 5.
    file.resize(file.size() + (rowSize - static_cast<uint32_t>(width) * 3), 0);
  }
  return morvane::ReplaceFileContents(path, file.data(), file.size());
}

bool ValidPicture(const char* path, const uint8_t* topRow, int32_t width, int32_t height) {
  return path && *path && topRow && width >= 1 && height >= 1 && width <= ImageBuffer::kMaxDimension &&
         height <= ImageBuffer::kMaxDimension;
}

}  // namespace

bool NamesPngFile(const char* path) {
  const size_t n = path ? std::strlen(path) : 0;
  // A name of four characters or fewer is refused, so ".png" alone becomes a bitmap while "a.PNG"
  // passes. The cast keeps tolower defined for bytes above 127.
  if (n <= 4 || path[n - 4] != '.') return false;
  return std::tolower(static_cast<unsigned char>(path[n - 3])) == 'p' &&
         std::tolower(static_cast<unsigned char>(path[n - 2])) == 'n' &&
         std::tolower(static_cast<unsigned char>(path[n - 1])) == 'g';
}

bool SaveBgrImage(const char* path, const uint8_t* topRow, ptrdiff_t rowStep, int32_t width, int32_t height,
                  uint32_t key) {
  if (!ValidPicture(path, topRow, width, height)) return false;
  const KeyTest isKey(&key);
  auto row = [&](int32_t r) { return topRow + rowStep * r; };

  if (NamesPngFile(path)) {
    // Four bytes per pixel, rows top first. A keyed pixel becomes 255, 0, 0, 0. Any other pixel
    // keeps its three bytes in order, with 255 as the fourth.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    uint8_t* out = rgba.data();
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* p = row(r);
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
    return SavePngFile(path, rgba.data(), width, height) != 0;
  }

  return WriteBitmap(path, topRow, rowStep, width, height, &key);
}

bool SaveBgrBitmap(const char* path, const uint8_t* topRow, ptrdiff_t rowStep, int32_t width, int32_t height) {
  return ValidPicture(path, topRow, width, height) && WriteBitmap(path, topRow, rowStep, width, height, nullptr);
}
