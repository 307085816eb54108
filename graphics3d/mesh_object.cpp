/*
 * Keeps a mesh as keyframes of seven-byte packed vertices: byte coordinates decoded through the
 * keyframe's offset and scale, indices into the vertex normal table, and an index into a colour
 * table of at most 256 entries that all keyframes share. QuantiseFrame packs a keyframe's expanded
 * source vertices and takes texture coordinates from keyframe 0 only. ComputeNormals recomputes
 * normal and tangent indices from the triangles, then calls BuildDrawData, which expands every
 * keyframe into a plain triangle list and copies keyframe 0's list into drawVertices. Both walk
 * the packed stream with ForEachTriangle, where marker colours switch between list, strip and fan.
 * MeshObjectX adds GPU names with a single owner, edge adjacency and per-light silhouette flags,
 * which need the triangle lists and the edges to be built first.
 */
#include "mesh_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

// Called to delete a mesh's GPU names whenever any of staticBuffer, streamBuffer or rampTexture is
// nonzero; while it is null those names are only set to 0.
void (*MeshGpuObjectReleaser)(MeshObjectX& mesh) = nullptr;

namespace {

// Used as a squared length: vectors at or below it are not normalised, and frame bounds ignore
// squared distances at or below it.
constexpr float kLengthThreshold = 1e-7f;
// The colour index is one byte.
constexpr int kMaxColours = 256;

// Divides v by its length unless its squared length is at most 1e-7.
void NormaliseGuarded(float v[3]) {
  // A zero accumulated normal stays (0,0,0); NearestNormalIndex then scores 0 on the first entry
  // and returns index 0.
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (squared <= kLengthThreshold) return;
  const float length = std::sqrt(squared);
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

// position / scale + offset as a byte: truncated toward zero, 255 at most,
// 0 for anything below 0 or not a number.
uint8_t QuantiseCoordinate(float value) {
  // The negated test also catches NaN. Example: 254.9 gives 254, 300 gives 255, -0.3 gives 0.
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value);
}

const float* NormalAt(uint8_t index) {
  // An index beyond the table decodes as entry 0 instead of reading past it.
  return VertexNormalTable[index < kVertexNormalCount ? index : 0];
}

float TexAt(const GrowableArray<float>& list, int index) {
  // texU and texV hold one entry per slot of keyframe 0, so a slot beyond them, in any keyframe,
  // gets 0.
  return index >= 0 && index < list.count ? list[index] : 0.0f;
}

// The expanded form of one packed vertex.
void ExpandVertex(const MeshObject& mesh, const MeshFrame& frame, const MeshPackedVertex& p, int32_t colour,
                  const float rgb[3], int index, MeshDrawVertex& out) {
  std::memset(&out, 0, sizeof(out));
  // Inverse of QuantiseFrame's byte = position / scale + offset. Example: bounds -1 and 1 give
  // scale 2/255 and offset 127.5; position 0 packs to byte 127 and decodes to (127 - 127.5) *
  // 2/255, about -0.004.
  out.position[0] = (static_cast<float>(p.x) - frame.offset[0]) * frame.scale[0];
  out.position[1] = (static_cast<float>(p.y) - frame.offset[1]) * frame.scale[1];
  out.position[2] = (static_cast<float>(p.z) - frame.offset[2]) * frame.scale[2];
  std::memcpy(out.normal, NormalAt(p.normalIndex), sizeof(out.normal));
  std::memcpy(out.tangent, NormalAt(p.tangentIndex), sizeof(out.tangent));
  std::memcpy(out.bitangent, NormalAt(p.bitangentIndex), sizeof(out.bitangent));
  out.colour = colour;
  out.colourIndex = p.colourIndex;
  out.rgb[0] = rgb[0];
  out.rgb[1] = rgb[1];
  out.rgb[2] = rgb[2];
  out.u = TexAt(mesh.texU, index);
  // V is stored as given and negated here, so everything computed from expanded vertices, tangents
  // included, sees the negated value.
  out.v = -TexAt(mesh.texV, index);
}

enum class PrimitiveMode { kList, kStrip, kFan };

PrimitiveMode ModeOfMarker(int32_t marker) {
  // Any marker other than the strip and fan markers starts a plain list.
  return marker == kMarkerStrip ? PrimitiveMode::kStrip : marker == kMarkerFan ? PrimitiveMode::kFan : PrimitiveMode::kList;
}

// Walks the vertices of one keyframe the way every expansion does: markers
// switch the primitive kind, and each completed triangle is handed to emit
// as three slot indices into the keyframe in drawing order.
template <class Emit>
void ForEachTriangle(const MeshObject& mesh, const MeshFrame& frame, Emit&& emit) {
  // slot holds the n corners collected so far; parity picks which slot a strip replaces next.
  int slot[3] = {0, 0, 0};
  int n = 0;
  int parity = 0;
  PrimitiveMode mode = PrimitiveMode::kList;
  for (int t = 0; t < frame.packed.count; ++t) {
    // A packed record is a marker when its colour table entry is one, whatever its other bytes
    // hold.
    const int32_t colour = mesh.ColourAt(frame.packed[t].colourIndex);
    if (IsPrimitiveMarker(colour)) {
      // A marker drops any unfinished corners, so no triangle takes corners from both sides of a
      // marker.
      n = 0;
      mode = ModeOfMarker(colour);
      parity = 0;
      continue;
    }
    slot[n++] = t;
    if (n < 3) continue;
    // emit is given the colour of the third corner only.
    emit(slot[0], slot[1], slot[2], colour);
    // Worked example for slots 0 to 4: a strip emits (0,1,2), (2,1,3), (2,3,4); a fan emits
    // (0,1,2), (0,2,3), (0,3,4); a list emits (0,1,2) and leaves 3 and 4 waiting for a third
    // corner.
    switch (mode) {
      case PrimitiveMode::kList:
        n = 0;
        break;
      case PrimitiveMode::kStrip:
        n = 2;
        if (parity)
          slot[1] = slot[2];
        else
          slot[0] = slot[2];
        parity ^= 1;
        break;
      case PrimitiveMode::kFan:
        n = 2;
        slot[1] = slot[2];
        break;
    }
  }
}

}  // namespace

