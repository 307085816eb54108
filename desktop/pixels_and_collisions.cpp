// Pixel-level operations of the renderer: reading and setting pixels, lines
// and rectangles in a colour, copying a screen rectangle into a sprite slot,
// and pixel-exact collisions between sprites and animation cells.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "opengl_prismel.h"

namespace {

// Frame buffers without alpha are grabbed through this buffer.
std::vector<uint8_t> GrabBuffer;
// A frame buffer found to have alpha keeps it for the rest of the process.
bool FrameBufferHasAlpha = false;

// Untextured drawing in a colour: the transparent colour is drawn with
// alpha 0, every other colour with the drawing alpha.
class ColourDrawing {
 public:
  ColourDrawing(OpenGLPrismel& r, int32_t colour) : r_(r) {
    glDisable(GL_ALPHA_TEST);
    const int a = colour == r.TransparentColour ? 0 : static_cast<int>(r.Alpha * 255.0f);
    glColor4ub(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255, static_cast<GLubyte>(std::clamp(a, 0, 255)));
    r.BindSpriteTexture(-1, -1, false, nullptr);
    // Onto the pixel centres, so points and lines hit the pixel they name.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glTranslatef(0.375f, 0.375f, 0);
    glMatrixMode(GL_MODELVIEW);
  }
  ~ColourDrawing() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glColor4f(1, 1, 1, r_.Alpha);
    glEnable(GL_ALPHA_TEST);
  }

 private:
  OpenGLPrismel& r_;
};

