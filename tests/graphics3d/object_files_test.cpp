// Object files: the binary form round trip, the text form, multi-object
// descriptions and the refusal of every malformed file.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh_object.h"
#include "mesh_test_support.h"
#include "multi_object_file.h"

using g3d_test::Bytes;
using g3d_test::BuildFromSources;
using g3d_test::LogFolder;
using g3d_test::Marker;
using g3d_test::SourceVertex;

namespace {

using Lines = std::vector<std::string>;

// Text of n copies of a piece.
std::string Repeat(const std::string& piece, int n) {
  // Reserves the final length once, so the loop only appends; for n of 0 the result is the empty
  // string.
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A text object: one polygon whose corners all select vertex `corner`, in
// `keyframes` keyframes of one vertex each.
std::string TextPolygonInKeyframes(int corners, int corner, int keyframes) {
  // Writes no texture pairs, one polygon of colour 255 0 0, each corner as the pair "corner 0"
  // (vertex index, then texture index), then the keyframe count and, for each keyframe, "1 1 2 3":
  // one vertex at (1, 2, 3), three numbers a vertex as version 1.0 reads. For example, (3, 0, 1)
  // gives "DDDA 1.0 0 1 255 0 0 3 0 0 0 0 0 0 1 1 1 2 3 ".
  return "DDDA 1.0 0 1 255 0 0 " + std::to_string(corners) + " " +
         Repeat(std::to_string(corner) + " 0 ", corners) + std::to_string(keyframes) + " " + Repeat("1 1 2 3 ", keyframes);
}

// Two keyframes with every marker kind, colours and texture coordinates.
void BuildSample(MeshObjectX& mesh) {
  // Keyframe k is scaled by s = 1 + k, so keyframe 1 doubles keyframe 0. Each list holds three
  // plain vertices, a strip marker, four strip vertices, a fan marker, four fan vertices and a
  // trailing list marker with nothing after it.
  std::vector<std::vector<MeshDrawVertex>> frames;
  for (int k = 0; k < 2; ++k) {
    const float s = 1.0f + static_cast<float>(k);
    frames.push_back({SourceVertex(0, 0, 0, 0x0000FF, 0, 0), SourceVertex(s, 0, 0, 0x00FF00, 1, 0),
                      SourceVertex(0, s, 0, 0xFF0000, 0, 1), Marker(kMarkerStrip),
                      SourceVertex(0, 0, s, 0xFFFFFF, 0.5f, 0.25f, 1, 0, 0), SourceVertex(s, 0, s, 0xFFFFFF, 0.75f, 0.125f),
                      SourceVertex(0, s, s, 0x123456, 0.1f, 0.2f, 0, 1, 0), SourceVertex(s, s, s, 0x123456, 0.3f, 0.4f),
                      Marker(kMarkerFan), SourceVertex(-s, -s, -s), SourceVertex(-s, 0, 0), SourceVertex(0, -s, 0),
                      SourceVertex(-s, -s, 0), Marker(kMarkerList)});
  }
  // BuildFromSources clears the mesh first and then quantises, so the source lists become the
  // packed keyframes, colour table and texture lists that the file stores.
  BuildFromSources(mesh, frames);
  // Runs after quantisation because it works on the packed keyframes that BuildFromSources has
  // just filled.
  mesh.ComputeNormals(true, true, false);
}

// Compares only what the binary file stores: counts, colour and texture tables, each keyframe's
// offset and scale, and each packed vertex's bytes. The counts are ASSERTs, so a shorter array
// ends the check before any loop indexes past it. Source lists, triangles and tangentIndex are
// left out, and the round-trip test checks tangentIndex on its own.
void ExpectSameStoredMesh(const MeshObject& a, const MeshObject& b) {
  ASSERT_EQ(a.KeyframeCount(), b.KeyframeCount());
  ASSERT_EQ(a.colours.count, b.colours.count);
  for (int i = 0; i < a.colours.count; ++i) EXPECT_EQ(a.colours[i], b.colours[i]);
  ASSERT_EQ(a.texU.count, b.texU.count);
  for (int i = 0; i < a.texU.count; ++i) {
    EXPECT_EQ(a.texU[i], b.texU[i]);
    EXPECT_EQ(a.texV[i], b.texV[i]);
  }
  for (int k = 0; k < a.KeyframeCount(); ++k) {
    const MeshFrame& fa = a.keyframes[k];
    const MeshFrame& fb = b.keyframes[k];
    // Exact float equality is expected, because offset and scale go to the file as raw 32-bit
    // floats and come back bit for bit.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(fa.offset[i], fb.offset[i]);
      EXPECT_EQ(fa.scale[i], fb.scale[i]);
    }
    ASSERT_EQ(fa.packed.count, fb.packed.count);
    for (int i = 0; i < fa.packed.count; ++i) {
      const MeshPackedVertex& p = fa.packed[i];
      const MeshPackedVertex& q = fb.packed[i];
      EXPECT_EQ(p.x, q.x);
      EXPECT_EQ(p.y, q.y);
      EXPECT_EQ(p.z, q.z);
      EXPECT_EQ(p.normalIndex, q.normalIndex);
      EXPECT_EQ(p.colourIndex, q.colourIndex);
    }
  }
}

TEST(BinaryObjectFile, SaveLoadSaveGivesIdenticalBytes) {
  LogFolder folder;
  MeshObjectX mesh;
  BuildSample(mesh);
  for (MeshPackedVertex& p : mesh.keyframes[0].packed) p.tangentIndex = 4;
  const std::string first = folder / "first.ddd", second = folder / "second.ddd";
  ASSERT_TRUE(mesh.SaveDdd(first.c_str()));

  MeshObjectX loaded;
  ASSERT_TRUE(loaded.LoadDdd(first.c_str()));
  // A binary load leaves normalsFinal at 1, whereas the text form in TheRedTriangleBecomesOneFan
  // leaves 0.
  EXPECT_EQ(loaded.normalsFinal, 1);
  ExpectSameStoredMesh(mesh, loaded);
  for (const MeshPackedVertex& p : loaded.keyframes[0].packed) EXPECT_EQ(p.tangentIndex, 0);
  ASSERT_TRUE(loaded.SaveDdd(second.c_str()));
  const std::string bytes = test_support::ReadBytes(first);
  // Saving the loaded mesh must reproduce the first file byte for byte, so load and save keep
  // every stored field unchanged.
  EXPECT_EQ(bytes, test_support::ReadBytes(second));
  EXPECT_TRUE(folder.TakeLogLines().empty());

  // Header: magic 13021975, version 1.02, keyframes, colours, texture pairs.
  const std::string header("\x17\xB3\xC6\x00\x52\xB8\x1E\x85\xEB\x51\xF0\x3F", 12);
  // The first 12 bytes are the 4-byte magic and the 8-byte double version, exactly as
  // Bytes::Header writes them.
  EXPECT_EQ(bytes.substr(0, 12), header);
  Bytes counts;
  // The three counts follow as 32-bit little-endian integers: 2 keyframes, then the colour and
  // texture-pair counts of the built mesh.
  counts.I32(2).I32(mesh.colours.count).I32(mesh.texU.count);
  EXPECT_EQ(bytes.substr(12, 12), counts.String());
  // The size is 24 header bytes (4 + 8 + 4 + 4 + 4), 4 per colour, 8 per texture pair (two
  // floats), and, for each of the 2 keyframes, 28 bytes (a vertex count plus six floats) and 5
  // bytes per vertex (x, y, z, normal index, colour index). Both keyframes share one vertex count.
  // For example, 10 colours, 12 pairs and 14 vertices give 24 + 40 + 96 + 2 * (28 + 70) = 356.
  const size_t expectedSize = 24 + 4 * static_cast<size_t>(mesh.colours.count) + 8 * static_cast<size_t>(mesh.texU.count) +
                              2 * (28 + 5 * static_cast<size_t>(mesh.keyframes[0].packed.count));
  EXPECT_EQ(bytes.size(), expectedSize);

  // The loaded mesh expands to the same triangles as the built one.
  mesh.BuildDrawData();
  // Keyframe 1 is compared because its scale is 2 in the source, so offset and scale must survive
  // the file for the expanded positions to match.
  loaded.BuildDrawData();
  ASSERT_EQ(mesh.keyframes[1].triangles.count, loaded.keyframes[1].triangles.count);
  EXPECT_EQ(std::memcmp(mesh.keyframes[1].triangles.data, loaded.keyframes[1].triangles.data,
                        sizeof(MeshDrawVertex) * static_cast<size_t>(mesh.keyframes[1].triangles.count)),
            0);
}

TEST(BinaryObjectFile, NamesGoThroughTheHostPathRule) {
  LogFolder folder;
  MeshObjectX mesh;
  BuildSample(mesh);
  // Backslashes separate, and case does not matter for a name that exists.
  ASSERT_TRUE(mesh.SaveDdd((folder.Path() + "\\Model.DDD").c_str()));
  MeshObjectX loaded;
  // The lower-case name with forward slashes must reach the file saved as "\Model.DDD".
  EXPECT_TRUE(loaded.LoadDdd((folder.Path() + "/model.ddd").c_str()));
  EXPECT_EQ(loaded.KeyframeCount(), 2);
}

TEST(BinaryObjectFile, EmptyKeyframeListAndMissingFile) {
  LogFolder folder;
  const std::string name = folder / "empty.ddd";
  // A header with all three counts 0 and nothing after it.
  test_support::WriteBytes(name, Bytes().Header(0, 0, 0).String());
  MeshObjectX mesh;
  EXPECT_TRUE(mesh.LoadDdd(name.c_str()));
  EXPECT_EQ(mesh.KeyframeCount(), 0);
  // The load reports false for a name that does not exist.
  EXPECT_FALSE(mesh.LoadDdd((folder / "missing.ddd").c_str()));
  EXPECT_TRUE(folder.TakeLogLines().empty());  // a missing file logs nothing
}

// Every malformed file: refused with its lines, the mesh left empty.
TEST(BinaryObjectFile, MalformedFilesAreRefusedWithTheirMessage) {
  // The two lines a refused file logs; "NAME" is replaced by the case's file path before
  // comparing.
  const Lines readError = {"# read error", "NAME"};
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"40 bytes claiming 2^31 - 1 vertices", Bytes().Header(1, 1, 0).I32(-1).Frame(0x7FFFFFFF).String(), readError},
      {"colour count beyond the file", Bytes().Header(0, 0x40000000, 0).I32(1).String(), readError},
      {"texture count beyond the file", Bytes().Header(0, 0, 0x7FFFFFFF).String(), readError},
      {"keyframe count beyond the file", Bytes().Header(0x7FFFFFFF, 0, 0).String(), readError},
      {"negative count", Bytes().Header(-1, 0, 0).String(), readError},
      {"truncated header", Bytes().I32(13021975).F64(1.02).I32(0).String(), readError},
      {"wrong version", Bytes().Header(0, 0, 0, 1.0200001).String(), {"Wrong .ddd version.", "# read error", "NAME"}},
      {"vertex record of 4 bytes", Bytes().Header(1, 1, 1).I32(0xFF).F32(0).F32(0).Frame(1).U8({1, 2, 3, 4}).String(), readError},
      {"normal index 162", Bytes().Header(1, 1, 1).I32(0xFF).F32(0).F32(0).Frame(1).U8({1, 2, 3, 162, 0}).String(), readError},
      {"normal index 200 of a vertex of no colour (-4, drawn white)",
       Bytes().Header(1, 1, 1).I32(-4).F32(0).F32(0).Frame(1).U8({1, 2, 3, 200, 0}).String(), readError},
      {"colour index outside the table", Bytes().Header(1, 1, 1).I32(0xFF).F32(0).F32(0).Frame(1).U8({1, 2, 3, 0, 1}).String(), readError},
      {"empty colour table", Bytes().Header(1, 0, 1).F32(0).F32(0).Frame(1).U8({1, 2, 3, 0, 0}).String(), readError},
      {"keyframes of different vertex counts",
       Bytes().Header(2, 1, 2).I32(0xFF).F32(0).F32(0).F32(0).F32(0).Frame(1).U8({1, 2, 3, 0, 0}).Frame(2).U8({1, 2, 3, 0, 0, 1, 2, 3, 0, 0}).String(),
       readError},
      {"vertex without texture coordinates",
       Bytes().Header(1, 2, 1).I32(-1).I32(0xFF).F32(0).F32(0).Frame(2).U8({0, 0, 0, 0, 0, 1, 2, 3, 0, 1}).String(), readError},
      {"offset not a number", Bytes().Header(1, 0, 0).I32(0).F32(NAN).F32(0).F32(0).F32(1).F32(1).F32(1).String(), readError},
      {"three bytes", "\x17\xB3\xC6", readError},
      {"text without DDDA", "DDDB 1.0 0 0 0", readError},
      {"text version 1.2", "DDDA 1.2 0 0 0", readError},
      {"text token longer than the reader's buffer", "DDDA 1.0 " + std::string(1024, '7') + " 0 0", readError},
      {"text corner beyond the vertex list", "DDDA 1.0 0 1 1 1 1 3 0 0 1 0 3 0 1 3 0 0 0 1 0 0 0 1 0", readError},
      {"text negative corner", "DDDA 1.0 0 1 1 1 1 3 0 0 -1 0 2 0 1 3 0 0 0 1 0 0 0 1 0", readError},
      {"text corner beyond a later keyframe", "DDDA 1.0 0 1 1 1 1 3 0 0 1 0 2 0 2 3 0 0 0 1 0 0 0 1 0 2 0 0 0 1 0 0", readError},
      {"text corner beyond the shortest keyframe, between longer ones",
       "DDDA 1.0 0 1 1 1 1 3 0 0 1 0 2 0 3 3 0 0 0 1 0 0 0 1 0 2 0 0 0 1 0 0 3 0 0 0 1 0 0 0 1 0", readError},
      // One polygon of 1000 corners in 2094 keyframes: 1001 records a
      // keyframe stay within the size limit, and the keyframes themselves
      // take it beyond.
      {"text keyframes beyond the size limit", TextPolygonInKeyframes(1000, 0, 2094), {"# malloc error", "NAME"}},
      {"text beyond the size limit is refused before its corners are checked", TextPolygonInKeyframes(1000, 5, 2094),
       {"# malloc error", "NAME"}},
      {"text with a NUL inside the first token", std::string("DDDA\0junk 1.0 0 0 0", 19), readError},
      {"text version 0.1e400 (infinite)", "DDDA 0.1e400 0 0 0", readError},
      {"text version of 400 digits and a negative exponent (1e350)", "DDDA 1" + std::string(400, '0') + "e-50 0 0 0",
       readError},
      {"text texture index beyond the list", "DDDA 1.0 1 0.5 0.5 1 1 1 1 3 0 0 1 1 2 0 1 3 0 0 0 1 0 0 0 1 0", readError},
  };
  // Each case gets its own LogFolder, so its log starts empty and its file does not meet another
  // case's.
  for (const Case& c : cases) {
    LogFolder folder;
    const std::string name = folder / "bad.ddd";
    test_support::WriteBytes(name, c.bytes);
    MeshObjectX mesh;
    // The mesh is filled before the load, so the emptiness checks below show that a refused load
    // clears earlier content rather than only failing on a fresh mesh.
    BuildSample(mesh);
    EXPECT_FALSE(mesh.LoadDdd(name.c_str())) << c.what;
    EXPECT_EQ(mesh.KeyframeCount(), 0) << c.what;
    EXPECT_EQ(mesh.colours.count, 0) << c.what;
    EXPECT_EQ(mesh.texU.count, 0) << c.what;
    // Only the last expected line is the file's path; the lines before it are the fixed messages
    // of the case.
    Lines expected = c.lines;
    expected.back() = name;
    EXPECT_EQ(folder.TakeLogLines(), expected) << c.what;
  }
}

