// What both programs' 2D renderers keep alike: the sprite slot's record,
// the slot and font counts, the polygon vertex with the rule that makes it
// from a command's arguments, and the rule for rectangles of negative size.
// Header only; depends on nothing.
#pragma once

#include <cstdint>

// One sprite slot. An empty slot has texture sizes -1 and image sizes 0.
struct SpriteRecord {
  uint32_t texture;
  uint32_t secondTexture;
  int16_t textureWidth;
  int16_t textureHeight;
  int16_t width;
  int16_t height;
  int16_t cellWidth;
  int16_t cellHeight;
};
static_assert(sizeof(SpriteRecord) == 20);

constexpr int32_t kSpriteSlotCount = 65536;
constexpr int32_t kFontCount = 32;

inline bool ValidSpriteSlot(int32_t slot) { return slot >= 0 && slot < kSpriteSlotCount; }
// The nearest font number in 0..31.
inline int32_t ClampFontNumber(int32_t font) { return font < 0 ? 0 : (font >= kFontCount ? kFontCount - 1 : font); }

// One polygon vertex: position, texture coordinate (0..1), colour (0..1).
struct PolygonVertex {
  float x, y;
  float u, v;
  float r, g, b, a;
};
static_assert(sizeof(PolygonVertex) == 32);

// The vertex of a polygon command: u and v are pixels of the bound sprite's
// image (none: null), v from its top; the colour is 0xBBGGRR, with alpha 0
// for the transparent colour and the drawing alpha for any other.
inline PolygonVertex MakePolygonVertex(int32_t x, int32_t y, float u, float v, int32_t colour,
                                       const SpriteRecord* bound, int32_t transparentColour, float alpha) {
  PolygonVertex p{};
  p.x = static_cast<float>(x);
  p.y = static_cast<float>(y);
  if (bound && bound->textureWidth > 0 && bound->textureHeight > 0) {
    p.u = u / bound->textureWidth;
    p.v = (bound->height - v) / bound->textureHeight;
  }
  p.r = static_cast<float>(colour & 255) / 255.0f;
  p.g = static_cast<float>((colour >> 8) & 255) / 255.0f;
  p.b = static_cast<float>((colour >> 16) & 255) / 255.0f;
  p.a = colour == transparentColour ? 0.0f : alpha;
  return p;
}

// A rectangle command's negative size covers the pixels from the position
// back, the start pixel included: made positive here.
inline void PositiveRectangle(float& x, float& y, float& width, float& height) {
  if (width < 0) {
    x = x + width + 1;
    width = -width;
  }
  if (height < 0) {
    y = y + height + 1;
    height = -height;
  }
}