// The screen pixel (x, y), y from the top, as 0xBBGGRR; 0 outside.
int32_t ReadScreenPixel(const OpenGLPrismel& r, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= r.ScreenWidth || y >= r.ScreenHeight) return 0;
  uint8_t p[3] = {0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, r.ScreenHeight - y - 1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

// Where an image of a slot (or one cell of it) lies, for collisions.
struct Placed {
  int32_t slot;
  int32_t x, y;          // top-left of the cell on the screen
  int32_t w, h;          // cell size
  int32_t originX, originY;  // top-left of the whole image
};

bool PlaceForCollision(const OpenGLPrismel& r, int32_t slot, int32_t frame, bool useFrame, int32_t x, int32_t y,
                       Placed& p) {
  if (!ValidSpriteSlot(slot)) return false;
  const SpriteRecord& s = r.SpriteRecords[slot];
  if (s.texture == 0 || s.width <= 0 || s.height <= 0 || s.textureWidth <= 0 || s.textureHeight <= 0) return false;
  p = {slot, x, y, s.width, s.height, x, y};
  if (!useFrame || s.cellWidth == 0) return true;
  const int32_t cw = s.cellWidth, ch = s.cellHeight;
  if (cw < 0 || ch <= 0 || s.width < cw || s.height < ch) return false;
  const int32_t perRow = s.width / cw;
  if (frame < 0 || frame >= perRow * (s.height / ch)) return false;
  p.w = cw;
  p.h = ch;
  p.originX = x - cw * (frame % perRow);
  p.originY = y - (frame / perRow) * ch;
  return true;
}

bool CollidePlaced(const Placed& a, const Placed& b) {
  const int64_t left = std::max(a.x, b.x), right = std::min(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  if (right < left) return false;
  const int64_t top = std::max(a.y, b.y), bottom = std::min(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  if (bottom < top) return false;
  return CollideSpritePixels(a.slot, a.originX, a.originY, b.slot, b.originX, b.originY, static_cast<int32_t>(left),
                             static_cast<int32_t>(top), static_cast<int32_t>(right), static_cast<int32_t>(bottom));
}

}  // namespace

int32_t OpenGLPrismel::GetPixel(int32_t x, int32_t y) {
  if (!GLContext) return 0;
  return ReadScreenPixel(*this, x, y);
}

void OpenGLPrismel::SetPixel(float x, float y, int32_t colour) {
  if (!GLContext) return;
  ColourDrawing drawing(*this, colour);
  glBegin(GL_POINTS);
  glVertex2f(x, y);
  glEnd();
}

void OpenGLPrismel::DrawLine(float x1, float y1, float x2, float y2, int32_t colour) {
  if (!GLContext) return;
  ColourDrawing drawing(*this, colour);
  glBegin(GL_LINES);
  glVertex2f(x1, y1);
  glVertex2f(x2, y2);
  glEnd();
  // A line leaves out its last pixel.
  glBegin(GL_POINTS);
  glVertex2f(x2, y2);
  glEnd();
}

void OpenGLPrismel::FillRect(float x, float y, float width, float height, int32_t colour) {
  if (!GLContext) return;
  PositiveRectangle(x, y, width, height);
  ColourDrawing drawing(*this, colour);
  const QuadCorner corners[4] = {
      {x, y + height, 0, 0}, {x + width, y + height, 0, 0}, {x + width, y, 0, 0}, {x, y, 0, 0}};
  DrawTexturedQuad(corners);
}

uint32_t OpenGLPrismel::ReadBackTransparentColour() {
  if (TransparentColour == 0 || !GLContext) return 0;
  // The probe pixel is drawn with alpha 0: with blending on it would leave
  // the frame buffer as it was and the answer would be the old pixel.
  const GLboolean blending = glIsEnabled(GL_BLEND);
  glDisable(GL_BLEND);
  const int32_t sx = Viewport[0] + 4, sy = Viewport[1] + 4;
  const int32_t old = ReadScreenPixel(*this, sx, sy);
  SetPixel(4, 4, TransparentColour);
  const int32_t c = ReadScreenPixel(*this, sx, sy);
  SetPixel(4, 4, old);
  if (blending) glEnable(GL_BLEND);
  const uint32_t red = c & 255, green = (c >> 8) & 255, blue = (c >> 16) & 255;
  return red << 24 | green << 16 | blue << 8;
}

bool OpenGLPrismel::GrabSprite(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!ValidSpriteSlot(slot) || !GLContext || width < 1 || height < 1) return false;
  const int32_t max = MaxSpriteTextureSize();
  if (width > max || height > max) return false;
  int32_t e = 32, f = 32;
  while (e < width) e *= 2;
  while (f < height) f *= 2;

  SpriteRecord& s = SpriteRecords[slot];
  // The old mask no longer matches an image of another size.
  if (s.textureWidth != e || s.textureHeight != f || s.width != width || s.height != height)
    SpritePixels[slot].reset();
  if (s.texture != 0 && s.textureWidth == e && s.textureHeight == f) {
    glBindTexture(GL_TEXTURE_2D, s.texture);
  } else {
    GLuint names[2] = {s.texture, s.secondTexture};
    if (names[0]) glDeleteTextures(1, &names[0]);
    if (names[1]) glDeleteTextures(1, &names[1]);
    s.secondTexture = 0;
    s.texture = NewScreenCopyTexture(e, f);
  }

  if (!FrameBufferHasAlpha) {
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    FrameBufferHasAlpha = alphaBits != 0;
  }
  const int32_t fromY = ScreenHeight - y - height;
  if (FrameBufferHasAlpha) {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, fromY, width, height);
  } else {
    const size_t bytes = static_cast<size_t>(e) * f * 4;
    if (GrabBuffer.size() < bytes) GrabBuffer.resize(bytes);
    std::memset(GrabBuffer.data(), 0, bytes);
    // Only the rectangle itself: the rest of the texture stays transparent.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, e);
    glReadBuffer(GL_BACK);
    glReadPixels(x, fromY, width, height, GL_BGRA, GL_UNSIGNED_BYTE, GrabBuffer.data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    const uint32_t k = ReadBackTransparentColour() >> 8;
    for (int32_t row = 0; row < height; ++row) {
      uint8_t* p = &GrabBuffer[static_cast<size_t>(row) * e * 4];
      for (int32_t col = 0; col < width; ++col, p += 4) {
        const uint32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
        p[3] = colour == k ? 0 : 255;
      }
    }
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, e, f, 0, GL_BGRA, GL_UNSIGNED_BYTE, GrabBuffer.data());
  }
  s.textureWidth = static_cast<int16_t>(e);
  s.textureHeight = static_cast<int16_t>(f);
  s.width = static_cast<int16_t>(width);
  s.height = static_cast<int16_t>(height);
  return true;
}