TEST(BinaryObjectFile, MarkersNeedNoTextureCoordinatesAndTrailingBytesAreIgnored) {
  LogFolder folder;
  const std::string name = folder / "ok.ddd";
  // Record 0 is a marker past the end of an empty texture list: allowed.
  test_support::WriteBytes(name, Bytes().Header(1, 2, 0).I32(-3).I32(0xFF).Frame(1).U8({9, 9, 9, 0, 0, 0xAA}).String());
  MeshObjectX mesh;
  EXPECT_TRUE(mesh.LoadDdd(name.c_str()));
  // The sixth record byte, 0xAA, lies past the single declared record; it is ignored and the count
  // stays 1.
  EXPECT_EQ(mesh.keyframes[0].packed.count, 1);
  EXPECT_TRUE(folder.TakeLogLines().empty());
}

// A marker only starts a primitive: whatever its other bytes hold (other
// writers leave them unset), the file loads and draws as with zeros there,
// and a real vertex still needs a normal index inside the table (see the
// table of malformed files).
TEST(BinaryObjectFile, AMarkersOtherBytesMeanNothing) {
  LogFolder folder;
  // Four colours (three marker kinds and green) and nine texture pairs (18 floats), then one
  // keyframe of nine 5-byte records: a fan marker, three vertices of colour 3 and normal 5, a list
  // marker, a strip marker, and three vertices of normal 7. That is 45 record bytes.
  auto file = [](int markerNormal, int markerByte) {
    return Bytes()
        .Header(1, 4, 9)
        .I32(-3).I32(-1).I32(-2).I32(0x00FF00)
        .F32(0).F32(0).F32(0).F32(0).F32(0.5f).F32(0).F32(0).F32(0.5f).F32(0).F32(0).F32(0).F32(0)
        .F32(1).F32(1).F32(0.25f).F32(0.75f).F32(0.5f).F32(0.5f)
        .Frame(9)
        .U8({markerByte, markerByte, markerByte, markerNormal, 0})  // fan
        .U8({0, 0, 0, 5, 3, 9, 0, 0, 5, 3, 0, 9, 0, 5, 3})
        .U8({markerByte, 0, markerByte, markerNormal, 1})  // list
        .U8({markerByte, markerByte, 0, markerNormal, 2})  // strip
        .U8({0, 0, 9, 7, 3, 9, 0, 9, 7, 3, 0, 9, 9, 7, 3})
        .String();
  };
  const std::string clean = folder / "clean.ddd";
  // The reference file has zeros in every marker byte; its draw output is what each variant below
  // must reproduce.
  test_support::WriteBytes(clean, file(0, 0));
  MeshObjectX expected;
  ASSERT_TRUE(expected.LoadDdd(clean.c_str()));
  expected.BuildDrawData();
  // Six draw vertices: the fan's three vertices make one triangle, the strip's three make another,
  // and the list in between adds nothing.
  ASSERT_EQ(expected.keyframes[0].triangles.count, 6);

  for (int normal : {161, 162, 200, 255}) {
    const std::string name = folder / "marker.ddd";
    test_support::WriteBytes(name, file(normal, 0xEE));
    MeshObjectX mesh;
    ASSERT_TRUE(mesh.LoadDdd(name.c_str())) << normal;
    // Every index stays inside its table: a marker's normal byte is kept
    // when it is a table entry (so the file writes back as it was), else 0.
    int markers = 0;
    for (const MeshPackedVertex& p : mesh.keyframes[0].packed) {
      // A record is a marker when its colour-table entry is a marker value, whatever its position
      // and normal bytes hold.
      if (IsPrimitiveMarker(mesh.colours[p.colourIndex])) {
        ++markers;
        EXPECT_EQ(p.normalIndex, normal < kVertexNormalCount ? normal : 0) << normal;
      }
    }
    EXPECT_EQ(markers, 3) << normal << ": the fan's, the list's and the strip's";
    // The marker's position bytes (0xEE) are kept, not zeroed, so only its normal byte is ever
    // changed on load.
    EXPECT_EQ(mesh.keyframes[0].packed[0].x, 0xEE) << normal;
    mesh.BuildDrawData();
    ASSERT_EQ(mesh.keyframes[0].triangles.count, 6) << normal;
    // The expanded vertices are compared bytewise with the clean file's, so a marker's unused
    // bytes must not reach the draw data.
    EXPECT_EQ(std::memcmp(mesh.keyframes[0].triangles.data, expected.keyframes[0].triangles.data, 6 * sizeof(MeshDrawVertex)), 0)
        << normal;
  }
  EXPECT_TRUE(folder.TakeLogLines().empty());
}

