// Saving a sprite slot or the screen as a PNG file (by name) or a 24-bit
// bitmap. Either file is written beside its target and renamed over it, so
// a failed save keeps the old file.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "opengl_prismel.h"
#include "runtime/host_paths.h"
#include "runtime/png_glue.h"

namespace {

bool NamesPng(const char* path) {
  const size_t n = std::strlen(path);
  if (n <= 4 || path[n - 4] != '.') return false;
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

}  // namespace

bool OpenGLPrismel::SaveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                                  int32_t stride) {
  if (!path || !*path || !pixels || width < 1 || height < 1 || stride < width ||
      width > ImageBuffer::kMaxDimension || height > ImageBuffer::kMaxDimension)
    return false;
  const uint32_t k = ReadBackTransparentColour();
  const uint8_t kr = (k >> 24) & 255, kg = (k >> 16) & 255, kb = (k >> 8) & 255;
  auto isKey = [&](const uint8_t* p) { return p[0] == kb && p[1] == kg && p[2] == kr; };
  auto source = [&](int32_t row) { return pixels + static_cast<size_t>(row) * stride * 3; };

  if (NamesPng(path)) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* p = source(r);
      uint8_t* out = &rgba[static_cast<size_t>(height - 1 - r) * width * 4];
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

  const uint32_t rowSize = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  std::vector<uint8_t> file;
  file.reserve(54 + static_cast<size_t>(rowSize) * height);
  file.push_back('B');
  file.push_back('M');
  Put32(file, rowSize * static_cast<uint32_t>(height) + 54);
  Put16(file, 0);
  Put16(file, 0);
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
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* p = source(r);
    for (int32_t x = 0; x < width; ++x, p += 3) {
      if (isKey(p)) {
        // Stored as the default key, whatever the frame buffer made of it.
        file.push_back(0x80);
        file.push_back(0);
        file.push_back(0xFF);
      } else {
        file.insert(file.end(), p, p + 3);
      }
    }
    file.resize(file.size() + (rowSize - static_cast<uint32_t>(width) * 3), 0);
  }
  return morvane::ReplaceFileContents(path, file.data(), file.size());
}

bool OpenGLPrismel::SaveSprite(int32_t slot, const char* path) {
  if (!ValidSpriteSlot(slot) || !GLContext) return false;
  const SpriteRecord& s = SpriteRecords[slot];
  if (s.texture == 0 || s.width <= 0 || s.height <= 0 || s.textureWidth < s.width || s.textureHeight < s.height)
    return false;
  std::vector<uint8_t> texels(static_cast<size_t>(s.textureWidth) * s.textureHeight * 3);
  glBindTexture(GL_TEXTURE_2D, s.texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, texels.data());
  return SaveImageFile(path, texels.data(), s.width, s.height, s.textureWidth);
}

bool OpenGLPrismel::SaveScreen(const char* path) {
  if (!GLContext || ScreenWidth <= 0 || ScreenHeight <= 0) return false;
  std::vector<uint8_t> screen(static_cast<size_t>(ScreenWidth) * ScreenHeight * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, ScreenWidth, ScreenHeight, GL_BGR, GL_UNSIGNED_BYTE, screen.data());
  return SaveImageFile(path, screen.data(), ScreenWidth, ScreenHeight, ScreenWidth);
}