void ColourToRgb(int32_t colour, float rgb[3]) {
  // Non-colours come out white. Otherwise the low byte is red: 0x0000FF gives (1,0,0), and
  // 0x80FF00 gives (0, 1, about 0.502).
  if (IsNonColour(colour)) {
    rgb[0] = rgb[1] = rgb[2] = 1.0f;
    return;
  }
  const auto c = static_cast<uint32_t>(colour);
  rgb[0] = static_cast<float>(c & 0xFF) / 255.0f;
  rgb[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  rgb[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
}

// The score is |v·v - v·t|; for a unit v that is one minus the cosine to the entry, so the
// smallest score is the closest direction. Ties go to the later entry, and an exact 0 ends the
// search.
int NearestNormalIndex(float x, float y, float z) {
  float best = 10000.0f;
  int bestIndex = 0;
  for (int i = 0; i < kVertexNormalCount; ++i) {
    const float* t = VertexNormalTable[i];
    const float score = std::fabs(x * (x - t[0]) + y * (y - t[1]) + z * (z - t[2]));
    if (score <= best) {
      best = score;
      bestIndex = i;
    }
    if (score == 0.0f) break;
  }
  return bestIndex;
}

// ---- MeshFrame ----

void MeshFrame::Assign(const MeshFrame& other) {
  // Copies the vertex lists, offset and scale; centre and radius are not copied.
  if (this == &other) return;
  packed = other.packed;
  source = other.source;
  triangles = other.triangles;
  std::memcpy(offset, other.offset, sizeof(offset));
  std::memcpy(scale, other.scale, sizeof(scale));
}

// ---- MeshObject ----

MeshObject::MeshObject() = default;

MeshObject::~MeshObject() { Clear(true); }

// Release frees the storage while Clear only empties it; either way normalsFinal drops to 0, so
// the next ComputeNormals recomputes normals.
void MeshObject::Clear(bool freeMemory) {
  if (freeMemory) {
    colours.Release();
    texU.Release();
    texV.Release();
    drawVertices.Release();
    keyframes.Release();
  } else {
    colours.Clear();
    texU.Clear();
    texV.Clear();
    drawVertices.Clear();
    keyframes.Clear();
  }
  normalsFinal = 0;
}

void MeshObject::QuantiseFrames() {
  // Released first because QuantiseFrame(0) refills them; with no keyframes they stay empty.
  texU.Release();
  texV.Release();
  for (int k = 0; k < keyframes.count; ++k) QuantiseFrame(k);
  normalsFinal = 0;
}

// Precondition: keyframes[k].source holds the keyframe's expanded vertices, and they are cleared
// at the end. Unlike QuantiseFrames, this does not reset normalsFinal.
void MeshObject::QuantiseFrame(int k) {
  {
    MeshFrame& frame = keyframes[k];
    frame.packed.Clear();
    const GrowableArray<MeshDrawVertex>& source = frame.source;
    // Per axis, the bounds cover only vertices with a real colour, so lo packs to byte 0 and hi to
    // 255. A flat axis gets scale 1 and offset -lo, so every vertex on it packs to 0.
    for (int axis = 0; axis < 3; ++axis) {
      float lo = 0, hi = 0;
      bool any = false;
      for (const MeshDrawVertex& v : source) {
        if (IsNonColour(v.colour)) continue;
        const float p = v.position[axis];
        if (!any || p < lo) lo = p;
        if (!any || p > hi) hi = p;
        any = true;
      }
      float scale = (hi - lo) / 255.0f;
      if (scale == 0.0f || !std::isfinite(scale)) scale = 1.0f;
      frame.scale[axis] = scale;
      frame.offset[axis] = -lo / scale;
    }
    // Markers must always find a table entry, so the last places of a full
    // table are kept for the marker kinds this keyframe still needs.
    bool needsMarker[3] = {false, false, false};
    // Marker colours index this array by -colour - 1, so markers must be -1 to -3.
    for (const MeshDrawVertex& v : source)
      if (IsPrimitiveMarker(v.colour)) needsMarker[-v.colour - 1] = true;

    ReserveExactly(frame.packed, source.count);
    // Only keyframe 0 supplies texture coordinates: one pair per slot, which every keyframe then
    // uses through the same slot index.
    if (k == 0) {
      texU.Clear();
      texV.Clear();
      ReserveExactly(texU, source.count);
      ReserveExactly(texV, source.count);
    }
    for (const MeshDrawVertex& v : source) {
      // Written straight into the room reserved above: one record per source vertex, markers
      // included.
      MeshPackedVertex& p = frame.packed.data[frame.packed.count++];
      p = MeshPackedVertex{};
      p.colourIndex = static_cast<uint8_t>(FindOrAddColour(v.colour, needsMarker));
      if (!IsPrimitiveMarker(v.colour)) {
        // Non-colour vertices keep normal index 0 but still get byte coordinates; markers keep
        // zero bytes apart from their colour index.
        if (!IsNonColour(v.colour)) {
          float n[3] = {v.normal[0], v.normal[1], v.normal[2]};
          NormaliseGuarded(n);
          p.normalIndex = static_cast<uint8_t>(NearestNormalIndex(n[0], n[1], n[2]));
        }
        p.x = QuantiseCoordinate(v.position[0] / frame.scale[0] + frame.offset[0]);
        p.y = QuantiseCoordinate(v.position[1] / frame.scale[1] + frame.offset[1]);
        p.z = QuantiseCoordinate(v.position[2] / frame.scale[2] + frame.offset[2]);
      }
      if (k == 0) {
        texU.data[texU.count++] = v.u;
        texV.data[texV.count++] = v.v;
      }
    }
    frame.source.Clear();
  }
}

// The table is shared by every keyframe, so the whole of it is searched before anything is added.
int MeshObject::FindOrAddColour(int32_t colour, bool needsMarker[3]) {
  for (int i = 0; i < colours.count; ++i)
    if (colours[i] == colour) {
      if (IsPrimitiveMarker(colour)) needsMarker[-colour - 1] = false;
      return i;
    }
  // reserved counts the marker kinds this keyframe still needs that have no entry yet, the colour
  // being added excluded. Example: with 254 entries and two marker kinds pending, an ordinary
  // colour gives 254 + 2, not below 256, and falls back to the nearest entry, while one of those
  // markers gives 254 + 1 and is added.
  int reserved = 0;
  for (int m = 0; m < 3; ++m) reserved += needsMarker[m] ? 1 : 0;
  if (IsPrimitiveMarker(colour)) {
    needsMarker[-colour - 1] = false;
    --reserved;
  }
  if (colours.count + reserved < kMaxColours) return colours.Add(colour);
  // The table is full: the nearest colour already in it.
  int best = -1;
  int64_t bestDistance = 0;
  const auto c = static_cast<uint32_t>(colour);
  for (int i = 0; i < colours.count; ++i) {
    if (IsNonColour(colours[i])) continue;
    const auto e = static_cast<uint32_t>(colours[i]);
    int64_t distance = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int64_t delta = static_cast<int64_t>((c >> shift) & 0xFF) - static_cast<int64_t>((e >> shift) & 0xFF);
      distance += delta * delta;
    }
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best < 0 ? 0 : best;
}

void MeshObject::ComputeNormals(bool normals, bool weldByPosition, bool tangents) {
  // normalsFinal of 1 marks normals as done, so only tangents may still be computed; a nonzero
  // tangent or bitangent index on keyframe 0's first vertex marks tangents as done.
  if (keyframes.count == 0 || keyframes[0].packed.count == 0) return;
  if (normalsFinal == 1) normals = false;
  const MeshPackedVertex& first = keyframes[0].packed[0];
  if (first.tangentIndex != 0 || first.bitangentIndex != 0) tangents = false;
  if (!normals && !tangents) return;
  // From here normals count as final and the draw data is rebuilt at the end; the early returns
  // above leave both as they were.
  normalsFinal = 1;

  struct Accumulator {
    float normal[3];
    float tangent[3];
    float bitangent[3];
  };
  std::vector<Accumulator> sums;
  std::vector<int> link;
  std::unordered_map<uint32_t, int> byKey;
  std::vector<MeshDrawVertex> expanded;

  for (int k = 0; k < keyframes.count; ++k) {
    MeshFrame& frame = keyframes[k];
    // Each keyframe is computed on its own: its accumulators start at zero.
    sums.clear();
    byKey.clear();
    // link maps each slot to its accumulator; markers keep -1, and ForEachTriangle never hands a
    // marker's slot to the lambda.
    link.assign(static_cast<size_t>(frame.packed.count), -1);
    expanded.resize(static_cast<size_t>(frame.packed.count));
    for (int t = 0; t < frame.packed.count; ++t) {
      const MeshPackedVertex& p = frame.packed[t];
      const int32_t colour = ColourAt(p.colourIndex);
      if (IsPrimitiveMarker(colour)) continue;
      float rgb[3];
      ColourToRgb(colour, rgb);
      ExpandVertex(*this, frame, p, colour, rgb, t, expanded[static_cast<size_t>(t)]);
      // Welding by byte position gives all vertices at one packed place a single accumulator,
      // smoothing across split vertices; x + 256y + 65536z is unique for byte coordinates. Without
      // welding each slot has its own accumulator.
      const uint32_t key = weldByPosition ? static_cast<uint32_t>(p.x) + 256u * p.y + 65536u * p.z : static_cast<uint32_t>(t);
      auto found = byKey.find(key);
      if (found == byKey.end()) {
        found = byKey.emplace(key, static_cast<int>(sums.size())).first;
        sums.push_back(Accumulator{});
      }
      link[static_cast<size_t>(t)] = found->second;
    }

    float lastT[3] = {0, 0, 0}, lastB[3] = {0, 0, 0};
    // The face of each triangle as the expansion forms it: the strip's
    // alternate triangles already come in the mirrored order there.
    ForEachTriangle(*this, frame, [&](int i0, int i1, int i2, int32_t) {
      const MeshDrawVertex& v0 = expanded[static_cast<size_t>(i0)];
      const MeshDrawVertex& v1 = expanded[static_cast<size_t>(i1)];
      const MeshDrawVertex& v2 = expanded[static_cast<size_t>(i2)];
      Accumulator* a[3] = {&sums[static_cast<size_t>(link[static_cast<size_t>(i0)])],
                           &sums[static_cast<size_t>(link[static_cast<size_t>(i1)])],
                           &sums[static_cast<size_t>(link[static_cast<size_t>(i2)])]};
      if (normals) {
        // The face normal is (v2 - v1) × (v1 - v0), not normalised, so larger triangles add more
        // to each corner's sum.
        const float d21[3] = {v2.position[0] - v1.position[0], v2.position[1] - v1.position[1], v2.position[2] - v1.position[2]};
        const float d10[3] = {v1.position[0] - v0.position[0], v1.position[1] - v0.position[1], v1.position[2] - v0.position[2]};
        const float face[3] = {d21[1] * d10[2] - d21[2] * d10[1], d21[2] * d10[0] - d21[0] * d10[2],
                               d21[0] * d10[1] - d21[1] * d10[0]};
        for (Accumulator* acc : a)
          for (int i = 0; i < 3; ++i) acc->normal[i] += face[i];
      }
      if (tangents) {
        const float e1[3] = {v1.position[0] - v0.position[0], v1.position[1] - v0.position[1], v1.position[2] - v0.position[2]};
        const float e2[3] = {v2.position[0] - v0.position[0], v2.position[1] - v0.position[1], v2.position[2] - v0.position[2]};
        // These are the expanded texture coordinates, with V already negated.
        const float du1 = v1.u - v0.u, dv1 = v1.v - v0.v;
        const float du2 = v2.u - v0.u, dv2 = v2.v - v0.v;
        const float det = du1 * dv2 - dv1 * du2;
        // A triangle with near-degenerate texture coordinates reuses the last good tangent pair of
        // this keyframe (zero before the first one), so every corner still adds something.
        if (std::fabs(det) > 1e-5f) {
          for (int i = 0; i < 3; ++i) {
            lastT[i] = (dv2 * e1[i] - dv1 * e2[i]) / det;
            lastB[i] = (du1 * e2[i] - du2 * e1[i]) / det;
          }
        }
        for (Accumulator* acc : a)
          for (int i = 0; i < 3; ++i) {
            acc->tangent[i] += lastT[i];
            acc->bitangent[i] += lastB[i];
          }
      }
    });

    for (int t = 0; t < frame.packed.count; ++t) {
      const int which = link[static_cast<size_t>(t)];
      if (which < 0) continue;
      Accumulator& acc = sums[static_cast<size_t>(which)];
      MeshPackedVertex& p = frame.packed[t];
      if (normals) {
        // Each slot takes its accumulator's sum, normalised and snapped to the nearest table
        // entry; welded slots therefore get the same index.
        float n[3] = {acc.normal[0], acc.normal[1], acc.normal[2]};
        NormaliseGuarded(n);
        p.normalIndex = static_cast<uint8_t>(NearestNormalIndex(n[0], n[1], n[2]));
      }
      if (tangents) {
        float b[3] = {acc.bitangent[0], acc.bitangent[1], acc.bitangent[2]};
        NormaliseGuarded(b);
        p.bitangentIndex = static_cast<uint8_t>(NearestNormalIndex(b[0], b[1], b[2]));
        float tn[3] = {acc.tangent[0], acc.tangent[1], acc.tangent[2]};
        NormaliseGuarded(tn);
        p.tangentIndex = static_cast<uint8_t>(NearestNormalIndex(tn[0], tn[1], tn[2]));
      }
    }
  }
  BuildDrawData();
}

// ---- MeshObjectX ----

MeshObjectX::MeshObjectX() = default;

MeshObjectX::~MeshObjectX() { ReleaseDrawData(true); }

// GPU names pass to the new object and are zeroed in the moved-from one, so only one of the two
// ever hands them to the releaser.
MeshObjectX::MeshObjectX(MeshObjectX&& other) noexcept
    : MeshObject(std::move(other)),
      hasVertexColours(other.hasVertexColours),
      staticBuffer(std::exchange(other.staticBuffer, 0u)),
      streamBuffer(std::exchange(other.streamBuffer, 0u)),
      rampTexture(std::exchange(other.rampTexture, 0u)),
      rampRowScale(other.rampRowScale),
      edges(std::move(other.edges)),
      faceLit(std::move(other.faceLit)),
      textureA(other.textureA),
      textureB(other.textureB) {}

MeshObjectX& MeshObjectX::operator=(MeshObjectX&& other) noexcept {
  if (this == &other) return *this;
  // The target gives up its own data and GPU names before taking the other's.
  ReleaseDrawData(true);
  MeshObject::operator=(std::move(other));
  hasVertexColours = other.hasVertexColours;
  staticBuffer = std::exchange(other.staticBuffer, 0u);
  streamBuffer = std::exchange(other.streamBuffer, 0u);
  rampTexture = std::exchange(other.rampTexture, 0u);
  rampRowScale = other.rampRowScale;
  edges = std::move(other.edges);
  faceLit = std::move(other.faceLit);
  textureA = other.textureA;
  textureB = other.textureB;
  return *this;
}

void MeshObjectX::BuildDrawData() {
  // With no keyframes, drawVertices and hasVertexColours are left as they were.
  if (keyframes.count == 0) return;
  // Colours by index, converted once (an index is one byte).
  int32_t colourOf[256];
  float rgbOf[256][3];
  // All 256 indices are converted, so a packed colour byte can index these arrays directly.
  for (int i = 0; i < 256; ++i) {
    colourOf[i] = ColourAt(i);
    ColourToRgb(colourOf[i], rgbOf[i]);
  }
  for (int k = 0; k < keyframes.count; ++k) {
    MeshFrame& frame = keyframes[k];
    frame.triangles.Clear();
    int triangleCount = 0;
    // Two walks: the first counts triangles, the second fills exactly that room. Example: one fan
    // marker followed by five corners gives three triangles, nine records.
    ForEachTriangle(*this, frame, [&](int, int, int, int32_t) { ++triangleCount; });
    // Every record is written whole by the expansion: room is reserved, not
    // cleared first, and only as much as the keyframe's triangles take.
    ReserveExactly(frame.triangles, static_cast<int64_t>(triangleCount) * 3);
    MeshDrawVertex* out = frame.triangles.data;
    ForEachTriangle(*this, frame, [&](int i0, int i1, int i2, int32_t) {
      for (int index : {i0, i1, i2}) {
        const MeshPackedVertex& p = frame.packed[index];
        ExpandVertex(*this, frame, p, colourOf[p.colourIndex], rgbOf[p.colourIndex], index, *out++);
      }
    });
    frame.triangles.count = triangleCount * 3;
  }
  // drawVertices becomes a copy of keyframe 0's triangle list.
  const GrowableArray<MeshDrawVertex>& first = keyframes[0].triangles;
  drawVertices.Clear();
  ReserveExactly(drawVertices, first.count);
  if (first.count > 0)
    std::memcpy(static_cast<void*>(drawVertices.data), first.data, sizeof(MeshDrawVertex) * static_cast<size_t>(first.count));
  drawVertices.count = first.count;
  // Set to 1 when the table holds any real colour other than white (0xFFFFFF).
  hasVertexColours = 0;
  for (int32_t c : colours)
    if (!IsNonColour(c) && c != 0xFFFFFF) hasVertexColours = 1;
}

void MeshObjectX::ComputeFrameBounds() {
  for (MeshFrame& frame : keyframes) {
    // The centre is the mean over the triangle list, so a vertex counts once per triangle that
    // uses it; the radius is the farthest distance from that centre. The sums are kept in double.
    // A keyframe with no triangles keeps centre 0 and radius 0.
    frame.centre[0] = frame.centre[1] = frame.centre[2] = 0;
    frame.radius = 0;
    const int n = frame.triangles.count;
    if (n == 0) continue;
    double sum[3] = {0, 0, 0};
    for (const MeshDrawVertex& v : frame.triangles)
      for (int i = 0; i < 3; ++i) sum[i] += v.position[i];
    for (int i = 0; i < 3; ++i) frame.centre[i] = static_cast<float>(sum[i] / n);
    float largest = 0;
    for (const MeshDrawVertex& v : frame.triangles) {
      const float d[3] = {v.position[0] - frame.centre[0], v.position[1] - frame.centre[1], v.position[2] - frame.centre[2]};
      const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      // A keyframe whose vertices all lie at the centre ends with radius 0.
      if (squared > kLengthThreshold && squared > largest) largest = squared;
    }
    frame.radius = std::sqrt(largest);
  }
}

void MeshObjectX::ReleaseDrawData(bool freeMemory) {
  // Empties the base mesh as well, then the edge and lit lists, and hands the GPU names to the
  // releaser before zeroing them.
  Clear(freeMemory);
  if (freeMemory) {
    edges.Release();
    faceLit.Release();
  } else {
    edges.Clear();
    faceLit.Clear();
  }
  if ((staticBuffer || streamBuffer || rampTexture) && MeshGpuObjectReleaser) MeshGpuObjectReleaser(*this);
  staticBuffer = streamBuffer = rampTexture = 0;
}

void MeshObjectX::CopyFrom(const MeshObjectX& other) {
  if (this == &other) return;
  keyframes.Clear();
  // Each keyframe is copied through Assign, so the copies' centre and radius are not taken from
  // the source.
  keyframes.Reserve(other.keyframes.capacity);
  for (const MeshFrame& frame : other.keyframes) {
    MeshFrame copy;
    copy.Assign(frame);
    keyframes.Add(std::move(copy));
  }
  drawVertices = other.drawVertices;
  texU = other.texU;
  texV = other.texV;
  colours = other.colours;
  normalsFinal = other.normalsFinal;
  hasVertexColours = other.hasVertexColours;
  // GPU objects have one owner: the copy gets none of the source's names
  // (its own are made again when it is drawn), so none is deleted twice.
  if ((staticBuffer || streamBuffer || rampTexture) && MeshGpuObjectReleaser) MeshGpuObjectReleaser(*this);
  staticBuffer = streamBuffer = rampTexture = 0;
  rampRowScale = other.rampRowScale;
  edges = other.edges;
  faceLit = other.faceLit;
  textureA = other.textureA;
  textureB = other.textureB;
}

void MeshObjectX::BuildEdgeAdjacency() {
  // Built once, from keyframe 0 only: one record per triangle edge, where record f*3+e runs from
  // corner e to corner e+1. The pairing below treats neighbour -1 as not yet paired, so new
  // records must start at -1.
  if (edges.count != 0 || keyframes.count == 0) return;
  const MeshFrame& frame = keyframes[0];
  const int triangleCount = frame.triangles.count / 3;
  edges.Reserve(static_cast<int64_t>(triangleCount) * 3);
  edges.Resize(triangleCount * 3);
  if (triangleCount == 0) return;

  // Identity of a place: the first packed vertex decoded to exactly that
  // position (the triangle lists are decoded the same way).
  struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& o) const { return std::memcmp(bits, o.bits, sizeof(bits)) == 0; }
  };
  struct PositionHash {
    size_t operator()(const PositionKey& k) const {
      return (static_cast<size_t>(k.bits[0]) * 0x9E3779B1u) ^ (static_cast<size_t>(k.bits[1]) * 0x85EBCA77u) ^
             (static_cast<size_t>(k.bits[2]) * 0xC2B2AE3Du);
    }
  };
  auto keyOf = [](const float p[3]) {
    PositionKey key;
    std::memcpy(key.bits, p, sizeof(key.bits));
    return key;
  };
  std::unordered_map<PositionKey, int32_t, PositionHash> identityOf;
  identityOf.reserve(static_cast<size_t>(frame.packed.count));
  // emplace keeps the first packed slot for each decoded position, so split vertices at one place
  // share an identity.
  for (int i = 0; i < frame.packed.count; ++i) {
    const MeshPackedVertex& p = frame.packed[i];
    const float position[3] = {(static_cast<float>(p.x) - frame.offset[0]) * frame.scale[0],
                               (static_cast<float>(p.y) - frame.offset[1]) * frame.scale[1],
                               (static_cast<float>(p.z) - frame.offset[2]) * frame.scale[2]};
    identityOf.emplace(keyOf(position), i);
  }
  std::vector<int32_t> identity(static_cast<size_t>(triangleCount) * 3);
  for (size_t i = 0; i < identity.size(); ++i) {
    // A triangle corner whose position matches no packed vertex gets -1, which becomes 0xFFFFFFFF
    // in the edge key.
    auto found = identityOf.find(keyOf(frame.triangles[static_cast<int>(i)].position));
    identity[i] = found == identityOf.end() ? -1 : found->second;
  }

  // Edges grouped by their unordered identity pair; inside a group the
  // records keep their order, so pairing them in that order gives what
  // comparing every later triangle with every earlier one gives.
  std::vector<std::pair<uint64_t, int32_t>> byEdge(identity.size());
  for (int f = 0; f < triangleCount; ++f)
    for (int e = 0; e < 3; ++e) {
      const int32_t a = identity[static_cast<size_t>(f) * 3 + e];
      const int32_t b = identity[static_cast<size_t>(f) * 3 + (e + 1) % 3];
      const uint32_t lo = static_cast<uint32_t>(std::min(a, b));
      const uint32_t hi = static_cast<uint32_t>(std::max(a, b));
      // The key is the unordered pair with the smaller identity in the high half; sorting the
      // pairs then orders each group by record index.
      byEdge[static_cast<size_t>(f) * 3 + e] = {(static_cast<uint64_t>(lo) << 32) | hi, f * 3 + e};
    }
  std::sort(byEdge.begin(), byEdge.end());
  // Example: triangles (0,1,2) and (2,1,3) meet in records 1 and 3 under key (1,2), so record 1
  // gets neighbour 1 and record 3 gets neighbour 0. With three faces A < B < C on one edge, A ends
  // with C, B with A and C with A. Two edges of the same triangle are never paired.
  for (size_t start = 0; start < byEdge.size();) {
    size_t end = start + 1;
    while (end < byEdge.size() && byEdge[end].first == byEdge[start].first) ++end;
    for (size_t i = start; i < end; ++i) {
      MeshEdgeRecord& mine = edges[byEdge[i].second];
      const int32_t face = byEdge[i].second / 3;
      if (mine.neighbour != -1) continue;
      for (size_t j = i + 1; j < end; ++j) {
        const int32_t other = byEdge[j].second / 3;
        if (other <= face) continue;
        mine.neighbour = other;
        edges[byEdge[j].second].neighbour = face;
      }
    }
    start = end;
  }
}

