// Vertex lists and recorded meshes: float vertex lists become fixed-point
// records with triangle indices, drawn at once or kept as mesh records that
// are drawn later without float work.
#include <new>

#include "softraster/pipeline/render_context.h"

namespace swr {

namespace {

// A recording slot that names no record: lists recorded into it are dropped
// (a bad index from BeginMesh neither records nor draws).
constexpr int32_t kNoRecord = -2;

// The list converted by every DrawVertexList call; keeps its storage.
MeshRecord& ScratchRecord() {
  static MeshRecord record;
  return record;
}

// Sets the count of a trivially copyable array to n with the growth rule,
// without constructing anything (every element is written next).
template <class T>
void SetCountForOverwrite(GrowableArray<T>& array, int32_t n) {
  array.Reserve(n);
  array.count = n;
}

inline void AppendTriangle(GrowableArray<int32_t>& indices, int32_t a, int32_t b, int32_t c) {
  int32_t* out = indices.data + indices.count;
  out[0] = a;
  out[1] = b;
  out[2] = c;
  indices.count += 3;
}

}  // namespace

void DrawVertexList(int32_t mode, int32_t count, const float* data, int32_t zFlag, int32_t normalFlag,
                    int32_t texFlag, int32_t colourFlag, int32_t colourSlotFlag) {
  MeshRecord& scratch = ScratchRecord();
  if (count < 0 || data == nullptr) count = 0;
  // Room for every triangle the list can make, before the loop appends any.
  scratch.Indices.Reserve(3 * int64_t{count});
  scratch.Indices.count = 0;
  SetCountForOverwrite(scratch.Vertices, count);
  scratch.HasTexCoords = texFlag;
  scratch.HasColours = colourFlag;
  scratch.HasNormals = normalFlag;

  const float* in = data;
  for (int32_t i = 0; i < count; ++i) {
    if (i >= 2) {
      if (mode == kTriangleList) {
        if (i % 3 == 2) AppendTriangle(scratch.Indices, i - 2, i - 1, i);
      } else if (mode == kTriangleFan) {
        AppendTriangle(scratch.Indices, 0, i - 1, i);
      } else if (mode == kTriangleStrip) {
        // Odd triangles swap their first two vertices so the whole strip
        // keeps the winding of its first triangle.
        if (i % 2 == 0) {
          AppendTriangle(scratch.Indices, i - 2, i - 1, i);
        } else {
          AppendTriangle(scratch.Indices, i - 1, i - 2, i);
        }
      }
    }
    FixedVertex& v = scratch.Vertices[i];
    v.x = FixedFromFloat(*in++);
    v.y = FixedFromFloat(*in++);
    v.z = zFlag ? FixedFromFloat(*in++) : 0;
    if (normalFlag) {
      v.nx = FixedFromFloat(*in++);
      v.ny = FixedFromFloat(*in++);
      v.nz = zFlag ? FixedFromFloat(*in++) : 0;
    } else {
      v.nx = v.ny = v.nz = 0;
    }
    // The two texture floats are always there; read only when flagged.
    if (texFlag) {
      v.u = FixedFromFloat(in[0]);
      v.v = FixedFromFloat(in[1]);
    } else {
      v.u = v.v = 0;
    }
    in += 2;
    if (colourFlag) {
      v.r = FixedFromFloat(in[0]);
      v.g = FixedFromFloat(in[1]);
      v.b = FixedFromFloat(in[2]);
    } else {
      v.r = v.g = v.b = kFixedOne;
    }
    if (colourFlag || colourSlotFlag) in += 4;  // r, g, b, and alpha, which is skipped
  }

  RenderContext& c = Context();
  if (c.RecordingSlot == -1) {
    scratch.Draw();
  } else if (c.RecordingSlot >= 0 && c.RecordingSlot < c.MeshRecords.count) {
    c.MeshRecords[c.RecordingSlot] = scratch;
  }
}

int32_t ReserveMeshes(int32_t n) {
  GrowableArray<MeshRecord>& records = Context().MeshRecords;
  const int32_t old = records.count;
  if (n <= 0) return old;
  if (n > INT32_MAX - old) return old;  // no room to number them
  const int32_t wanted = old + n;
  records.Reserve(wanted);
  for (int32_t i = old; i < wanted; ++i) new (records.data + i) MeshRecord();
  records.count = wanted;
  return old;
}

int32_t BeginMesh(int32_t i) {
  RenderContext& c = Context();
  if (i < 0 || i >= c.MeshRecords.count) {
    c.RecordingSlot = kNoRecord;
    return i;
  }
  MeshRecord& record = c.MeshRecords[i];
  record.Vertices.count = 0;
  record.Indices.count = 0;
  c.RecordingSlot = i;
  return i;
}

void EndMesh() { Context().RecordingSlot = -1; }

void DrawMeshes(int32_t first, int32_t count) {
  RenderContext& c = Context();
  for (int64_t i = first; i < int64_t{first} + count; ++i) {
    if (i >= 0 && i < c.MeshRecords.count) c.MeshRecords[static_cast<int32_t>(i)].Draw();
  }
}

void MeshRecord::Draw() {
  if (Indices.count == 0) return;
  RenderContext& c = Context();
  const bool t = HasTexCoords != 0 && c.Texels != nullptr;
  const bool col = HasColours != 0;
  const bool n = HasNormals != 0 && c.Lighting != 0;
  const bool z = c.DepthTest != 0;
  const int32_t variant = (t ? 8 : 0) | (col ? 4 : 0) | (n ? 2 : 0) | (z ? 1 : 0);
  c.Geometry.SetVertexFunction(variant >> 1);
  c.Rasterizer.BindShader(variant);
  c.Geometry.SetVertexArray(0, sizeof(FixedVertex), Vertices.data);
  c.MVP = MultiplyMatrices(c.Projection, c.ModelView[c.ModelViewTop]);
  const int32_t triangles = Indices.count / 3;
  for (int32_t k = 0; k < triangles; ++k) c.Geometry.DrawTriangles(3, Indices.data + 3 * k);
}

}  // namespace swr