// Bytes of a mesh's arrays: what they hold, or what they have reserved.
template <class T>
int64_t ArrayBytes(const GrowableArray<T>& array, bool reserved) {
  // Capacity counts what an array has reserved and count what it holds. Both are multiplied in 64
  // bits, so large tables of 20000 keyframes cannot overflow an int.
  return static_cast<int64_t>(reserved ? array.capacity : array.count) * static_cast<int64_t>(sizeof(T));
}

int64_t MeshBytes(const MeshObjectX& mesh, bool reserved) {
  // The object's own size is added to both totals, and each keyframe adds its packed, source and
  // triangle arrays. An array that reserves without holding, for instance in empty keyframes,
  // therefore pushes reserved past the bound.
  int64_t total = sizeof(MeshObjectX) + ArrayBytes(mesh.keyframes, reserved) + ArrayBytes(mesh.drawVertices, reserved) +
                  ArrayBytes(mesh.texU, reserved) + ArrayBytes(mesh.texV, reserved) + ArrayBytes(mesh.colours, reserved) +
                  ArrayBytes(mesh.edges, reserved) + ArrayBytes(mesh.faceLit, reserved);
  for (const MeshFrame& frame : mesh.keyframes)
    total += ArrayBytes(frame.packed, reserved) + ArrayBytes(frame.source, reserved) + ArrayBytes(frame.triangles, reserved);
  return total;
}

