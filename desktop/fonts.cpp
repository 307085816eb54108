// Fonts and text: the built-in font, font loading, the cell size, text in
// 2D as one textured quad per character, and the two 3D-facing draws (a
// camera-facing sprite and text at a 3D point).
#include "fonts.h"

#include <GL/gl.h>

#include <cmath>

#include "opengl_prismel.h"
#include "sprite_slots.h"

namespace {

// Size of the built-in font image: 16 x 8 cells of 8 x 8 pixels.
constexpr int kBuiltinWidth = 128;
constexpr int kBuiltinHeight = 64;

// The font's layout as the texture holds it.
struct FontGeometry {
  int32_t rows;        // 16 or 8 rows of cells
  int32_t cellWidth;
  int32_t cellHeight;
  float du, dv;        // one cell in texture coordinates
};

// A square or wide image has 8 rows of cells and a taller one 16. du and dv give one cell as a
// share of the texture, which may be larger than the image. For 200 x 100 in 256 x 128, cells are
// 12 x 12, du ≈ 0.0488 and dv ≈ 0.0977.
bool FontGeometryOf(const SpriteRecord& record, FontGeometry& g) {
  const int32_t w = record.width, h = record.height;
  if (w <= 0 || h <= 0 || record.textureWidth <= 0 || record.textureHeight <= 0) return false;
  g.rows = w < h ? 16 : 8;
  g.cellWidth = w / 16;
  g.cellHeight = h / g.rows;
  g.du = (static_cast<float>(w) / record.textureWidth) * 0.0625f;
  g.dv = (static_cast<float>(h) / record.textureHeight) * (g.rows == 16 ? 0.0625f : 0.125f);
  return true;
}

// The cell of a byte of text: its code modulo the font's code count.
void CellOf(const FontGeometry& g, unsigned char byte, float& s0, float& t0) {
  // Codes wrap at 128 or 256. Rows count from the bottom because texture row 0 holds the image's
  // bottom row: in an 8-row font, 'A' (65) is column 1, cell row 4, so t0 = 3 x dv.
  const int k = byte % (g.rows * 16);
  s0 = g.du * static_cast<float>(k % 16);
  t0 = g.dv * static_cast<float>(g.rows - 1 - k / 16);
}

void ReadMatrix(GLenum which, float m[16]) { glGetFloatv(which, m); }

}  // namespace

bool OpenGLPrismel::LoadFont(int32_t font, const char* path) {
  if (font < 0 || font >= kFontCount) return false;
  return LoadSprite(kFirstFontSlot + font, path, FontColourKey, false);
}

void OpenGLPrismel::LoadBuiltinFont(int32_t font) {
  // The font number goes through ClampFontNumber rather than being rejected; if the upload fails,
  // the slot stays as FreeSprite left it.
  const int32_t slot = kFirstFontSlot + ClampFontNumber(font);
  ImageBuffer image;
  MakeBuiltinFontImage(image);
  // A new image: the slot's old textures and its collision mask go.
  FreeSprite(slot);
  SpriteRecord& record = SpriteRecords[slot];
  if (!UploadSpriteImage(image, 0, 0, 0, 0, &record.texture, nullptr, false, true)) return;
  // Image and texture sizes match, so du and dv come out as 1/16 and 1/8.
  record.textureWidth = record.width = kBuiltinWidth;
  record.textureHeight = record.height = kBuiltinHeight;
}

void OpenGLPrismel::GetFontCellSize(int32_t font, int32_t& width, int32_t& height) const {
  width = height = 0;
  if (font < 0 || font >= kFontCount) return;
  const SpriteRecord& record = SpriteRecords[kFirstFontSlot + font];
  const int32_t w = record.width, h = record.height;
  width = w / 16;
  // Same cell rule as FontGeometryOf; a slot with zero sizes gives 0 x 0.
  height = w < h ? h / 16 : h / 8;
}

void OpenGLPrismel::PrintText(int32_t font, const EngineString& text, float x, float y, float z) {
  const int32_t length = text.Length();
  if (length <= 0 || font < 0 || font >= kFontCount) return;
  const int32_t slot = kFirstFontSlot + font;
  FontGeometry g;
  if (!FontGeometryOf(SpriteRecords[slot], g)) return;
  BindSpriteTexture(slot, -1, false, nullptr);

  const float ch = static_cast<float>(g.cellHeight), cw = static_cast<float>(g.cellWidth);
  // Positions round up to whole units, and the pen moves one cell width per byte. The corner at Y
  // + ch takes t0, the cell's bottom texel row, and the corner at Y takes t0 + dv.
  float X = std::ceil(x);
  const float Y = std::ceil(y);
  TextBatch.Resize(length * 4);
  const char* bytes = text.Buffer();
  for (int32_t i = 0; i < length; ++i) {
    float s0, t0;
    CellOf(g, static_cast<unsigned char>(bytes[i]), s0, t0);
    TextVertex* q = &TextBatch[i * 4];
    q[0] = {X, Y + ch, z, s0, t0};
    q[1] = {X + cw, Y + ch, z, s0 + g.du, t0};
    q[2] = {X + cw, Y, z, s0 + g.du, t0 + g.dv};
    q[3] = {X, Y, z, s0, t0 + g.dv};
    X += cw;
  }
  DrawTextBatch(GL_QUADS);
}

