// The renderer object: construction and destruction, the 2D render state,
// texture binding, smoothing and the transparent colours.
#include "opengl_prismel.h"

#include <GL/gl.h>

#include "gl_entry_points.h"

OpenGLPrismel* Renderer = nullptr;
int32_t BoundSprite = -1;

OpenGLPrismel::OpenGLPrismel() {
  TransparentColour = 0x8000FF;
  FontColourKey = 0;
  GLContext = nullptr;
  ContextReady = 0;
  uint64_t frequency = host::PerformanceFrequency();
  if (frequency > 0) {
    HasCounter = 1;
    CounterFrequency = static_cast<double>(frequency);
  }
  NextFrameDue = ClockMs();
  Smoothing = 1;
  Window = nullptr;
  FreeAllSprites();
  Alpha = 0.0f;
  CurrentTarget = -1;
}

OpenGLPrismel::~OpenGLPrismel() {
  EndRenderTarget();
  ReleaseRenderTargets();
  DestroyScreen();
  if (GLContext) {
    host::MakeCurrent(nullptr, nullptr);
    host::DeleteContext(GLContext);
    GLContext = nullptr;
  }
  ContextReady = 0;
}

void OpenGLPrismel::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  // A width or height of 0 or less means the whole screen, so SetScreenSize's (0, 0, 0, 0) fills
  // the new screen size; x and y are kept as given.
  if (width <= 0 || height <= 0) {
    width = ScreenWidth;
    height = ScreenHeight;
  }
  Viewport[0] = x;
  Viewport[1] = y;
  Viewport[2] = width;
  Viewport[3] = height;
  // Each viewport change turns smoothing back on.
  Smoothing = 1;
  // Without a context only the recorded values change. With one, the top-down y becomes GL's
  // bottom-up origin: for a screen 480 high, y 10 and height 100, the lower edge is at 480 - 100 -
  // 10 = 370.
  if (!GLContext) return;

  // Given top-down, placed bottom-up.
  glViewport(x, ScreenHeight - height - y, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Top 0 and bottom height flip GL's y axis, so y grows downward at one unit per pixel.
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glEnable(GL_ALPHA_TEST);
  // Fragments with alpha of 0.05 or less are dropped, so texels keyed out to alpha 0 never reach
  // the frame buffer.
  glAlphaFunc(GL_GREATER, 0.05f);
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 1);
  // The list includes GL_COLOR_MATERIAL and GL_DITHER, which the 3D scene set-up and EndPolygon
  // turn on.
  for (GLenum cap : {GL_FOG, GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_STENCIL_TEST,
                     GL_POLYGON_OFFSET_POINT, GL_AUTO_NORMAL, GL_NORMALIZE, GL_LIGHTING, GL_COLOR_MATERIAL,
                     GL_DITHER})
    glDisable(cap);
  glShadeModel(GL_FLAT);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);

  // Leaves both texture units unbound, so no sprite from before the change stays on.
  BindSpriteTexture(-1, -1, false, nullptr);
}

void OpenGLPrismel::SetScreenSize(int32_t width, int32_t height) {
  ScreenWidth = width;
  ScreenHeight = height;
  SetViewport(0, 0, 0, 0);
}

// n is the main slot and m an optional second one (-1 for none). When names is given, it maps slot
// numbers to texture names; otherwise each slot's own texture is used.
void OpenGLPrismel::BindSpriteTexture(int32_t n, int32_t m, bool useMipmaps, const int32_t* names) {
  // These are recorded even without a context.
  BoundSprite = n;
  LastSprite = n;
  LastSecondSprite = m;
  LastUseMipmaps = useMipmaps ? 1 : 0;
  if (!GLContext) return;
  auto textureOf = [&](int32_t s) -> GLuint {
    if (names) return static_cast<GLuint>(names[s]);
    // useMipmaps picks the slot's mipmapped second texture.
    return SpriteTexture(s, useMipmaps);
  };

  // Without multitexturing, m is ignored. Untextured drawing then takes its colour from colour
  // material.
  if (!GLEntryPoints.glActiveTextureARB) {
    if (n < 0) {
      glDisable(GL_TEXTURE_2D);
      glEnable(GL_COLOR_MATERIAL);
    } else {
      glBindTexture(GL_TEXTURE_2D, textureOf(n));
      glEnable(GL_TEXTURE_2D);
    }
    return;
  }
  // With multitexturing, unit 1 holds n only when m is also given. Unit 0 holds m if given, else
  // n. For example, n = 3 and m = 5 put slot 3 on unit 1 and slot 5 on unit 0, while n = 3 and m =
  // -1 leave unit 1 off and put slot 3 on unit 0.
  GLEntryPoints.glActiveTextureARB(GL_TEXTURE1_ARB);
  if (n >= 0 && m >= 0) {
    glBindTexture(GL_TEXTURE_2D, textureOf(n));
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // Unit 0 is left active, so later texture binds and parameter calls such as ApplySmoothing
  // affect unit 0.
  GLEntryPoints.glActiveTextureARB(GL_TEXTURE0_ARB);
  if (n < 0) {
    glDisable(GL_TEXTURE_2D);
  } else {
    glBindTexture(GL_TEXTURE_2D, textureOf(m >= 0 ? m : n));
    glEnable(GL_TEXTURE_2D);
  }
}

void OpenGLPrismel::SetSmoothing(bool smooth) { Smoothing = smooth ? 1 : 0; }

void OpenGLPrismel::ApplySmoothing() {
  // Acts on the texture bound to the active unit, so it must follow the bind.
  GLint filter = Smoothing == 1 ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void OpenGLPrismel::SetTransparentColour(int32_t colour) {
  TransparentColour = colour;
  // The font key follows the transparent colour, so fonts loaded afterwards are keyed on it.
  FontColourKey = colour;
}

void DrawTexturedQuad(const QuadCorner corners[4]) {
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(corners[i].u, corners[i].v);
    glVertex2f(corners[i].x, corners[i].y);
  }
  glEnd();
}

void OpenGLPrismel::DrawTextBatch(int primitive) {
  if (TextBatch.Empty()) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TextVertex), &TextBatch.data[0].x);
  if (BoundSprite >= 0) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &TextBatch.data[0].u);
  }
  // Vertices are interleaved 20 bytes apart: position, then texture coordinate. Texture
  // coordinates are fed only while a sprite is bound.
  glDrawArrays(static_cast<GLenum>(primitive), 0, TextBatch.Count());
  glDisableClientState(GL_VERTEX_ARRAY);
  // Disabled in both cases, so the untextured path ends in the same state.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Sprite slots are in sprite_slots.cpp; background layers, off-screen
// screens, fonts and polygons in their own files.