// Whatever a file holds, a loaded mesh reserves no more than twice the
// memory of what it holds: no block for an empty keyframe, none larger than
// its keyframe's data.
TEST(ObjectFileMemory, ALoadedMeshReservesWhatItHolds) {
  // No texture pairs, one red polygon of corners 0, 1 and 2, and one keyframe of three vertices at
  // (0,0,0), (1,0,0) and (0,1,0).
  const std::string triangle = "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";
  // Two keyframes of 3000 records with one green colour and 3000 texture pairs. Each record's x
  // and y bytes hold the index i (low and high byte) and z holds k, so the records differ.
  Bytes listOf3000;
  listOf3000.Header(2, 1, 3000).I32(0x00FF00);
  for (int i = 0; i < 3000; ++i) listOf3000.F32(0).F32(0);
  for (int k = 0; k < 2; ++k) {
    listOf3000.Frame(3000);
    for (int i = 0; i < 3000; ++i) listOf3000.U8({i & 0xFF, (i >> 8) & 0xFF, k, 0, 0});
  }
  Bytes oneVertexFrames, emptyFrames;
  // 20000 keyframes of one vertex each; emptyFrames has the same count with no vertices, so any
  // block reserved per keyframe would dominate what is held.
  oneVertexFrames.Header(20000, 1, 1).I32(0xFF).F32(0).F32(0);
  emptyFrames.Header(20000, 0, 0);
  for (int k = 0; k < 20000; ++k) {
    oneVertexFrames.Frame(1).U8({1, 2, 3, 0, 0});
    emptyFrames.Frame(0);
  }
  struct Case {
    const char* what;
    std::string bytes;
    bool description;  // a multi-object description naming "triangle.txt"
    int keyframes;     // of every mesh
    int meshes;
  } cases[] = {
      {"text: 20000 empty keyframes", "DDDA 1.0 0 0 20000 " + Repeat("0 ", 20000), false, 20000, 1},
      {"text: one triangle in 5000 keyframes",
       "DDDA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 5000 " + Repeat("3 0 0 0 1 0 0 0 1 0 ", 5000), false, 5000, 1},
      {"text: a polygon of 600 corners in 2 keyframes", TextPolygonInKeyframes(600, 0, 2), false, 2, 1},
      {"binary: 20000 keyframes of one vertex", oneVertexFrames.String(), false, 20000, 1},
      {"binary: 20000 keyframes without vertices", emptyFrames.String(), false, 20000, 1},
      {"binary: a list of 1000 triangles in 2 keyframes", listOf3000.String(), false, 2, 1},
      {"description: 2000 objects of one triangle", ";DDW\n[objects]\ncount=2000\n" + [] {
         std::string lines;
         for (int i = 1; i <= 2000; ++i) lines += std::to_string(i) + "=triangle.txt\n";
         return lines;
       }(), true, 1, 2000},
  };
  for (const Case& c : cases) {
    LogFolder folder;
    const std::string name = folder / "object.ddd";
    test_support::WriteBytes(name, c.bytes);
    GrowableArray<MeshObjectX> meshes;
    // The description names "triangle.txt" without a folder, so the object is written beside it;
    // names resolve against the description's folder, as the texture paths in
    // TextFileAndDescriptionLoadTheSameMesh show.
    if (c.description) {
      test_support::WriteBytes(folder / "triangle.txt", triangle);
      std::vector<std::string> textures;
      ASSERT_TRUE(LoadMultiObjectMeshes(name.c_str(), meshes, textures)) << c.what;
    } else {
      // As the slot loader does: load, expand, bounds.
      meshes.Resize(1);
      ASSERT_TRUE(meshes[0].LoadDdd(name.c_str())) << c.what;
      meshes[0].BuildDrawData();
      meshes[0].ComputeFrameBounds();
    }
    ASSERT_EQ(meshes.count, c.meshes) << c.what;
    int64_t held = 0, reserved = 0;
    for (const MeshObjectX& mesh : meshes) {
      EXPECT_EQ(mesh.KeyframeCount(), c.keyframes) << c.what;
      held += MeshBytes(mesh, false);
      reserved += MeshBytes(mesh, true);
    }
    // Reserved memory may be at most twice what is held, summed over every mesh of the case.
    EXPECT_LE(reserved, 2 * held) << c.what << ": holds " << held << " bytes";
    EXPECT_TRUE(folder.TakeLogLines().empty()) << c.what;
  }
}

