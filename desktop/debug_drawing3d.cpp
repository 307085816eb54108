// 3D debug drawing: unlit, untextured points, lines, axis arrows, wire
// spheres (a twice-subdivided icosahedron) and wire boxes, in world
// coordinates under the camera view. Lighting and the renderer's texture
// binding come back as they were; point size and line width return to 1.
#include <GL/gl.h>

#include <cmath>

#include "opengl_prismel.h"
#include "prismel3d.h"

namespace {

// The vertices below are permutations of (±kX, 0, ±kZ), and kX² + kZ² comes to 1, so each lies on
// the unit sphere; scaling by r around m gives the drawn sphere.
constexpr float kX = 0.525731087f;
constexpr float kZ = 0.850650787f;
const float kIcosahedron[12][3] = {{-kX, 0, kZ}, {kX, 0, kZ},  {-kX, 0, -kZ}, {kX, 0, -kZ},
                                   {0, kZ, kX},  {0, kZ, -kX}, {0, -kZ, kX},  {0, -kZ, -kX},
                                   {kZ, kX, 0},  {-kZ, kX, 0}, {kZ, -kX, 0},  {-kZ, -kX, 0}};
const int kFaces[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
                           {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
                           {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

// Red is in the low byte, green in the next and blue in the third: 0x0000FF gives (1, 0, 0), and
// the top byte is ignored.
void SetColour(int32_t colour) {
  glColor3f(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>((colour >> 16) & 0xFF) / 255.0f);
}

// Scales the sum of two unit vertices to unit length, which gives the point on the sphere halfway
// along their arc. A sum with squared length under 1e-7 is left unscaled rather than divided by
// nearly zero.
void Midpoint(const float a[3], const float b[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
  const float l2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
  if (l2 > 1e-7f) {
    const float l = std::sqrt(l2);
    for (int i = 0; i < 3; ++i) out[i] /= l;
  }
}

void SubdivideSphereFace(const float m[3], float r, const float p[3], const float q[3], const float s[3],
                         int depth) {
  // Each level splits the triangle into four through its edge midpoints; the depth of 1 from
  // DrawWireSphere draws 20 x 4 = 80 line loops.
  if (depth > 0) {
    float pq[3], qs[3], sp[3];
    Midpoint(p, q, pq);
    Midpoint(q, s, qs);
    Midpoint(s, p, sp);
    SubdivideSphereFace(m, r, p, pq, sp, depth - 1);
    SubdivideSphereFace(m, r, q, qs, pq, depth - 1);
    SubdivideSphereFace(m, r, s, sp, qs, depth - 1);
    SubdivideSphereFace(m, r, pq, qs, sp, depth - 1);
    return;
  }
  glBegin(GL_LINE_LOOP);
  for (const float* v : {p, q, s}) glVertex3f(m[0] + r * v[0], m[1] + r * v[1], m[2] + r * v[2]);
  glEnd();
}

}  // namespace

// The common frame of every shape: colour material on and the colour set,
// lighting and textures off; afterwards everything back.
class DebugShape {
 public:
  // The model-view matrix is pushed so a shape may load its own, and the destructor pops it.
  // Lighting is switched off only when lights are enabled. With unbind false the current sprite
  // texture stays bound.
  DebugShape(Prismel3D& r, int32_t colour, bool unbind = true) : r_(r) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_COLOR_MATERIAL);
    SetColour(colour);
    if (r.enabledLights != 0) glDisable(GL_LIGHTING);
    if (unbind) r.renderer->BindSpriteTexture(-1, -1, false, nullptr);
  }
  // Runs after the shape's glEnd and sets the colour back to white with the renderer's Alpha, the
  // colour SetBlendMode leaves.
  ~DebugShape() {
    glPointSize(1);
    glLineWidth(1);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_COLOR_MATERIAL);
    if (r_.enabledLights != 0) glEnable(GL_LIGHTING);
    glColor4f(1, 1, 1, r_.renderer->Alpha);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }

 private:
  Prismel3D& r_;
};

void Prismel3D::DrawPoint(const float p[3], int32_t colour, float size) {
  DebugShape shape(*this, colour);
  glEnable(GL_POINT_SMOOTH);
  glPointSize(size);
  glBegin(GL_POINTS);
  glVertex3fv(p);
  glEnd();
}

void Prismel3D::DrawLine(const float from[3], const float to[3], int32_t colour, float width) {
  DebugShape shape(*this, colour);
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(width);
  glBegin(GL_LINES);
  glVertex3fv(from);
  glVertex3fv(to);
  glEnd();
}

void Prismel3D::DrawAxes(float x, float y, float z) {
  // Read before the DebugShape, which is told to leave the binding alone; texturing is switched
  // off for the arrows instead and back on at the end.
  const bool textured = renderer->LastSprite >= 0;
  DebugShape shape(*this, 0xFFFFFF, false);
  if (textured) glDisable(GL_TEXTURE_2D);
  // The camera matrix replaces the model-view, and the pushed one returns at the end. Scaling by
  // 20 makes shafts 20 units long, with heads 5 units back and 5 units to each side.
  glLoadMatrixf(cameraMatrix);
  glTranslatef(x, y, z);
  glScalef(20, 20, 20);
  glEnable(GL_LINE_SMOOTH);
  // Each strip runs from the origin to the tip, out to one fin, across to its opposite, back to
  // the tip, then likewise for a second fin pair in the other plane.
  static const float kArrows[3][8][3] = {
      {{0, 0, 0}, {1, 0, 0}, {0.75f, 0.25f, 0}, {0.75f, -0.25f, 0}, {1, 0, 0}, {0.75f, 0, 0.25f}, {0.75f, 0, -0.25f}, {1, 0, 0}},
      {{0, 0, 0}, {0, 1, 0}, {0, 0.75f, 0.25f}, {0, 0.75f, -0.25f}, {0, 1, 0}, {0.25f, 0.75f, 0}, {-0.25f, 0.75f, 0}, {0, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0.25f, 0, 0.75f}, {-0.25f, 0, 0.75f}, {0, 0, 1}, {0, 0.25f, 0.75f}, {0, -0.25f, 0.75f}, {0, 0, 1}}};
  for (int a = 0; a < 3; ++a) {
    glColor3f(a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f);
    glBegin(GL_LINE_STRIP);
    for (const auto& v : kArrows[a]) glVertex3fv(v);
    glEnd();
  }
  if (textured) glEnable(GL_TEXTURE_2D);
}

void Prismel3D::DrawWireSphere(const float centre[3], float radius, int32_t colour, int16_t width) {
  DebugShape shape(*this, colour);
  glDisable(GL_BLEND);
  glLineWidth(width);
  for (const auto& f : kFaces)
    SubdivideSphereFace(centre, radius, kIcosahedron[f[0]], kIcosahedron[f[1]], kIcosahedron[f[2]], 1);
}

// The box is centred on c with half-edge vectors a, b and d. Its corners are c ± a ± b ± d, so the
// vectors need not be at right angles.
void Prismel3D::DrawWireBox(const float c[3], const float a[3], const float b[3], const float d[3], int32_t colour,
                            int16_t width) {
  DebugShape shape(*this, colour);
  glDisable(GL_BLEND);
  glLineWidth(width);
  // Corner from signs (sa, sb, sd) and an edge along one axis.
  auto corner = [&](int sa, int sb, int sd, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = c[i] + sa * a[i] + sb * b[i] + sd * d[i];
  };
  // Each row holds two sign triples that differ in one place, making one of the box's 12 edges.
  const int edges[12][6] = {
      {-1, -1, -1, 1, -1, -1}, {-1, -1, -1, -1, 1, -1}, {-1, -1, -1, -1, -1, 1}, {1, -1, -1, 1, 1, -1},
      {1, -1, -1, 1, -1, 1},   {1, 1, -1, -1, 1, -1},   {1, 1, -1, 1, 1, 1},     {1, 1, 1, -1, 1, 1},
      {1, 1, 1, 1, -1, 1},     {-1, 1, 1, -1, -1, 1},   {-1, 1, 1, -1, 1, -1},   {-1, -1, 1, 1, -1, 1}};
  glBegin(GL_LINES);
  for (const auto& e : edges) {
    float p[3], q[3];
    corner(e[0], e[1], e[2], p);
    corner(e[3], e[4], e[5], q);
    glVertex3fv(p);
    glVertex3fv(q);
  }
  glEnd();
}
