// What the handheld's drawing code takes from the video device and upper
// memory, in one place: the back buffer with its viewport, the blend state,
// the blitter copies and storage in upper memory.
#pragma once

#include <cstdint>

#include "pixel_operations.h"

// The back buffer of the one video device and its viewport; no pixels while
// the device is closed.
PixelTarget BackBufferTarget();
// True while blending is on (the blitter is then not used for drawing).
bool BlendingOn();
// The current pixel operation of the video device.
PixelOperation CurrentPixelOperation();

// A run of upper memory for `bytes` bytes; null for a size of 0 or less, a
// size beyond upper memory, or when no run is free.
void* UpperAllocate(int64_t bytes);
// Gives a run back; null is ignored.
void UpperRelease(void* p);

// Blitter copies of a source in upper memory to framebuffer pixel (x, y) of
// the back buffer, keyed when `keyed` (source pixels equal to key are left
// out). The rectangle must lie inside the framebuffer and the source.
void BlitFromUpper(const uint16_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t x,
                   int32_t y, int32_t width, int32_t height, bool keyed, uint16_t key);