// ---- Text form ----

TEST(TextObjectFile, TheRedTriangleBecomesOneFan) {
  LogFolder folder;
  const std::string name = folder / "red.ddd";
  // Version 1.1 gives six numbers a vertex, a position and a normal: three vertices at (0,0,0),
  // (1,0,0) and (0,1,0), all with normal (0,0,1).
  test_support::WriteBytes(name, "DDDA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1");
  MeshObjectX mesh;
  ASSERT_TRUE(mesh.LoadDdd(name.c_str()));
  EXPECT_EQ(mesh.normalsFinal, 0);
  ASSERT_EQ(mesh.KeyframeCount(), 1);
  const MeshFrame& f = mesh.keyframes[0];
  // Four packed records: a fan marker first, then the three corners.
  ASSERT_EQ(f.packed.count, 4);
  ASSERT_EQ(mesh.colours.count, 2);
  EXPECT_EQ(mesh.colours[f.packed[0].colourIndex], kMarkerFan);
  // The colour 255 0 0 is stored with red in the low byte, as 0x0000FF.
  EXPECT_EQ(mesh.colours[f.packed[1].colourIndex], 0x0000FF);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(f.packed[i].normalIndex, NearestNormalIndex(0, 0, 1));
  mesh.BuildDrawData();
  // One triangle expands to three draw vertices.
  ASSERT_EQ(f.triangles.count, 3);
  // Quantised: 1 / (1 / 255) truncates to byte 254 or 255.
  EXPECT_NEAR(f.triangles[1].position[0], 1.0f, 1.0f / 255);
  EXPECT_NEAR(f.triangles[2].position[1], 1.0f, 1.0f / 255);
  EXPECT_EQ(f.triangles[0].position[0], 0.0f);
}