void OpenGLPrismel::DrawBillboardSprite(int32_t slot, float x, float y, float z, float scale) {
  if (!ValidSpriteSlot(slot)) return;
  const SpriteRecord& record = SpriteRecords[slot];
  const int32_t w = record.width, h = record.height;
  const float tw = record.textureWidth, th = record.textureHeight;
  if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) return;

  float m[16];
  ReadMatrix(GL_MODELVIEW_MATRIX, m);
  // m[0], m[4], m[8] and m[1], m[5], m[9] are the camera's right and up directions when the view
  // has no scaling, so the quad faces the camera with (x, y, z) at its bottom middle. A 64 x 64
  // sprite at scale 1 spans 32 x 32.
  const float a = static_cast<float>(w / 4) * scale, b = static_cast<float>(h / 2) * scale;
  const float rx = m[0] * a, ry = m[4] * a, rz = m[8] * a;
  const float ux = m[1] * b, uy = m[5] * b, uz = m[9] * b;
  // Coordinates stop half a texel inside the image's far edges, and wrapping is clamped for this
  // draw only.
  const float s1 = (w - 0.5f) / tw, t1 = (h - 0.5f) / th;

  BindSpriteTexture(slot, -1, false, nullptr);
  TextBatch.Resize(4);
  TextBatch[0] = {x - rx, y - ry, z - rz, 0, 0};
  TextBatch[1] = {x + rx, y + ry, z + rz, s1, 0};
  TextBatch[2] = {x + rx + ux, y + ry + uy, z + rz + uz, s1, t1};
  TextBatch[3] = {x - rx + ux, y - ry + uy, z - rz + uz, 0, t1};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  DrawTextBatch(GL_QUADS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void OpenGLPrismel::PrintText3D(int32_t font, const EngineString& text, float x, float y, float z, float size) {
  if (font < 0 || font >= kFontCount) return;
  // Text faces the camera whatever the 3D state: culling and lighting are
  // off for the draw and come back as they were.
  const bool culling = glIsEnabled(GL_CULL_FACE), lighting = glIsEnabled(GL_LIGHTING);
  if (culling) glDisable(GL_CULL_FACE);
  if (lighting) glDisable(GL_LIGHTING);

  const int32_t slot = kFirstFontSlot + font;
  const SpriteRecord& record = SpriteRecords[slot];
  const int32_t length = text.Length();
  float m[16];
  ReadMatrix(GL_MODELVIEW_MATRIX, m);

  if (size != 0) {
    FontGeometry g;
    if (length > 0 && FontGeometryOf(record, g)) {
      BindSpriteTexture(slot, -1, false, nullptr);
      // Each character is a square of size x cell width units along the camera's right and up
      // axes, and the string starts half its length left, so it is centred on x. With size 0.5 and
      // 8-pixel cells, "ABCD" starts 8 units left.
      const float s = size * static_cast<float>(record.width / 16);
      const float R[3] = {s * m[0], s * m[4], s * m[8]};
      const float U[3] = {s * m[1], s * m[5], s * m[9]};
      const float half = static_cast<float>(length) / 2;
      float P[3] = {x - half * R[0], y - half * R[1], z - half * R[2]};
      TextBatch.Resize(length * 4);
      const char* bytes = text.Buffer();
      for (int32_t i = 0; i < length; ++i) {
        float s0, t0;
        CellOf(g, static_cast<unsigned char>(bytes[i]), s0, t0);
        TextVertex* q = &TextBatch[i * 4];
        q[0] = {P[0], P[1], P[2], s0, t0};
        q[1] = {P[0] + R[0], P[1] + R[1], P[2] + R[2], s0 + g.du, t0};
        q[2] = {P[0] + R[0] + U[0], P[1] + R[1] + U[1], P[2] + R[2] + U[2], s0 + g.du, t0 + g.dv};
        q[3] = {P[0] + U[0], P[1] + U[1], P[2] + U[2], s0, t0 + g.dv};
        for (int c = 0; c < 3; ++c) P[c] += R[c];
      }
      DrawTextBatch(GL_QUADS);
    }
  } else {
    float p[16];
    ReadMatrix(GL_PROJECTION_MATRIX, p);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    float e[4], k[4];
    // The point goes through the model-view and projection by hand, then is divided by k[3]; with
    // k[3] at 0 nothing prints. With viewport (0, 0, 640, 480) and nx = ny = 0, wx = 320 and wy =
    // 240, measured down from the top.
    for (int r = 0; r < 4; ++r) e[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    for (int r = 0; r < 4; ++r) k[r] = p[r] * e[0] + p[4 + r] * e[1] + p[8 + r] * e[2] + p[12 + r] * e[3];
    if (k[3] != 0) {
      const float nx = k[0] / k[3], ny = k[1] / k[3], nz = k[2] / k[3];
      const float wx = v[0] + (nx + 1) * v[2] * 0.5f;
      const float wy = v[3] - (v[1] + (ny + 1) * v[3] * 0.5f);
      const float cw = static_cast<float>(record.width / 16);
      const float ch8 = static_cast<float>(record.height / 8);
      // Both matrices are swapped for a pixel ortho with y down and restored afterwards. The text
      // is centred on wx, raised by height / 8 and drawn at depth -nz.
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glOrtho(0, Viewport[2], Viewport[3], 0, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      PrintText(font, text, wx - static_cast<float>(length) * cw / 2 - v[0], v[1] + wy - ch8, -nz);
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
  }

  if (culling) glEnable(GL_CULL_FACE);
  if (lighting) glEnable(GL_LIGHTING);
}
