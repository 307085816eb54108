// Saving a sprite slot or the screen as a PNG file (by name) or a 24-bit
// bitmap. Either file is written beside its target and renamed over it, so
// a failed save keeps the old file.
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "opengl_prismel.h"
#include "runtime/image_saving.h"

bool OpenGLPrismel::SaveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                                  int32_t stride) {
  if (!path || !*path || !pixels || width < 1 || height < 1 || stride < width ||
      width > ImageBuffer::kMaxDimension || height > ImageBuffer::kMaxDimension)
    return false;
  // Rows come bottom first: the picture's top row is the last in memory.
  const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(stride) * 3;
  return SaveBgrImage(path, pixels + rowBytes * (height - 1), -rowBytes, width, height,
                      ReadBackTransparentColour());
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
