// The software renderer's front end: its one static state block and the free
// functions the handheld program calls to hand over its buffers, set the
// viewport, projection and modelview stack, bind a texture and its colour
// key, choose culling and the depth test, and draw or record vertex lists.
//
// Relies on fixed_point.h (16.16 arithmetic and matrices), the geometry
// processor (vertex stage, clipping, projection) and the rasterizer object.
//
// What the geometry stage hands to the rasterizer: every surviving primitive
// goes, one at a time, to the context's `RasterizerSubdivAffine` through the
// `IRasterizer` virtuals `DrawTriangle(a, b, c)`, `DrawLine(a, b)` and
// `DrawPoint(p)`, each with pointers to projected `ClipVertex` records
// (clip_vertex.h) that are valid only during the call: x, y in 28.4 screen
// subpixels (y downward), z the depth value (upper 16 bits = stored depth),
// w the clip w, then `GetVaryingCount()` varyings in 16.16 in the order
// u, v (T), r, g, b (C), light (N). Triangles arrive counter-clockwise on the
// screen (non-negative doubled area), already culled. The light varying is
// 0 .. kFullLight (fixed_point.h) in its integer part; kFullLight leaves a
// colour unchanged. Mesh drawing binds a shader variant 8T + 4C + 2N + Z into
// the rasterizer (varying count and its triangle, line and point functions)
// and the vertex function of format variant >> 1 into the geometry processor.
// The rasterizer reads the buffers, pitch, texture and colour key from
// Context() below; the clip rectangle it holds never reaches beyond the
// pitch or the buffer height.
#pragma once

#include <cstdint>

#include "runtime/growable_array.h"
#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/geometry_processor.h"
#include "softraster/pipeline/rasterizer.h"

namespace swr {

// One input vertex: eleven 16.16 values, 44 bytes.
struct FixedVertex {
  int32_t x, y, z;     // object space (z = 0 for lists without z)
  int32_t nx, ny, nz;  // normal, read only by lit variants
  int32_t r, g, b;     // vertex colour, 1.0 = full
  int32_t u, v;        // texture coordinates (the texture repeats)
};
static_assert(sizeof(FixedVertex) == 44, "the vertex stride is 44 bytes");

// A converted vertex list kept for drawing again without float work.
struct MeshRecord {
  GrowableArray<FixedVertex> Vertices;
  GrowableArray<int32_t> Indices;  // three per triangle, in drawing order
  int32_t HasTexCoords = 0;
  int32_t HasColours = 0;
  int32_t HasNormals = 0;

  // Chooses and binds the shader variant from the flags and the context's
  // texture, lighting and depth test, then draws the triangles.
  void Draw();
};

constexpr int kModelViewDepth = 16;

struct RenderContext {
  uint16_t* DepthBuffer = nullptr;   // one depth per pixel, rows of Pitch; smaller is nearer
  uint16_t* ColourBuffer = nullptr;  // RGB565, rows of Pitch
  int32_t Pitch = 0;                 // pixels per row of both buffers
  RasterizerSubdivAffine Rasterizer;
  GeometryProcessor Geometry{&Rasterizer};
  FixedMatrix Projection{};
  FixedMatrix ModelView[kModelViewDepth]{};
  FixedMatrix MVP{};                 // Projection x top modelview, made by each mesh draw
  int32_t LightDirection[3] = {0, 0, 0};
  int32_t Lighting = 0;              // no operation turns lighting on
  int32_t DepthTest = 0;
  int32_t ModelViewTop = 0;          // index of the top modelview matrix, 0 .. 15
  int32_t RecordingSlot = -1;        // mesh record that DrawVertexList replaces; -1 draws at once
  GrowableArray<MeshRecord> MeshRecords;
  const uint16_t* Texels = nullptr;  // bound texture, RGB565 rows of TextureWidth; null = none
  uint16_t ColourKey = 0;
  uint8_t ColourKeyEnabled = 0;
  int32_t TextureWidth = 0;
  int32_t TextureHeight = 0;
  int32_t BufferHeight = 0;          // rows of both buffers: the clip rectangle stays inside

  RenderContext();
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;
};

// The one context, alive for the whole program.
extern RenderContext TheRenderContext;
inline RenderContext& Context() { return TheRenderContext; }

// ---- Buffers and viewport -------------------------------------------------

// Start-up state of the drawing side: the buffers (rows of pitch pixels,
// height rows), colour key 0xF810 enabled, no recording, depth test off, all
// mesh records released, the affine triangle path. The clip rectangle is cut
// back into the new buffers.
void ResetContext(uint16_t* colour, uint16_t* depth, int32_t pitch, int32_t height);
// Replaces both buffer pointers after a page flip (pitch and height stay).
void SetFrameBuffers(uint16_t* colour, uint16_t* depth);
// Viewport of the geometry stage and the rasterizer's clip rectangle, the
// latter clamped to 0 below and to the pitch and buffer height above.
void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);

// ---- Matrices (floats are turned into 16.16 on entry, saturating) ----------

void SetOrtho(int32_t left, int32_t right, int32_t bottom, int32_t top, float nearZ, float farZ);
void SetFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);
void SetPerspective(float fovyDegrees, float aspect, float nearZ, float farZ);
void LoadIdentityModelView();
// A push with all 16 entries in use is ignored, as a pop at depth 0 is.
void PushModelView();
void PopModelView();
// top := top x M, with m 16 floats in column order.
void MultiplyModelView(const float m[16]);
// Replaces the top modelview with the view from eye toward target.
void LookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX, float upY,
            float upZ);

// ---- Texture, culling, depth ---------------------------------------------

// Binds RGB565 texels of width x height (null, or a size below 1: no texture).
void SetTexture(const uint16_t* texels, int32_t width, int32_t height);
void SetColourKey(uint16_t key, uint8_t enabled);
// 0x404 drops front faces, 0x405 back faces, anything else none.
void SetCullFace(int32_t face);
void SetDepthTest(int32_t flag);

// ---- Vertex lists and recorded meshes --------------------------------------

constexpr int32_t kTriangleList = 4;
constexpr int32_t kTriangleStrip = 5;
constexpr int32_t kTriangleFan = 6;

// Converts count vertices of floats (x, y, [z], [nx, ny, [nz]], u, v,
// [r, g, b, a]) into fixed point and draws the triangles at once, or, while a
// record is the recording slot, makes that record a copy of the list.
void DrawVertexList(int32_t mode, int32_t count, const float* data, int32_t zFlag, int32_t normalFlag,
                    int32_t texFlag, int32_t colourFlag, int32_t colourSlotFlag);
// Room for n more mesh records; returns the index of the first.
int32_t ReserveMeshes(int32_t n);
// Empties record i and makes it the recording slot; returns i.
int32_t BeginMesh(int32_t i);
void EndMesh();
// Draws records first .. first + count - 1 in order.
void DrawMeshes(int32_t first, int32_t count);

}  // namespace swr