void MeshObjectX::ComputeSilhouette(const MeshDrawVertex* vertices, int vertexCount, const float light[3]) {
  // Null or empty vertices give no faces; vertexCount is cut down to whole triangles.
  const int triangleCount = vertices && vertexCount > 0 ? vertexCount / 3 : 0;
  faceLit.Reserve(triangleCount);
  faceLit.Resize(triangleCount);
  for (int f = 0; f < triangleCount; ++f) {
    const float* p = vertices[f * 3].position;
    const float* q = vertices[f * 3 + 1].position;
    const float* r = vertices[f * 3 + 2].position;
    const float a[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const float b[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
    // A face is lit when (p - q) × (r - q) has a positive dot product with light.
    const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    faceLit[f] = light[0] * n[0] + light[1] * n[1] + light[2] * n[2] > 0 ? 1 : 0;
  }
  // Edge i belongs to face i / 3 of vertices, so vertices must hold triangles in the order the
  // edges were built from; records beyond either list are left as they were.
  const int records = std::min(edges.count, triangleCount * 3);
  for (int i = 0; i < records; ++i) {
    MeshEdgeRecord& edge = edges[i];
    const bool lit = faceLit[i / 3] != 0;
    // An edge is on the silhouette when its face is lit and its neighbour is missing, out of range
    // or unlit.
    const bool neighbourLit = edge.neighbour >= 0 && edge.neighbour < triangleCount && faceLit[edge.neighbour] != 0;
    edge.silhouette = lit && !neighbourLit ? 1 : 0;
  }
}
