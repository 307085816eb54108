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
  // Keeps room for at least 8 vertices.
  if (PolygonBatch.capacity <= 8) PolygonBatch.Reserve(8);
  // Emptied but not freed, so the storage is reused from one polygon to the next.
  PolygonBatch.count = 0;
}

void OpenGLPrismel::AddPolygonVertex(int32_t x, int32_t y, float u, float v, int32_t colour) {
  // The bound sprite's record lets MakePolygonVertex turn pixel u, v into 0..1 coordinates. With
  // no valid bound slot the record is null.
  const SpriteRecord* bound = ValidSpriteSlot(BoundSprite) ? &SpriteRecords[BoundSprite] : nullptr;
  PolygonBatch.Add(MakePolygonVertex(x, y, u, v, colour, bound, TransparentColour, Alpha));
}

void OpenGLPrismel::EndPolygon() {
  if (!GLContext) return;
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DITHER);
  glShadeModel(GL_SMOOTH);

  // This follows the binding made by BeginPolygon; a slot out of range was bound as -1.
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
    // The filter is set on the texture just bound on unit 0, just before the draw.
    if (textured) ApplySmoothing();
    glDrawArrays(GL_TRIANGLE_FAN, 0, PolygonBatch.Count());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
  }

  // Restores the flat, untextured-colour 2D state, with white at the current drawing alpha.
  glShadeModel(GL_FLAT);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, Alpha);
  glDisable(GL_DITHER);
  glDisable(GL_COLOR_MATERIAL);
}
