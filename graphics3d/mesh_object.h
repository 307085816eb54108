// Mesh objects: keyframed meshes in their stored (packed) form and expanded
// into plain triangle lists for drawing and collision tests.
//
// A mesh holds per keyframe a list of packed vertices (8-bit positions with a
// per-keyframe dequantisation offset and scale, indices into the fixed table
// of 162 unit normals, a colour index), one colour table and one list of
// texture coordinates shared by every keyframe. Primitive boundaries are
// vertices whose colour-table entry is a marker (-1 list, -2 strip, -3 fan).
// MeshObjectX adds what drawing needs: the expansion into MeshDrawVertex
// triangle lists, bounds, shadow-volume adjacency and the names of the GPU
// objects a renderer made for it (released through MeshGpuObjectReleaser).
//
// Object files: LoadDdd reads the binary form and falls back to the "DDDA"
// text form; SaveDdd writes the binary form. Every count is checked against
// the bytes that remain and every index against its table before anything is
// reserved; a refused file logs "# read error" (or "# malloc error") and the
// file name to the error log and leaves the mesh empty.
//
// Plain portable C++ (no OpenGL, no platform call): files go through
// object_file_io.h. Relies on GrowableArray and the error log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "growable_array.h"

// ---- The fixed normal table ----
constexpr int kVertexNormalCount = 162;
extern const float VertexNormalTable[kVertexNormalCount][3];

// The nearest table entry to n (scored |n . (n - t)|, later entries win
// ties, a zero vector gives 0).
int NearestNormalIndex(float x, float y, float z);

// ---- Colour-table markers ----
constexpr int32_t kMarkerList = -1;
constexpr int32_t kMarkerStrip = -2;
constexpr int32_t kMarkerFan = -3;
inline bool IsPrimitiveMarker(int32_t c) { return c == kMarkerList || c == kMarkerStrip || c == kMarkerFan; }
// 0xFFFFFFFC and above are no colours: white rgb, left out of bounds.
inline bool IsNonColour(int32_t c) { return static_cast<uint32_t>(c) >= 0xFFFFFFFCu; }
// The float colour (red from the low byte) of a colour-table entry; white
// for the values that are no colours.
void ColourToRgb(int32_t colour, float rgb[3]);

// Stored vertex of one keyframe.
struct MeshPackedVertex {
  uint8_t x = 0, y = 0, z = 0;
  uint8_t normalIndex = 0;
  uint8_t tangentIndex = 0;    // 0 = none
  uint8_t bitangentIndex = 0;  // 0 = none
  uint8_t colourIndex = 0;
};

// The interleaved vertex every drawing path hands to the GPU (stride 88) or
// records for the software renderer.
struct MeshDrawVertex {
  float position[3];
  float normal[3];
  float u;
  float v;            // negated for drawing in triangle lists
  float light[3];     // per-draw technique data, never stored
  float tangent[3];
  float bitangent[3];  // first two floats carry cel-shading ramp coordinates while drawing
  int32_t colour;     // 0xBBGGRR or a marker
  uint8_t colourIndex;
  uint8_t padding[3];
  float rgb[3];
};
static_assert(sizeof(MeshDrawVertex) == 88, "the draw vertex is the 88-byte interleaved format");
static_assert(offsetof(MeshDrawVertex, normal) == 12 && offsetof(MeshDrawVertex, u) == 24 &&
                  offsetof(MeshDrawVertex, v) == 28 && offsetof(MeshDrawVertex, light) == 32 &&
                  offsetof(MeshDrawVertex, tangent) == 44 && offsetof(MeshDrawVertex, bitangent) == 56 &&
                  offsetof(MeshDrawVertex, colour) == 68 && offsetof(MeshDrawVertex, colourIndex) == 72 &&
                  offsetof(MeshDrawVertex, rgb) == 76,
              "draw vertex field offsets");

// Room for exactly n elements, none for n <= 0, in an array filled by
// writing through `data`. A mesh's storage follows what it holds, so a file
// of many small keyframes costs no more than those keyframes; the first size
// becomes n, so copies of the array are exact too.
template <class T>
void ReserveExactly(GrowableArray<T>& array, int64_t n) {
  if (n <= 0 || n <= array.capacity) return;
  array.firstSize = n < INT32_MAX ? static_cast<int32_t>(n) : INT32_MAX;
  array.Reserve(n);
}

// One keyframe.
struct MeshFrame {
  GrowableArray<MeshPackedVertex> packed;   // the stored form
  GrowableArray<MeshDrawVertex> source;     // input of QuantiseFrames (builder, text loader)
  GrowableArray<MeshDrawVertex> triangles;  // three records per triangle, from BuildDrawData
  float offset[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float radius = 0;
  float centre[3] = {0, 0, 0};

  // Copies the three arrays, offset and scale (not the bounds).
  void Assign(const MeshFrame& other);
  // Number of whole triangles in `triangles`.
  int TriangleCount() const { return triangles.count / 3; }
};

// ---- Text form ("DDDA") ----
struct DddTextPolygon {
  int32_t r = 0, g = 0, b = 0;
  GrowableArray<int32_t> vertexIndices;
  GrowableArray<int32_t> texCoordIndices;
};

struct DddTextVertex {
  float x, y, z, nx, ny, nz;
};

struct DddTextObject {
  static constexpr int kTokenBufferSize = 1024;  // a token has at most 1023 characters
  char tokenBuffer[kTokenBufferSize] = {};
  GrowableArray<DddTextPolygon> polygons;
  GrowableArray<float> texCoords;  // pairs u, v
  GrowableArray<GrowableArray<DddTextVertex>> frames;