TEST(TextObjectFile, TokensNumbersCommentsAndCounts) {
  DddTextObject text;
  // A comment of 2000 digits, longer than the 1024-character token the malformed-file table
  // refuses; the 7s on its line must not be read as counts.
  const std::string longComment = "# " + std::string(2000, '5') + " 7 7 7\n";
  // "DDDA#..." checks that a comment may follow a word directly. "2#two pairs" gives 2 texture
  // pairs, and "letters" reads as 0.
  const std::string source = "# leading comment\nDDDA#right after the word\n1.0 " + longComment +
                             "2#two pairs\n 1e2 letters -0.5 +.25\n"
                             "1 256 -1 7 -3\n"  // colour 256 -> 0, -1 -> 255, corners -3 -> none
                             "1 2 1 2 3 4 5 6\r\n";
  // The last line is one keyframe of two vertices, (1,2,3) and (4,5,6), ended by CR LF.
  ASSERT_TRUE(MeshObject::ParseDddText(text, source.data(), source.size()));
  ASSERT_EQ(text.texCoords.count, 4);
  EXPECT_EQ(text.texCoords[0], 100.0f);
  EXPECT_EQ(text.texCoords[1], 0.0f);
  EXPECT_EQ(text.texCoords[2], -0.5f);
  EXPECT_EQ(text.texCoords[3], 0.25f);
  ASSERT_EQ(text.polygons.count, 1);
  EXPECT_EQ(text.polygons[0].r & 0xFF, 0);
  EXPECT_EQ(text.polygons[0].g & 0xFF, 255);
  EXPECT_EQ(text.polygons[0].vertexIndices.count, 0);
  ASSERT_EQ(text.frames.count, 1);
  ASSERT_EQ(text.frames[0].count, 2);  // version 1.0: three numbers a vertex
  EXPECT_EQ(text.frames[0][1].x, 4.0f);
  EXPECT_EQ(text.frames[0][1].nx, 0.0f);
}

