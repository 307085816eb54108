// Pixel operations of the handheld: the engine's 0xBBGGRR colours in and out
// of RGB565, the three ways a colour lands on one back-buffer pixel (copy,
// alpha blend, additive blend, chosen by the video device's blend value),
// and the primitives drawn on the back buffer without images: points, lines,
// rectangles and the pixel query.
//
// Everything the blitter does not draw goes through the current pixel
// operation of the video device (video_device.h). Blending lasts until the
// next page flip. Coordinates are viewport pixels; points and lines are cut
// at the framebuffer's edge, rectangles at the viewport's. Main thread only.
#pragma once

#include <cstdint>

// 0xBBGGRR to RGB565: the top 5 bits of red and blue, the top 6 of green.
constexpr uint16_t ColourToRgb565(uint32_t c) {
  return static_cast<uint16_t>(((c << 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 19) & 0x001Fu));
}
// RGB565 to 0xBBGGRR, the low bits of each byte 0.
constexpr int32_t Rgb565ToColour(uint16_t p) {
  return static_cast<int32_t>(((uint32_t{p} << 5) & 0xFC00u) | ((uint32_t{p} >> 11) << 3) |
                              ((uint32_t{p} << 19) & 0xF80000u));
}

// The blend value that a blend setting selects: cut to 16 bits and taken as
// signed, then held to -255..255.
constexpr int32_t BlendValueFor(int32_t value) {
  const int32_t v = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
  return v <= -256 ? -255 : (v >= 255 ? 255 : v);
}

// The pixel operations; they read the blend value of the one video device.
void PixelOpCopy(uint16_t* pixel, uint16_t colour);
void PixelOpAlpha(uint16_t* pixel, uint16_t colour);
void PixelOpAdd(uint16_t* pixel, uint16_t colour);

// The blends themselves, for a given blend weight: alpha with weight 1..255
// of the colour, additive with strength 1..255 saturating each field.
uint16_t BlendAlpha(uint16_t under, uint16_t colour, uint32_t weight);
uint16_t BlendAdd(uint16_t under, uint16_t colour, uint32_t strength);

using PixelOperation = void (*)(uint16_t* pixel, uint16_t colour);

// A back buffer as the primitives see it: rows of `width` pixels, and the
// viewport whose top-left corner is position (0, 0) of the callers.
struct PixelTarget {
  uint16_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t viewX = 0;
  int32_t viewY = 0;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
};

// One point through the operation; dropped outside the framebuffer.
void PlotPoint(const PixelTarget& target, int32_t x, int32_t y, uint16_t colour, PixelOperation op);

// The Bresenham line from (x0, y0) to (x1, y1), both ends drawn, each point
// as PlotPoint draws it. The line is cut to the framebuffer before it is
// stepped, so far-away ends cost nothing.
void DrawLineOn(const PixelTarget& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour,
                PixelOperation op);

// A rectangle in framebuffer pixels.
struct PixelRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The part of the viewport rectangle (x, y, width, height) that a fill
// covers, in framebuffer pixels: a negative size extends to the left or up
// from x or y, the rectangle is cut to the viewport. False when nothing is
// left.
bool ClipFillRect(const PixelTarget& target, int32_t x, int32_t y, int32_t width, int32_t height, PixelRect& out);

// Every pixel of the framebuffer rectangle through the operation, rows from
// the top.
void FillRectOn(const PixelTarget& target, const PixelRect& rect, uint16_t colour, PixelOperation op);
