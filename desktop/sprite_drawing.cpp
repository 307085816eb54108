// Drawing sprite slots and animation cells as textured quads: at their own
// size, stretched (mirrored by negative sizes), rotated and zoomed.
#include <GL/gl.h>

#include <cmath>

#include "opengl_prismel.h"

namespace {

// Texture coordinates of one animation cell.
struct Cell {
  float uL, uR, tB, tT;
};

// The slot's record when it holds a texture that can be drawn.
const SpriteRecord* Drawable(const OpenGLPrismel& r, int32_t slot) {
  if (!ValidSpriteSlot(slot)) return nullptr;
  const SpriteRecord& s = r.SpriteRecords[slot];
  if (s.texture == 0 || s.textureWidth <= 0 || s.textureHeight <= 0) return nullptr;
  return &s;
}

// False for a slot without a cell size, a strip narrower or lower than one
// cell, and frames outside the strip: those draw nothing.
bool FrameCell(const SpriteRecord& s, int32_t frame, Cell& cell) {
  const int32_t cw = s.cellWidth, ch = s.cellHeight;
  if (cw <= 0 || ch <= 0 || s.width < cw || s.height < ch) return false;
  const int32_t perRow = s.width / cw;
  const int32_t rows = s.height / ch;
  if (frame < 0 || frame >= perRow * rows) return false;
  const int32_t column = frame % perRow, row = frame / perRow;
  const float tw = s.textureWidth, th = s.textureHeight;
  const float du = cw / tw;
  cell.uL = du * column;
  cell.uR = cell.uL + du;
  cell.tB = (s.height - ch * (row + 1)) / th;
  cell.tT = cell.tB + ch / th;
  return true;
}

// Binds the slot for a draw as BindSpriteTexture (slot, -1, false, null)
// does, and applies the smoothing filter. Binding switches texture units,
// which makes the driver flush its batch of quads: when the slot's texture
// is still bound on unit 0 from the last sprite draw, the binding is kept.
void BindForDrawing(OpenGLPrismel& r, int32_t slot, const SpriteRecord& s) {
  bool bound = false;
  if (BoundSprite == slot && r.LastSecondSprite < 0 && r.LastUseMipmaps == 0 && glIsEnabled(GL_TEXTURE_2D)) {
    GLint unit = 0, name = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    bound = unit == GL_TEXTURE0 && static_cast<uint32_t>(name) == s.texture;
  }
  if (!bound) r.BindSpriteTexture(slot, -1, false, nullptr);
  r.ApplySmoothing();
}

}  // namespace

void OpenGLPrismel::DrawSprite(int32_t slot, float x, float y) {
  const SpriteRecord* s = Drawable(*this, slot);
  if (!s) return;
  BindForDrawing(*this, slot, *s);
  const float sMax = static_cast<float>(s->width) / s->textureWidth;
  const float tMax = static_cast<float>(s->height) / s->textureHeight;
  const float X = std::ceil(x), Y = std::ceil(y);
  const QuadCorner corners[4] = {{X + s->width, Y, sMax, tMax},
                                 {X, Y, 0, tMax},
                                 {X, Y + s->height, 0, 0},
                                 {X + s->width, Y + s->height, sMax, 0}};
  DrawTexturedQuad(corners);
}

void OpenGLPrismel::DrawSpriteStretched(int32_t slot, float x, float y, float width, float height) {
  const SpriteRecord* s = Drawable(*this, slot);
  if (!s) return;
  BindForDrawing(*this, slot, *s);
  const float sMax = static_cast<float>(s->width) / s->textureWidth;
  const float tMax = static_cast<float>(s->height) / s->textureHeight;
  const float X = std::ceil(x), Y = std::ceil(y), W = std::ceil(width), H = std::ceil(height);
  // Mirrored along one axis the quad turns clockwise and would be culled.
  const bool mirroredOnce = (W < 0) != (H < 0);
  if (mirroredOnce) glFrontFace(GL_CW);
  const QuadCorner corners[4] = {{X, Y + H, 0, 0}, {X + W, Y + H, sMax, 0}, {X + W, Y, sMax, tMax}, {X, Y, 0, tMax}};
  DrawTexturedQuad(corners);
  if (mirroredOnce) glFrontFace(GL_CCW);
}

