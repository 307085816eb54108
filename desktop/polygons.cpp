// Polygons: triangle fans of coloured, optionally textured vertices,
// collected between BeginPolygon and EndPolygon and drawn from client
// arrays.
#include "polygons.h"

#include <GL/gl.h>

#include "opengl_prismel.h"
#include "sprite_slots.h"

GrowableArray<PolygonVertex> PolygonBatch{128, 512};

void OpenGLPrismel::BeginPolygon(int32_t slot) {
  // A slot number beyond the table draws untextured, as a negative one does.
  BindSpriteTexture(ValidSpriteSlot(slot) ? slot : -1, -1, false, nullptr);
  if (PolygonBatch.capacity <= 8) PolygonBatch.Reserve(8);
  PolygonBatch.count = 0;
}

void OpenGLPrismel::AddPolygonVertex(int32_t x, int32_t y, float u, float v, int32_t colour) {
  PolygonVertex p{};
  p.x = static_cast<float>(x);
  p.y = static_cast<float>(y);
  if (ValidSpriteSlot(BoundSprite)) {
    const SpriteRecord& record = SpriteRecords[BoundSprite];
    // u and v are pixels of the sprite's image, v from its top.
    if (record.textureWidth > 0 && record.textureHeight > 0) {
      p.u = u / record.textureWidth;
      p.v = (record.height - v) / record.textureHeight;
    }
  }
  p.r = static_cast<float>(colour & 255) / 255.0f;
  p.g = static_cast<float>((colour >> 8) & 255) / 255.0f;
  p.b = static_cast<float>((colour >> 16) & 255) / 255.0f;
  p.a = colour == TransparentColour ? 0.0f : Alpha;
  PolygonBatch.Add(p);
}

void OpenGLPrismel::EndPolygon() {
  if (!GLContext) return;
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DITHER);
  glShadeModel(GL_SMOOTH);

  const bool textured = BoundSprite >= 0;
  if (!PolygonBatch.Empty()) {
    const PolygonVertex* base = PolygonBatch.data;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(PolygonVertex), &base->x);
    if (textured) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, sizeof(PolygonVertex), &base->u);
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, sizeof(PolygonVertex), &base->r);
    if (textured) ApplySmoothing();
    glDrawArrays(GL_TRIANGLE_FAN, 0, PolygonBatch.Count());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
  }

  glShadeModel(GL_FLAT);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, Alpha);
  glDisable(GL_DITHER);
  glDisable(GL_COLOR_MATERIAL);
}
