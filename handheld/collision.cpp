// Pixel-exact collisions of sprites and animation cells: two pixels collide
// where both images are opaque.
#include <algorithm>

#include "handheld_prismel.h"

namespace {

// [x0, x1) x [y0, y1) as 64-bit bounds.
struct Box {
  int64_t x0, x1, y0, y1;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

Box Intersect(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::min(a.x1, b.x1), std::max(a.y0, b.y0), std::min(a.y1, b.y1)};
}

Box Placed(const PixelImage& image, int64_t x, int64_t y) { return {x, x + image.Width, y, y + image.Height}; }

bool PixelsCollide(const PixelImage& a, int64_t ax, int64_t ay, const PixelImage& b, int64_t bx, int64_t by,
                   Box box) {
  // Only where both images lie can pixels be compared.
  box = Intersect(Intersect(box, Placed(a, ax, ay)), Placed(b, bx, by));
  if (a.Empty() || b.Empty() || box.Empty()) return false;
  if (!a.HasKey && !b.HasKey) return true;
  // Four interleaved passes find a hit in a large overlap early.
  for (int64_t px = 0; px < 2; ++px)
    for (int64_t py = 0; py < 2; ++py)
      for (int64_t y = box.y0 + py; y < box.y1; y += 2)
        for (int64_t x = box.x0 + px; x < box.x1; x += 2) {
          const uint16_t pa = a.Pixel(static_cast<int32_t>(x - ax), static_cast<int32_t>(y - ay));
          const uint16_t pb = b.Pixel(static_cast<int32_t>(x - bx), static_cast<int32_t>(y - by));
          if (!a.Transparent(pa) && !b.Transparent(pb)) return true;
        }
  return false;
}

// The cell's place in its image; false when it reaches outside the image.
bool CellInside(const PixelImage& image, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  return !image.Empty() && w > 0 && h > 0 && sx >= 0 && sy >= 0 && int64_t{sx} + w <= image.Width &&
         int64_t{sy} + h <= image.Height;
}

}  // namespace

bool CollideSpritePixels(const PixelImage& a, int32_t ax, int32_t ay, const PixelImage& b, int32_t bx, int32_t by,
                         int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  return PixelsCollide(a, ax, ay, b, bx, by, {x0, x1, y0, y1});
}

bool CollideImageCells(const PixelImage& a, int32_t ax, int32_t ay, int32_t asx, int32_t asy, int32_t aw,
                       int32_t ah, const PixelImage& b, int32_t bx, int32_t by, int32_t bsx, int32_t bsy,
                       int32_t bw, int32_t bh) {
  if (!CellInside(a, asx, asy, aw, ah) || !CellInside(b, bsx, bsy, bw, bh)) return false;
  const Box box = Intersect({ax, int64_t{ax} + aw, ay, int64_t{ay} + ah}, {bx, int64_t{bx} + bw, by, int64_t{by} + bh});
  return PixelsCollide(a, int64_t{ax} - asx, int64_t{ay} - asy, b, int64_t{bx} - bsx, int64_t{by} - bsy, box);
}

bool OpenGLPrismel::CollideSprites(int32_t slot1, int32_t slot2, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!ValidSpriteSlot(slot1) || !ValidSpriteSlot(slot2)) return false;
  const PixelImage& a = SpriteImages[slot1];
  const PixelImage& b = SpriteImages[slot2];
  return PixelsCollide(a, x1, y1, b, x2, y2, Intersect(Placed(a, x1, y1), Placed(b, x2, y2)));
}

bool OpenGLPrismel::CollideAnimFrames(int32_t slot1, int32_t frame1, int32_t x1, int32_t y1, int32_t slot2,
                                      int32_t frame2, int32_t x2, int32_t y2) {
  struct Cell {
    int32_t sx = 0, sy = 0, w = 0, h = 0;
  };
  // A slot without a cell size collides with its whole image; one with a
  // cell size with the frame's cell, or not at all for a frame outside the
  // strip.
  auto cellOf = [this](int32_t slot, int32_t frame, Cell& c) {
    if (!ValidSpriteSlot(slot)) return false;
    const SpriteRecord& s = SpriteRecords[slot];
    if (s.cellWidth == 0) {
      c = {0, 0, s.width, s.height};
      return true;
    }
    int32_t sx = 0, sy = 0, cw = 0, ch = 0;
    if (!FrameCell(slot, frame, sx, sy, cw, ch)) return false;
    c = {sx, sy, cw, ch};
    return true;
  };
  Cell a, b;
  if (!cellOf(slot1, frame1, a) || !cellOf(slot2, frame2, b)) return false;
  return CollideImageCells(SpriteImages[slot1], x1, y1, a.sx, a.sy, a.w, a.h, SpriteImages[slot2], x2, y2, b.sx, b.sy,
                           b.w, b.h);
}