void OpenGLPrismel::DrawSpriteRotoZoom(int32_t slot, float x, float y, float angle, float zoom) {
  const SpriteRecord* s = Drawable(*this, slot);
  if (!s) return;
  BindForDrawing(*this, slot, *s);
  const float w = s->width, h = s->height, tw = s->textureWidth, th = s->textureHeight;
  const float hw = zoom * w * 0.5f, hh = zoom * h * 0.5f;
  glPushMatrix();
  glTranslatef(static_cast<float>(s->width / 2) + x, static_cast<float>(s->height / 2) + y, 0);
  // About -z: with y pointing down, a positive angle turns counter-clockwise.
  glRotatef(angle, 0, 0, -1);
  // Half a texel in from each edge, so linear filtering never wraps round.
  const QuadCorner corners[4] = {{-hw, hh, 0.5f / tw, 0.5f / th},
                                 {hw, hh, (w - 0.5f) / tw, 0.5f / th},
                                 {hw, -hh, (w - 0.5f) / tw, (h - 0.5f) / th},
                                 {-hw, -hh, 0.5f / tw, (h - 0.5f) / th}};
  DrawTexturedQuad(corners);
  glPopMatrix();
}

void OpenGLPrismel::SetAnimCellSize(int32_t slot, int32_t cellWidth, int32_t cellHeight) {
  if (!ValidSpriteSlot(slot)) return;
  auto clamp16 = [](int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
  SpriteRecords[slot].cellWidth = clamp16(cellWidth);
  SpriteRecords[slot].cellHeight = clamp16(cellHeight);
}

void OpenGLPrismel::DrawAnimFrame(int32_t slot, int32_t frame, float x, float y) {
  const SpriteRecord* s = Drawable(*this, slot);
  Cell c;
  if (!s || !FrameCell(*s, frame, c)) return;
  BindForDrawing(*this, slot, *s);
  const float X = std::ceil(x), Y = std::ceil(y);
  const float cw = s->cellWidth, ch = s->cellHeight;
  const QuadCorner corners[4] = {
      {X + cw, Y, c.uR, c.tT}, {X, Y, c.uL, c.tT}, {X, Y + ch, c.uL, c.tB}, {X + cw, Y + ch, c.uR, c.tB}};
  DrawTexturedQuad(corners);
}

void OpenGLPrismel::DrawAnimFrameRotoZoom(int32_t slot, int32_t frame, float x, float y, float angle, float zoom) {
  const SpriteRecord* s = Drawable(*this, slot);
  Cell c;
  if (!s || !FrameCell(*s, frame, c)) return;
  BindForDrawing(*this, slot, *s);
  const float a = angle * 0.017453292f;
  const float sn = std::sin(a), cs = std::cos(a);
  const float cx = static_cast<float>(s->cellWidth / 2) + x, cy = static_cast<float>(s->cellHeight / 2) + y;
  const float hw = s->cellWidth * (zoom * 0.5f), hh = s->cellHeight * (zoom * 0.5f);
  auto corner = [&](float px, float py, float u, float v) {
    return QuadCorner{std::ceil(cx + px * cs + py * sn), std::ceil(cy - px * sn + py * cs), u, v};
  };
  const QuadCorner corners[4] = {corner(-hw, -hh, c.uL, c.tT), corner(-hw, hh, c.uL, c.tB),
                                 corner(hw, hh, c.uR, c.tB), corner(hw, -hh, c.uR, c.tT)};
  DrawTexturedQuad(corners);
}

void OpenGLPrismel::DrawAnimFrameStretched(int32_t slot, int32_t frame, float x, float y, float width,
                                           float height) {
  const SpriteRecord* s = Drawable(*this, slot);
  Cell c;
  if (!s || !FrameCell(*s, frame, c)) return;
  BindForDrawing(*this, slot, *s);
  const float X = std::ceil(x), Y = std::ceil(y), W = std::ceil(width), H = std::ceil(height);
  const QuadCorner corners[4] = {{X, Y, c.uL, c.tT},
                                 {X, Y + H + 0.1f, c.uL, c.tB},
                                 {X + W + 0.1f, Y + H + 0.1f, c.uR, c.tB},
                                 {X + W + 0.1f, Y, c.uR, c.tT}};
  DrawTexturedQuad(corners);
}
