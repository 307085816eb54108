/*
 * Reads the single VideoDevice::Video into plain values for drawing code, and wraps upper-memory
 * allocation and the blitter copies around it. Nothing here keeps state; each call reads the
 * device again.
 */
#include "back_buffer.h"

#include <algorithm>

#include "upper_memory.h"
#include "video_device.h"

PixelTarget BackBufferTarget() {
  const VideoDevice& v = VideoDevice::Video;
  PixelTarget t;
  if (!v.BackBuffer || v.Width <= 0 || v.Height <= 0) return t;
  t.pixels = v.BackBuffer;
  t.width = v.Width;
  t.height = v.Height;
  // The viewport as the renderer keeps it lies inside the framebuffer; it is
  // held there here too, so no drawing can leave the buffer.
  t.viewX = std::clamp(v.ViewX, 0, v.Width);
  t.viewY = std::clamp(v.ViewY, 0, v.Height);
  // Sizes are clamped to what remains after the clamped origin: Width 320, ViewX 300 and ViewWidth
  // 100 give viewWidth 20.
  t.viewWidth = std::clamp(v.ViewWidth, 0, v.Width - t.viewX);
  t.viewHeight = std::clamp(v.ViewHeight, 0, v.Height - t.viewY);
  return t;
}

bool BlendingOn() { return VideoDevice::Video.BlendValue != 0; }

PixelOperation CurrentPixelOperation() { return VideoDevice::Video.PixelOp; }

void* UpperAllocate(int64_t bytes) {
  if (bytes <= 0 || bytes > int64_t{kUpperBlockCount} * kUpperBlockBytes) return nullptr;
  return UpperMalloc(bytes);
}

void UpperRelease(void* p) {
  if (p) UpperFree(p);
}

void BlitFromUpper(const uint16_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t x,
                   int32_t y, int32_t width, int32_t height, bool keyed, uint16_t key) {
  VideoDevice& v = VideoDevice::Video;
  const uint32_t physical = UpperToPhysical(source);
  if (keyed)
    v.BlitColourKey(physical, sourceX, sourceY, sourceWidth * 2, x, y, width, height, key);
  else
    v.BlitCopy(physical, sourceX, sourceY, sourceWidth * 2, x, y, width, height);
}