  void Clear();
};


class MeshObject {
 public:
  MeshObject();
  virtual ~MeshObject();
  MeshObject(MeshObject&&) noexcept = default;
  MeshObject& operator=(MeshObject&&) noexcept = default;
  MeshObject(const MeshObject&) = delete;
  MeshObject& operator=(const MeshObject&) = delete;

  // Empties every array (and the keyframes); with freeMemory their storage
  // is released too. normalsFinal = 0.
  void Clear(bool freeMemory);
  // Packs every keyframe's `source` vertices (colour table, texture
  // coordinates of keyframe 0, offsets and scales), then empties `source`.
  void QuantiseFrames();
  // Recomputes normal and/or tangent indices, then calls BuildDrawData.
  void ComputeNormals(bool normals, bool weldByPosition, bool tangents);
  // Expands the stored form into triangle lists (nothing in MeshObject).
  virtual void BuildDrawData() {}

  // Binary form, with the text form as fall-back. True when a mesh was read;
  // on false the mesh is empty (and the reason is in the error log, except
  // for a file that cannot be opened).
  bool LoadDdd(const char* fileName);
  // The same from bytes already in memory; nameForLog is logged on failure.
  bool LoadDddFromMemory(const uint8_t* data, size_t size, const char* nameForLog);
  // Writes the binary form; false when the file could not be written.
  bool SaveDdd(const char* fileName) const;
  // The binary form as bytes (what SaveDdd writes).
  void SerialiseDdd(std::vector<uint8_t>& out) const;
  // Parses a text object file (or its bytes) into `object`, emptied first.
  // False when the file cannot be read or is not a valid text object.
  static bool LoadDddText(DddTextObject& object, const char* fileName);
  static bool ParseDddText(DddTextObject& object, const char* data, size_t size);

  // Range-checked access: null for a keyframe number out of range.
  int KeyframeCount() const { return keyframes.count; }
  MeshFrame* Keyframe(int k) { return k >= 0 && k < keyframes.count ? &keyframes[k] : nullptr; }
  const MeshFrame* Keyframe(int k) const { return k >= 0 && k < keyframes.count ? &keyframes[k] : nullptr; }
  // The colour-table entry, or 0xFFFFFF (white) for an index out of range.
  int32_t ColourAt(int index) const { return index >= 0 && index < colours.count ? colours[index] : 0xFFFFFF; }

  GrowableArray<MeshFrame> keyframes;
  GrowableArray<MeshDrawVertex> drawVertices;  // keyframe 0's triangles, refilled by drawing
  GrowableArray<float> texU;
  GrowableArray<float> texV;                   // v as given
  GrowableArray<int32_t> colours;              // at most 256 entries
  int32_t normalsFinal = 0;

 private:
  // Packs one keyframe's source list (texture coordinates from keyframe 0)
  // and empties it.
  void QuantiseFrame(int k);
  // The colour's table index, appended when new; a full table (256) keeps
  // room for the marker kinds still needed and gives a new colour the
  // nearest one it holds.
  int FindOrAddColour(int32_t colour, bool needsMarker[3]);
};

// Shadow-volume adjacency record: three per triangle of keyframe 0, record
// 3f + e for the edge from vertex e to vertex (e + 1) mod 3 of triangle f.
struct MeshEdgeRecord {
  int32_t neighbour = -1;  // triangle sharing the edge, -1 = none
  uint8_t silhouette = 0;  // 1 when on the silhouette for the last light
};

class MeshObjectX;
// Installed by a renderer that makes GPU objects for meshes: deletes the
// mesh's buffer and texture names (the library zeroes them afterwards).
// Null (the default) deletes nothing.
extern void (*MeshGpuObjectReleaser)(MeshObjectX& mesh);

class MeshObjectX : public MeshObject {
 public:
  MeshObjectX();
  ~MeshObjectX() override;
  // Moving hands over the GPU names: the moved-from mesh owns nothing.
  MeshObjectX(MeshObjectX&& other) noexcept;
  MeshObjectX& operator=(MeshObjectX&& other) noexcept;

  // Triangle lists of every keyframe, drawVertices, hasVertexColours.
  void BuildDrawData() override;
  // Centre (mean position) and radius of every keyframe's triangle list; an
  // empty list gives centre (0, 0, 0) and radius 0.
  void ComputeFrameBounds();
  // Empties the mesh and its drawing data; GPU names go through
  // MeshGpuObjectReleaser and become 0.
  void ReleaseDrawData(bool freeMemory);
  // Copy assignment of everything the mesh holds except its GPU names: the
  // copy releases its own and starts without any.
  void CopyFrom(const MeshObjectX& other);

  // Shadow volumes: edge adjacency of keyframe 0 (built once, until
  // ReleaseDrawData), and lit faces and silhouette edges for a triangle list
  // and an object-space light position.
  void BuildEdgeAdjacency();
  void ComputeSilhouette(const MeshDrawVertex* vertices, int vertexCount, const float light[3]);

  int32_t hasVertexColours = 0;
  uint32_t staticBuffer = 0;
  uint32_t streamBuffer = 0;
  uint32_t rampTexture = 0;
  float rampRowScale = 0;
  GrowableArray<MeshEdgeRecord> edges;
  GrowableArray<uint8_t> faceLit;
  // Texture choice of a mesh of a multi-object file: index into the slot's
  // texture list, negative = none.
  int32_t textureA = 0;
  int32_t textureB = 0;
};