void OpenGLPrismel::FetchSpriteMask(int32_t slot) {
  if (!ValidSpriteSlot(slot) || SpritePixels[slot] || !GLContext) return;
  const SpriteRecord& s = SpriteRecords[slot];
  if (s.texture == 0 || s.textureWidth <= 0 || s.textureHeight <= 0) return;
  std::unique_ptr<uint8_t[]> mask(new uint8_t[static_cast<size_t>(s.textureWidth) * s.textureHeight]());
  glBindTexture(GL_TEXTURE_2D, s.texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, mask.get());
  SpritePixels[slot] = std::move(mask);
}

bool CollideSpritePixels(int32_t slot1, int32_t x1, int32_t y1, int32_t slot2, int32_t x2, int32_t y2,
                         int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Renderer || !ValidSpriteSlot(slot1) || !ValidSpriteSlot(slot2)) return false;
  Renderer->FetchSpriteMask(slot1);
  Renderer->FetchSpriteMask(slot2);
  const uint8_t* m1 = Renderer->SpritePixels[slot1].get();
  const uint8_t* m2 = Renderer->SpritePixels[slot2].get();
  if (!m1 || !m2) return false;
  const SpriteRecord& s1 = Renderer->SpriteRecords[slot1];
  const SpriteRecord& s2 = Renderer->SpriteRecords[slot2];
  // A mask texel, or 0 outside the mask (a mask kept from before a grab may
  // be smaller than the image now recorded).
  auto at = [](const uint8_t* mask, const SpriteRecord& s, int32_t x, int32_t y, int32_t sx, int32_t sy) -> uint8_t {
    const int64_t row = int64_t{y} + s.height - 1 - sy, col = int64_t{sx} - x;
    if (row < 0 || col < 0 || row >= s.textureHeight || col >= s.textureWidth) return 0;
    return mask[row * s.textureWidth + col];
  };
  // A coarse lattice first, so overlapping opaque areas are found early.
  for (int pass = 0; pass < 4; ++pass) {
    const int32_t rowStart = top + pass / 2, colStart = left + pass % 2;
    for (int64_t sy = rowStart; sy < bottom; sy += 2) {
      for (int64_t sx = colStart; sx < right; sx += 2) {
        const int32_t px = static_cast<int32_t>(sx), py = static_cast<int32_t>(sy);
        if (at(m1, s1, x1, y1, px, py) && at(m2, s2, x2, y2, px, py)) return true;
      }
    }
  }
  return false;
}

bool OpenGLPrismel::CollideSprites(int32_t slot1, int32_t slot2, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Placed a, b;
  if (!PlaceForCollision(*this, slot1, 0, false, x1, y1, a) || !PlaceForCollision(*this, slot2, 0, false, x2, y2, b))
    return false;
  return CollidePlaced(a, b);
}

bool OpenGLPrismel::CollideAnimFrames(int32_t slot1, int32_t frame1, int32_t x1, int32_t y1, int32_t slot2,
                                      int32_t frame2, int32_t x2, int32_t y2) {
  Placed a, b;
  if (!PlaceForCollision(*this, slot1, frame1, true, x1, y1, a) ||
      !PlaceForCollision(*this, slot2, frame2, true, x2, y2, b))
    return false;
  return CollidePlaced(a, b);
}