// Numbers read as the C library reads their decimal form: rounded once to
// single precision, infinite beyond its range, 0 below it, signs kept.
TEST(TextObjectFile, NumbersReadAsTheCLibraryReadsThem) {
  // Tokens over the whole range, past the float limits, with trailing junk, and with no digits at
  // all; each one's expected value is whatever strtof returns for it.
  const std::string tokens[] = {
      "0.1e400", "-0.1e400", "1e-400", "-1e-400", "1" + std::string(400, '0') + "e-50",
      "0." + std::string(400, '0') + "1", "0." + std::string(399, '0') + "1e400", "1" + std::string(400, '0'),
      "3.4028235e38", "3.40282357e38", "-3.40282357e38", "1e39", "1e-45", "7e-46", "7.1e-46", "1.17549435e-38",
      "123456789012345678901234567890", "0.1", "16777217", "1e999999999999999999999", "1e-999999999999999999999",
      "12abc", "-.5e-3x", "+.25", "5.", ".", "-", "e5", "1e", "1e+", "1.5E+3", "0000.0001", "-0", "2.5e+02junk"};
  // Every token becomes the u of a texture pair with v 0, so only the even slots hold the values
  // under test.
  std::string text = "DDDA 1.0 " + std::to_string(std::size(tokens)) + " ";
  for (const std::string& t : tokens) text += t + " 0 ";
  DddTextObject object;
  ASSERT_TRUE(MeshObject::ParseDddText(object, text.data(), text.size()));
  ASSERT_EQ(object.texCoords.count, static_cast<int>(std::size(tokens)) * 2);
  for (size_t i = 0; i < std::size(tokens); ++i) {
    const float expected = std::strtof(tokens[i].c_str(), nullptr);
    // Bit patterns are compared, so a sign, -0 or infinity that differs fails even where float
    // equality would pass.
    EXPECT_EQ(std::bit_cast<uint32_t>(object.texCoords[static_cast<int>(i) * 2]), std::bit_cast<uint32_t>(expected))
        << tokens[i].substr(0, 40) << " gives " << object.texCoords[static_cast<int>(i) * 2] << ", not " << expected;
  }
  // "0.1e400" gives +infinity, and "1e-400" in slot 2 * 2 gives 0.
  EXPECT_EQ(object.texCoords[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(object.texCoords[2 * 2], 0.0f);
}

TEST(TextObjectFile, CountsRunningPastTheEndStopThere) {
  DddTextObject text;
  // The claimed count is 2147483647, but only one pair follows, so reading stops at the end of the
  // text.
  const std::string source = "DDDA 1.1 2147483647 0.5 0.25";
  ASSERT_TRUE(MeshObject::ParseDddText(text, source.data(), source.size()));
  EXPECT_EQ(text.texCoords.count, 2);
  EXPECT_EQ(text.polygons.count, 0);
  EXPECT_EQ(text.frames.count, 0);
  // The capacity stays small, showing the array grows with what is read rather than reserving for
  // the claimed count.
  EXPECT_LT(text.texCoords.capacity, 100);  // nothing reserved for the claimed count

  // No pairs, no polygons and 3 keyframes; the first has one vertex, but only its position 1 2 3
  // is present.
  const std::string stops = "DDDA 1.1 0 0 3 1 1 2 3";  // three keyframes, the first cut short
  ASSERT_TRUE(MeshObject::ParseDddText(text, stops.data(), stops.size()));
  // A single keyframe is kept: reading stops inside the first one and the other two are never
  // created.
  ASSERT_EQ(text.frames.count, 1);
  ASSERT_EQ(text.frames[0].count, 1);
  EXPECT_EQ(text.frames[0][0].y, 2.0f);
  EXPECT_EQ(text.frames[0][0].nx, 0.0f);  // missing numbers at the end read as 0
}

// ---- Multi-object descriptions ----

const char* kModelText =
    "DDDA 1.1\n"
    "3 0 0 1 0 0 1\n"
    "2 255 255 255 3 0 0 1 1 2 2  0 0 255 4 0 0 2 2 3 1 1 0\n"
    "1 4 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1 1 1 0 0 0 1\n";

TEST(MultiObjectFile, TextFileAndDescriptionLoadTheSameMesh) {
  LogFolder folder;
  // The model sits in a subfolder, so the expected texture paths below show that names resolve
  // against the description's own folder.
  std::filesystem::create_directory(folder / "models");
  test_support::WriteBytes(folder / "models/part.txt", kModelText);
  // CR LF endings and the upper-case "[Objects]" and "COUNT" must read like their lower-case
  // forms. Object 1 chooses textures 2 and -1; object 2 chooses none; object 3 has only "3tb=1"
  // and no file name.
  test_support::WriteBytes(folder / "models/set.ddw",
                           ";DDW\r\n[textures]\r\ncount=2\r\n1=wood.png\r\n2=metal.png\r\n"
                           "[Objects]\r\nCOUNT=3\r\n1=part.txt\r\n1ta=2\r\n1tb=-1\r\n2=part.txt\r\n3tb=1\r\n");
  MeshObjectX direct;
  ASSERT_TRUE(direct.LoadDdd((folder / "models/part.txt").c_str()));
  direct.BuildDrawData();
  direct.ComputeFrameBounds();

  const std::string description = folder / "models/set.ddw";
  EXPECT_TRUE(IsMultiObjectFile(description.c_str()));
  // The plain text model is not taken for a description.
  EXPECT_FALSE(IsMultiObjectFile((folder / "models/part.txt").c_str()));
  GrowableArray<MeshObjectX> meshes;
  std::vector<std::string> textures;
  ASSERT_TRUE(LoadMultiObjectMeshes(description.c_str(), meshes, textures));
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[0], folder / "models/wood.png");
  EXPECT_EQ(textures[1], folder / "models/metal.png");
  ASSERT_EQ(meshes.count, 3);
  ExpectSameStoredMesh(direct, meshes[0]);
  // Triangle count and radius match too, so the description loader also expands each mesh and
  // computes its bounds.
  ASSERT_EQ(meshes[0].keyframes[0].triangles.count, direct.keyframes[0].triangles.count);
  EXPECT_EQ(meshes[0].keyframes[0].radius, direct.keyframes[0].radius);
  // The choice "1ta=2" becomes index 1: the numbers count from 1, while the indices count from 0.
  EXPECT_EQ(meshes[0].textureA, 1);
  EXPECT_EQ(meshes[0].textureB, -1);
  EXPECT_EQ(meshes[1].textureA, 0);  // missing keys select the first texture
  EXPECT_EQ(meshes[1].textureB, 0);
  EXPECT_EQ(meshes[2].textureB, 0);
  // The third object has no name: it stays empty and still counts.
  EXPECT_EQ(meshes[2].KeyframeCount(), 0);
}

// A texture number beyond the file's list gives that mesh no texture; every
// mesh still loads, and so does the rest of the file.
TEST(MultiObjectFile, TextureChoicesBeyondTheListSelectNone) {
  // A choice n from 1 to the list size becomes n - 1, and 0 or one beyond the list becomes -1. A
  // negative choice stays as written, and a missing key gives 0 even when the list is empty. For
  // example, "both beyond a list of two" maps 1ta=3 and 1tb=99 to -1 and 2tb=2 to 1.
  LogFolder folder;
  test_support::WriteBytes(folder / "part.txt", kModelText);
  struct Case {
    const char* what;
    const char* choices;  // keys of objects 1 and 2
    int textures;
    int a1, b1, a2, b2;
  } cases[] = {
      {"second choice beyond a list of one", "1tb=2\n2ta=1\n", 1, 0, -1, 0, 0},
      {"both beyond a list of two", "1ta=3\n1tb=99\n2tb=2\n", 2, -1, -1, 0, 1},
      {"a choice without textures", "1ta=0\n2tb=1\n", 0, -1, 0, 0, -1},
      {"negative choices stay", "1ta=-5\n2tb=-1\n", 1, -5, 0, 0, -1},
  };
  for (const Case& c : cases) {
    // Two names are always written, but the count line alone sets how many textures the list
    // holds.
    std::string text = ";DDW\n[textures]\ncount=" + std::to_string(c.textures) + "\n1=a.png\n2=b.png\n";
    text += "[objects]\ncount=2\n1=part.txt\n2=part.txt\n";
    text += c.choices;
    const std::string name = folder / "set.ddw";
    test_support::WriteBytes(name, text);
    GrowableArray<MeshObjectX> meshes;
    std::vector<std::string> textures;
    EXPECT_TRUE(LoadMultiObjectMeshes(name.c_str(), meshes, textures)) << c.what;
    EXPECT_EQ(textures.size(), static_cast<size_t>(c.textures)) << c.what;
    ASSERT_EQ(meshes.count, 2) << c.what;
    EXPECT_EQ(meshes[0].textureA, c.a1) << c.what;
    EXPECT_EQ(meshes[0].textureB, c.b1) << c.what;
    EXPECT_EQ(meshes[1].textureA, c.a2) << c.what;
    EXPECT_EQ(meshes[1].textureB, c.b2) << c.what;
    for (const MeshObjectX& mesh : meshes) {
      EXPECT_EQ(mesh.KeyframeCount(), 1) << c.what;
      // Each mesh still expands to triangles, whatever its texture choice.
      EXPECT_GT(mesh.keyframes[0].triangles.count, 0) << c.what;
    }
    EXPECT_TRUE(folder.TakeLogLines().empty()) << c.what;
  }
}

TEST(MultiObjectFile, MissingFilesGiveNothingAndImpossibleCountsAreRefused) {
  LogFolder folder;
  GrowableArray<MeshObjectX> meshes;
  std::vector<std::string> textures;
  // A missing description is not an error: it reports true and gives no meshes or textures.
  EXPECT_TRUE(LoadMultiObjectMeshes((folder / "none.ddw").c_str(), meshes, textures));
  EXPECT_EQ(meshes.count, 0);
  EXPECT_TRUE(textures.empty());

  struct Case {
    const char* what;
    const char* text;
  } cases[] = {
      {"more objects than the file could name", ";DDW\n[objects]\ncount=2000000000\n"},
      {"more textures than the file could name", ";DDW\n[textures]\ncount=2000000000\n[objects]\ncount=1\n1=a.ddd\n"},
  };
  // The same meshes and textures are passed to every case, so each refusal must also leave them
  // empty.
  for (const Case& c : cases) {
    const std::string name = folder / "bad.ddw";
    test_support::WriteBytes(name, c.text);
    EXPECT_FALSE(LoadMultiObjectMeshes(name.c_str(), meshes, textures)) << c.what;
    EXPECT_EQ(meshes.count, 0) << c.what;
    EXPECT_TRUE(textures.empty()) << c.what;
    // Counts far beyond what the file's lines could name are refused with the generic read-error
    // lines.
    EXPECT_EQ(folder.TakeLogLines(), (Lines{"# read error", name})) << c.what;
  }
}

}  // namespace
