// Saving a sprite slot or the screen as a PNG file (by name) or a 24-bit
// bitmap. The file is written beside its target and renamed over it, so a
// failed save keeps the old file; names go through the console's lookup,
// which says on standard output how the open went.
#include <algorithm>
#include <vector>

#include "back_buffer.h"
#include "handheld_prismel.h"
#include "runtime/image_saving.h"
#include "video_device.h"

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
  const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(rowStride) * 3;
  const uint8_t* top = topDown ? pixels : pixels + rowBytes * (rows - 1);
  // The open reports itself ("can't write to file: ..." when it fails).
  return SaveBgrImage(path, top, topDown ? rowBytes : -rowBytes, width, height, ReadBackTransparentColour());
}

bool OpenGLPrismel::SaveSprite(int32_t slot, const char* path) {
  // An empty slot has nothing to save.
  if (!ValidSpriteSlot(slot) || SpriteImages[slot].Empty()) return false;
  const PixelImage& image = SpriteImages[slot];
  const std::vector<uint8_t> bytes = BlueGreenRedBytes(image);
  return SaveImageFile(path, bytes.data(), image.Width, image.Height, image.Width, image.Height, true);
}

bool OpenGLPrismel::SaveScreen(const char* path) {
  const VideoDevice& video = VideoDevice::Video;
  if (!video.IsOpen()) return false;
  PixelImage screen;
  screen.GrabScreen(0, 0, video.Width, video.Height, TransparentColour);
  if (screen.Empty()) return false;
  const std::vector<uint8_t> bytes = BlueGreenRedBytes(screen);
  const int32_t w = std::min(ScreenWidth, screen.Width), h = std::min(ScreenHeight, screen.Height);
  return SaveImageFile(path, bytes.data(), w, h, screen.Width, screen.Height, true);
}
