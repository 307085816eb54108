/*
 * Tests the mesh object from build to release. Source vertices are quantised per keyframe into
 * bytes with a per-axis scale and offset and a shared colour table, where marker entries switch
 * between triangle lists, strips and fans. BuildDrawData expands the packed vertices of every
 * keyframe into triangle lists, and normals and tangents are stored as indices into
 * VertexNormalTable. Bounds, edge adjacency and silhouettes are computed from the expanded
 * triangles, and the mesh's GPU names follow moves, copies and releases. The sources here start
 * with a marker, which takes packed index 0, so vertex checks start at 1; calls run build, then
 * BuildDrawData, then bounds, adjacency or silhouettes.
 */
#include "mesh_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mesh_test_support.h"

using g3d_test::BuildFromSources;
using g3d_test::Marker;
using g3d_test::SourceVertex;

namespace {

TEST(VertexNormalTable, MatchesTheReferenceDataFile) {
  // Each non-blank line not starting with '#' holds one entry's three components; they must equal
  // the table exactly after strtof, and the file must hold exactly kVertexNormalCount entries.
  const std::string path = std::string(MORVANE_TEST_DATA_DIR) + "/vertex-normals.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << "cannot read " << path;
  std::string line;
  int index = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string x, y, z;
    fields >> x >> y >> z;
    // Stops before indexing past the table when the file holds more entries than
    // kVertexNormalCount.
    ASSERT_LT(index, kVertexNormalCount);
    EXPECT_EQ(VertexNormalTable[index][0], std::strtof(x.c_str(), nullptr)) << "entry " << index;
    EXPECT_EQ(VertexNormalTable[index][1], std::strtof(y.c_str(), nullptr)) << "entry " << index;
    EXPECT_EQ(VertexNormalTable[index][2], std::strtof(z.c_str(), nullptr)) << "entry " << index;
    ++index;
  }
  EXPECT_EQ(index, kVertexNormalCount);
  EXPECT_FLOAT_EQ(VertexNormalTable[0][0], -0.525731f);
  EXPECT_FLOAT_EQ(VertexNormalTable[0][2], 0.850651f);
  EXPECT_FLOAT_EQ(VertexNormalTable[161][0], -0.688191f);
  EXPECT_FLOAT_EQ(VertexNormalTable[161][1], -0.587785f);
  EXPECT_FLOAT_EQ(VertexNormalTable[161][2], -0.425325f);
}

TEST(VertexNormalTable, NearestEntryOfATableNormalIsItselfAndZeroGivesEntryZero) {
  for (int i = 0; i < kVertexNormalCount; ++i) {
    const float* n = VertexNormalTable[i];
    const int found = NearestNormalIndex(n[0], n[1], n[2]);
    // Entries may repeat a direction only if the table did; each maps to an
    // entry of the same direction.
    EXPECT_FLOAT_EQ(VertexNormalTable[found][0], n[0]);
    EXPECT_FLOAT_EQ(VertexNormalTable[found][1], n[1]);
    EXPECT_FLOAT_EQ(VertexNormalTable[found][2], n[2]);
  }
  // The zero vector has no nearest direction and is expected to map to entry 0.
  EXPECT_EQ(NearestNormalIndex(0, 0, 0), 0);
}

// ---- Quantisation ----

TEST(MeshQuantisation, ScaleOffsetAndTruncatedBytes) {
  MeshObjectX mesh;
  // x spans 0..255 (scale 1); y is the same everywhere (scale 1, bytes 0);
  // z spans -10..500.
  BuildFromSources(mesh, {{Marker(kMarkerList), SourceVertex(0, 7, -10), SourceVertex(255, 7, 500),
                           SourceVertex(3.99f, 7, 0)}});
  const MeshFrame& f = mesh.keyframes[0];
  // Each axis maps as position = (byte - offset) · scale: z spans 510, so scale is 510/255 = 2 and
  // offset 5, sending -10 to byte 0 and 500 to byte 255.
  EXPECT_FLOAT_EQ(f.scale[0], 1.0f);
  EXPECT_FLOAT_EQ(f.offset[0], 0.0f);
  EXPECT_FLOAT_EQ(f.scale[1], 1.0f);
  // A constant y gets scale 1 and offset -7, so every y byte is 0 and (0 + 7) · 1 recovers 7.
  EXPECT_FLOAT_EQ(f.offset[1], -7.0f);
  EXPECT_FLOAT_EQ(f.scale[2], 510.0f / 255.0f);
  EXPECT_FLOAT_EQ(f.offset[2], 10.0f / (510.0f / 255.0f));
  // The marker takes packed index 0, so the three vertices are 1 to 3.
  ASSERT_EQ(f.packed.count, 4);
  EXPECT_EQ(f.packed[2].x, 255);
  // 3.99 with offset 0 and scale 1 becomes byte 3.
  EXPECT_EQ(f.packed[3].x, 3);  // truncated, not rounded
  for (int i = 1; i < 4; ++i) EXPECT_EQ(f.packed[i].y, 0);
  EXPECT_EQ(f.packed[1].z, 0);
  // Building consumes the source vertices and leaves normals not final.
  EXPECT_EQ(f.source.count, 0);
  EXPECT_EQ(mesh.normalsFinal, 0);
}

TEST(MeshQuantisation, ColourTableTextureCoordinatesAndVertexColours) {
  MeshObjectX mesh;
  BuildFromSources(mesh, {{Marker(kMarkerStrip), SourceVertex(0, 0, 0, 0xFFFFFF, 0.25f, 0.5f),
                           SourceVertex(1, 0, 0, 0xFFFFFF, 0.75f, 1.5f), SourceVertex(0, 1, 0, 0xFF, 1, 2)}});
  // The marker's own value takes the first colour slot; each distinct colour is stored once, so
  // both white vertices share index 1.
  ASSERT_EQ(mesh.colours.count, 3);
  EXPECT_EQ(mesh.colours[0], kMarkerStrip);
  EXPECT_EQ(mesh.colours[1], 0xFFFFFF);
  EXPECT_EQ(mesh.colours[2], 0xFF);
  const MeshFrame& f = mesh.keyframes[0];
  EXPECT_EQ(f.packed[0].colourIndex, 0);
  EXPECT_EQ(f.packed[1].colourIndex, 1);
  EXPECT_EQ(f.packed[2].colourIndex, 1);
  EXPECT_EQ(f.packed[3].colourIndex, 2);
  // One texture pair per vertex, markers included, v as given.
  ASSERT_EQ(mesh.texU.count, 4);
  EXPECT_EQ(mesh.texU[1], 0.25f);
  EXPECT_EQ(mesh.texV[2], 1.5f);
  mesh.BuildDrawData();
  // One non-white vertex (0xFF) is enough to set hasVertexColours.
  EXPECT_EQ(mesh.hasVertexColours, 1);
  // Three strip vertices make one triangle, three draw vertices.
  ASSERT_EQ(f.triangles.count, 3);
  EXPECT_EQ(f.triangles[0].v, -0.5f);  // negated for drawing
  // 0xFF ends up as 1 in rgb[0] and 0 in rgb[1].
  EXPECT_EQ(f.triangles[2].rgb[0], 1.0f);
  EXPECT_EQ(f.triangles[2].rgb[1], 0.0f);

  MeshObjectX white;
  BuildFromSources(white, {{Marker(kMarkerFan), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0), SourceVertex(0, 1, 0)}});
  white.BuildDrawData();
  // The fan built without colour arguments is expected to report no vertex colours.
  EXPECT_EQ(white.hasVertexColours, 0);
}

TEST(MeshQuantisation, MoreThan256ColoursKeepEveryMarkerAndEveryIndexInsideTheTable) {
  MeshObjectX mesh;
  std::vector<MeshDrawVertex> source;
  // A marker precedes every third vertex, list for even i and fan for odd i: 100 groups of three,
  // 50 of each kind, each vertex with its own colour, more than 256 entries can hold.
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) source.push_back(Marker(i % 2 ? kMarkerFan : kMarkerList));
    source.push_back(SourceVertex(static_cast<float>(i), 0, 0, i * 0x010101 % 0x1000000));
  }
  source.push_back(Marker(kMarkerStrip));  // first strip marker after the table filled
  for (int i = 0; i < 4; ++i) source.push_back(SourceVertex(static_cast<float>(i), 1, 0, 0x123456 + i));
  BuildFromSources(mesh, {source});
  EXPECT_LE(mesh.colours.count, 256);
  int markers[3] = {0, 0, 0};
  for (const MeshPackedVertex& p : mesh.keyframes[0].packed) {
    // Even with the table capped, every packed colour index must point inside it.
    ASSERT_LT(p.colourIndex, mesh.colours.count);
    const int32_t c = mesh.colours[p.colourIndex];
    // Markers are recognised by value and counted at -c - 1, so slots 0, 1 and 2 count list, strip
    // and fan markers, matching 50, 1 and 50.
    if (IsPrimitiveMarker(c)) ++markers[-c - 1];
  }
  EXPECT_EQ(markers[0], 50);
  EXPECT_EQ(markers[1], 1);
  EXPECT_EQ(markers[2], 50);
  mesh.BuildDrawData();
  // 50 lists and 50 fans of three vertices each, then a strip of four.
  EXPECT_EQ(mesh.keyframes[0].TriangleCount(), 100 + 2);
}

// ---- Expansion ----

// A mesh from a pattern: "L", "S", "F" are markers, letters a..z vertices
// whose x byte is 1 + the letter's place in the alphabet.
MeshObjectX PatternMesh(const std::string& pattern) {
  MeshObjectX mesh;
  // Colour slots 0 to 2 hold the list, strip and fan markers and slot 3 green, so a marker letter
  // takes index 0, 1 or 2 and each vertex index 3.
  mesh.colours.Add(kMarkerList);
  mesh.colours.Add(kMarkerStrip);
  mesh.colours.Add(kMarkerFan);
  mesh.colours.Add(0x00FF00);
  mesh.keyframes.Resize(1);
  MeshFrame& f = mesh.keyframes[0];
  for (char c : pattern) {
    if (c == ' ') continue;
    MeshPackedVertex p;
    if (c == 'L' || c == 'S' || c == 'F') {
      p.colourIndex = static_cast<uint8_t>(c == 'L' ? 0 : c == 'S' ? 1 : 2);
    } else {
      // Only x is set; 'a' gives byte 1, so byte 0 never stands for a letter.
      p.x = static_cast<uint8_t>(c - 'a' + 1);
      p.colourIndex = 3;
    }
    f.packed.Add(p);
    // One texture pair per packed entry, markers included: u is the entry's number counting from 1
    // and v twice that, so entry 1 gets (2, 4).
    mesh.texU.Add(static_cast<float>(f.packed.count));
    mesh.texV.Add(static_cast<float>(f.packed.count) * 2);
  }
  return mesh;
}

// Reads each draw vertex's x back as a letter, relying on the frame's default scale and offset
// leaving x equal to its byte, with a space between triangles.
std::string TrianglesOf(const MeshFrame& f) {
  std::string out;
  for (int i = 0; i < f.triangles.count; ++i) {
    if (i % 3 == 0 && i) out += ' ';
    out += static_cast<char>('a' + static_cast<int>(f.triangles[i].position[0]) - 1);
  }
  return out;
}

TEST(MeshExpansion, ListsStripsAndFansWithMarkersAnywhere) {
  struct Case {
    const char* pattern;
    const char* triangles;
  } cases[] = {
      {"abc", "abc"},                        // before any marker: a list
      {"L abcd", "abc"},                     // a trailing vertex forms nothing
      {"L abcdefgh", "abc def"},
      {"S abcde", "abc cbd cde"},            // alternating winding
      {"F abcde", "abc acd ade"},            // all share the first vertex
      {"S abcd F efgh", "abc cbd efg egh"},
      {"F abc S", "abc"},                    // marker at the end
      {"S F L abc", "abc"},                  // consecutive markers: the last wins
      {"ab S cde", "cde"},                   // a marker drops an open triangle
      {"S abcd S efg", "abc cbd efg"},       // a strip marker restarts parity
      {"L", ""},
      {"", ""},
  };
  // In a strip, triangle k uses vertices k, k+1, k+2 with the first two swapped on odd k: "S
  // abcde" gives abc, cbd, cde.
  for (const Case& c : cases) {
    MeshObjectX mesh = PatternMesh(c.pattern);
    mesh.BuildDrawData();
    EXPECT_EQ(TrianglesOf(mesh.keyframes[0]), c.triangles) << c.pattern;
  }
}

TEST(MeshExpansion, VertexFieldsAndEveryKeyframe) {
  MeshObjectX mesh = PatternMesh("S abc");
  mesh.keyframes[0].offset[1] = 2;
  mesh.keyframes[0].scale[1] = 0.5f;
  mesh.keyframes[0].packed[1].y = 10;
  mesh.keyframes[0].packed[1].normalIndex = 5;
  mesh.keyframes[0].packed[1].tangentIndex = 7;
  mesh.keyframes[0].packed[1].bitangentIndex = 9;
  MeshFrame second;
  // The second keyframe copies keyframe 0's packed vertices and then differs only in the x byte of
  // vertex b.
  second.Assign(mesh.keyframes[0]);
  second.packed[2].x = 20;
  mesh.keyframes.Add(std::move(second));
  mesh.BuildDrawData();
  const MeshDrawVertex& v = mesh.keyframes[0].triangles[0];
  // (byte - offset) · scale: (10 - 2) · 0.5 = 4.
  EXPECT_FLOAT_EQ(v.position[1], (10 - 2) * 0.5f);
  // Normal, tangent and bitangent indices each select a row of VertexNormalTable.
  EXPECT_EQ(v.normal[0], VertexNormalTable[5][0]);
  EXPECT_EQ(v.tangent[2], VertexNormalTable[7][2]);
  EXPECT_EQ(v.bitangent[1], VertexNormalTable[9][1]);
  EXPECT_EQ(v.u, 2.0f);    // texture pair of packed vertex 1 (the marker is 0)
  EXPECT_EQ(v.v, -4.0f);
  EXPECT_EQ(v.colour, 0x00FF00);
  EXPECT_EQ(v.colourIndex, 3);
  EXPECT_EQ(v.rgb[1], 1.0f);
  // Every keyframe is expanded: the second keyframe's second draw vertex is b, now at x = 20.
  EXPECT_EQ(mesh.keyframes[1].triangles[1].position[0], 20.0f);
  ASSERT_EQ(mesh.drawVertices.count, 3);
  // drawVertices is expected to hold keyframe 0's triangles byte for byte.
  EXPECT_EQ(std::memcmp(mesh.drawVertices.data, mesh.keyframes[0].triangles.data, 3 * sizeof(MeshDrawVertex)), 0);
}

TEST(MeshExpansion, MeshWithoutKeyframesPassesThroughUnchanged) {
  MeshObjectX mesh;
  // With no keyframes each step is expected to do nothing, and Keyframe returns null for any
  // index, negative included.
  mesh.BuildDrawData();
  mesh.ComputeNormals(true, true, true);
  mesh.ComputeFrameBounds();
  EXPECT_EQ(mesh.KeyframeCount(), 0);
  EXPECT_EQ(mesh.drawVertices.count, 0);
  EXPECT_EQ(mesh.normalsFinal, 0);
  EXPECT_EQ(mesh.Keyframe(0), nullptr);
  EXPECT_EQ(mesh.Keyframe(-1), nullptr);
}

// ---- Normals and tangents ----

TEST(MeshNormals, FaceNormalsFollowTheExpandedWindingOfStripsAndFans) {
  // A flat strip and a flat fan in the z = 0 plane: every face must point
  // the same way, so every vertex gets the same normal.
  for (int32_t marker : {kMarkerList, kMarkerStrip, kMarkerFan}) {
    MeshObjectX mesh;
    std::vector<MeshDrawVertex> src = {Marker(marker)};
    if (marker == kMarkerFan)
      src.insert(src.end(), {SourceVertex(0, 0, 0), SourceVertex(2, 0, 0), SourceVertex(2, 2, 0), SourceVertex(0, 2, 0)});
    else
      src.insert(src.end(), {SourceVertex(0, 0, 0), SourceVertex(2, 0, 0), SourceVertex(0, 2, 0), SourceVertex(2, 2, 0),
                             SourceVertex(0, 4, 0)});
    // The list case keeps the marker and the first three vertices, one triangle.
    if (marker == kMarkerList) src.resize(4);
    BuildFromSources(mesh, {src});
    mesh.ComputeNormals(true, false, false);
    // Computing normals marks them final.
    EXPECT_EQ(mesh.normalsFinal, 1);
    // (p2 - p1) x (p1 - p0) of a counter-clockwise face points to -z.
    const int expected = NearestNormalIndex(0, 0, -1);
    const MeshFrame& f = mesh.keyframes[0];
    // Index 0 is the marker and is skipped.
    for (int i = 1; i < f.packed.count; ++i) EXPECT_EQ(f.packed[i].normalIndex, expected) << marker << " vertex " << i;
    // BuildDrawData ran.
    EXPECT_GT(f.triangles.count, 0);
  }
}

TEST(MeshNormals, WeldingAveragesVerticesAtOnePlace) {
  // Two triangles meeting at a right angle along the y axis.
  const std::vector<MeshDrawVertex> src = {Marker(kMarkerList), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0),
                                           SourceVertex(0, 1, 0), SourceVertex(0, 0, 0), SourceVertex(0, 1, 0),
                                           SourceVertex(0, 0, 1)};
  MeshObjectX plain, welded;
  BuildFromSources(plain, {src});
  BuildFromSources(welded, {src});
  plain.ComputeNormals(true, false, false);
  welded.ComputeNormals(true, true, false);
  // Unwelded, each copy of a corner takes its own face's normal: packed 1 is (0,0,0) in the z = 0
  // face, packed 4 the same place in the x = 0 face.
  EXPECT_EQ(plain.keyframes[0].packed[1].normalIndex, NearestNormalIndex(0, 0, -1));
  EXPECT_EQ(plain.keyframes[0].packed[4].normalIndex, NearestNormalIndex(-1, 0, 0));
  const float s = std::sqrt(0.5f);
  // Welded, both copies take the average of -z and -x, (-1, 0, -1)/√2.
  EXPECT_EQ(welded.keyframes[0].packed[1].normalIndex, NearestNormalIndex(-s, 0, -s));
  EXPECT_EQ(welded.keyframes[0].packed[4].normalIndex, welded.keyframes[0].packed[1].normalIndex);
  // Not at a shared place: its own face.
  EXPECT_EQ(welded.keyframes[0].packed[2].normalIndex, NearestNormalIndex(0, 0, -1));
}

TEST(MeshNormals, EveryKeyframeStartsFromZero) {
  MeshObjectX mesh;
  // Keyframe 1 is keyframe 0 mirrored in z order: its face points to +z.
  BuildFromSources(mesh, {{Marker(kMarkerList), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0), SourceVertex(0, 1, 0)},
                          {Marker(kMarkerList), SourceVertex(0, 0, 0), SourceVertex(0, 1, 0), SourceVertex(1, 0, 0)}});
  // These faces point opposite ways, so normals summed across keyframes would cancel; each
  // keyframe must use only its own faces.
  mesh.ComputeNormals(true, false, false);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(mesh.keyframes[0].packed[i].normalIndex, NearestNormalIndex(0, 0, -1));
    EXPECT_EQ(mesh.keyframes[1].packed[i].normalIndex, NearestNormalIndex(0, 0, 1));
  }
}

TEST(MeshNormals, FinalNormalsStayButTangentsAreComputed) {
  MeshObjectX mesh;
  // Expanded v is the negated stored v: stored (0, 0), (1, 0), (0, -1)
  // give u along x and expanded v along y.
  BuildFromSources(mesh, {{Marker(kMarkerList), SourceVertex(0, 0, 0, 0xFFFFFF, 0, 0),
                           SourceVertex(1, 0, 0, 0xFFFFFF, 1, 0), SourceVertex(0, 1, 0, 0xFFFFFF, 0, -1)}});
  // With normalsFinal set, the 42 written on every packed vertex must survive while tangents are
  // still computed.
  mesh.normalsFinal = 1;
  for (MeshPackedVertex& p : mesh.keyframes[0].packed) p.normalIndex = 42;
  mesh.ComputeNormals(true, false, true);
  const MeshFrame& f = mesh.keyframes[0];
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(f.packed[i].normalIndex, 42);
    // The tangent follows u (along x) and the bitangent the expanded v (along y).
    EXPECT_EQ(f.packed[i].tangentIndex, NearestNormalIndex(1, 0, 0));
    EXPECT_EQ(f.packed[i].bitangentIndex, NearestNormalIndex(0, 1, 0));
  }
  // Tangents present on the first vertex: a second call changes nothing.
  mesh.keyframes[0].packed[0].tangentIndex = 3;
  mesh.keyframes[0].packed[1].tangentIndex = 99;
  mesh.ComputeNormals(true, false, true);
  EXPECT_EQ(mesh.keyframes[0].packed[1].tangentIndex, 99);
}

// ---- Bounds ----

TEST(MeshBounds, CentreRadiusAndEmptyKeyframes) {
  MeshObjectX mesh = PatternMesh("L abc");
  MeshFrame empty;
  mesh.keyframes.Add(std::move(empty));
  MeshFrame point;
  point.Assign(mesh.keyframes[0]);
  for (MeshPackedVertex& p : point.packed) p.x = 9;
  mesh.keyframes.Add(std::move(point));
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
  const MeshFrame& f = mesh.keyframes[0];  // x = 1, 2, 3 at y = z = 0
  EXPECT_FLOAT_EQ(f.centre[0], 2.0f);
  EXPECT_FLOAT_EQ(f.radius, 1.0f);
  const MeshFrame& e = mesh.keyframes[1];
  // A keyframe with no vertices gets a zero centre and radius.
  EXPECT_EQ(e.centre[0], 0.0f);
  EXPECT_EQ(e.centre[1], 0.0f);
  EXPECT_EQ(e.centre[2], 0.0f);
  EXPECT_EQ(e.radius, 0.0f);
  const MeshFrame& p = mesh.keyframes[2];
  // All vertices at x = 9 give centre 9 and radius 0.
  EXPECT_EQ(p.centre[0], 9.0f);
  EXPECT_EQ(p.radius, 0.0f);
}

// ---- Shadow-volume adjacency ----

// The pairing as first described: every edge of every triangle against
// every edge of each later triangle.
std::vector<int> QuadraticAdjacency(const MeshObjectX& mesh) {
  const MeshFrame& f = mesh.keyframes[0];
  const int n = f.triangles.count / 3;
  std::vector<int> identity(static_cast<size_t>(n) * 3, -1);
  // Each triangle corner is identified by the first packed vertex whose dequantised position lies
  // within 1e-5 on every axis, so corners at one place share an id even when they come from
  // different packed entries.
  for (int i = 0; i < n * 3; ++i)
    for (int j = 0; j < f.packed.count; ++j) {
      const MeshPackedVertex& p = f.packed[j];
      const float q[3] = {(p.x - f.offset[0]) * f.scale[0], (p.y - f.offset[1]) * f.scale[1],
                          (p.z - f.offset[2]) * f.scale[2]};
      bool near = true;
      for (int a = 0; a < 3; ++a) near &= std::fabs(q[a] - f.triangles[i].position[a]) <= 1e-5f;
      if (near) {
        identity[static_cast<size_t>(i)] = j;
        break;
      }
    }
  std::vector<int> neighbour(static_cast<size_t>(n) * 3, -1);
  // Edge e of triangle f3 runs from corner e to corner (e + 1) mod 3.
  auto id = [&](int f3, int e) { return identity[static_cast<size_t>(f3 * 3 + e % 3)]; };
  for (int a = 0; a < n; ++a)
    for (int e = 0; e < 3; ++e) {
      // An edge already paired by an earlier triangle is not searched again.
      if (neighbour[static_cast<size_t>(a * 3 + e)] != -1) continue;
      for (int b = a + 1; b < n; ++b)
        for (int e2 = 0; e2 < 3; ++e2) {
          // Edges match when their ids agree in the same or the reversed order.
          const bool same = (id(a, e) == id(b, e2) && id(a, e + 1) == id(b, e2 + 1)) ||
                            (id(a, e) == id(b, e2 + 1) && id(a, e + 1) == id(b, e2));
          if (same) {
            // When more than two triangles share an edge, triangle a keeps the last later match,
            // and every later one points back to a.
            neighbour[static_cast<size_t>(a * 3 + e)] = b;
            neighbour[static_cast<size_t>(b * 3 + e2)] = a;
          }
        }
    }
  return neighbour;
}

TEST(MeshAdjacency, HashedPairingEqualsThePairwiseSearch) {
  const std::vector<std::vector<MeshDrawVertex>> meshes = {
      // A closed tetrahedron.
      {Marker(kMarkerList), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0), SourceVertex(0, 1, 0), SourceVertex(0, 0, 0),
       SourceVertex(0, 0, 1), SourceVertex(1, 0, 0), SourceVertex(0, 0, 0), SourceVertex(0, 1, 0), SourceVertex(0, 0, 1),
       SourceVertex(1, 0, 0), SourceVertex(0, 0, 1), SourceVertex(0, 1, 0)},
      // A strip and a fan.
      {Marker(kMarkerStrip), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0), SourceVertex(0, 1, 0), SourceVertex(1, 1, 0),
       SourceVertex(0, 2, 0), SourceVertex(1, 2, 0), Marker(kMarkerFan), SourceVertex(5, 5, 5), SourceVertex(6, 5, 5),
       SourceVertex(6, 6, 5), SourceVertex(5, 6, 5), SourceVertex(4, 6, 5)},
      // Three triangles on one edge, and a repeated triangle.
      {Marker(kMarkerList), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0), SourceVertex(0, 1, 0), SourceVertex(1, 0, 0),
       SourceVertex(0, 0, 0), SourceVertex(0, -1, 0), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0),
       SourceVertex(0, 0, 1), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0), SourceVertex(0, 1, 0)},
  };
  for (size_t m = 0; m < meshes.size(); ++m) {
    MeshObjectX mesh;
    BuildFromSources(mesh, {meshes[m]});
    mesh.BuildDrawData();
    mesh.BuildEdgeAdjacency();
    const std::vector<int> expected = QuadraticAdjacency(mesh);
    // edges holds one record per triangle corner, three per triangle, in the same order as the
    // pairwise result.
    ASSERT_EQ(mesh.edges.count, static_cast<int>(expected.size()));
    for (int i = 0; i < mesh.edges.count; ++i) EXPECT_EQ(mesh.edges[i].neighbour, expected[static_cast<size_t>(i)]) << "mesh " << m << " edge " << i;
  }
}

TEST(MeshAdjacency, SilhouetteOfLitTrianglesAndBuildOnce) {
  MeshObjectX mesh;
  // Two triangles sharing the edge (1,0,0)-(0,1,0), both facing the same way.
  BuildFromSources(mesh, {{Marker(kMarkerList), SourceVertex(0, 0, 0), SourceVertex(1, 0, 0), SourceVertex(0, 1, 0),
                           SourceVertex(0, 1, 0), SourceVertex(1, 0, 0), SourceVertex(1, 1, 0)}});
  mesh.BuildDrawData();
  mesh.BuildEdgeAdjacency();
  ASSERT_EQ(mesh.edges.count, 6);
  // Edge 1 of triangle 0, (1,0,0) to (0,1,0), and edge 0 of triangle 1 (record 3), (0,1,0) to
  // (1,0,0), are the shared edge, paired both ways.
  EXPECT_EQ(mesh.edges[1].neighbour, 1);
  EXPECT_EQ(mesh.edges[3].neighbour, 0);
  const MeshFrame& f = mesh.keyframes[0];
  const float light[3] = {0, 0, -1};  // counter-clockwise faces are lit from -z
  mesh.ComputeSilhouette(f.triangles.data, f.triangles.count, light);
  ASSERT_EQ(mesh.faceLit.count, 2);
  EXPECT_EQ(mesh.faceLit[0], 1);
  EXPECT_EQ(mesh.faceLit[1], 1);
  int silhouette = 0;
  for (const MeshEdgeRecord& e : mesh.edges) silhouette += e.silhouette;
  EXPECT_EQ(silhouette, 4);  // the outline, not the shared edge
  EXPECT_EQ(mesh.edges[1].silhouette, 0);
  const float none[3] = {0, 0, 0};
  // A zero light direction lights no face.
  mesh.ComputeSilhouette(f.triangles.data, f.triangles.count, none);
  EXPECT_EQ(mesh.faceLit[0] + mesh.faceLit[1], 0);
  // Built once: a changed neighbour survives a second call.
  mesh.edges[0].neighbour = 77;
  mesh.BuildEdgeAdjacency();
  EXPECT_EQ(mesh.edges[0].neighbour, 77);
  // Releasing draw data empties the edge records too.
  mesh.ReleaseDrawData(false);
  EXPECT_EQ(mesh.edges.count, 0);
}

// ---- Ownership of GPU names ----

int ReleasedMeshes = 0;
uint32_t LastReleasedBuffer = 0;
// Test releaser: counts calls and records the static buffer name of the mesh being released.
void CountRelease(MeshObjectX& mesh) {
  ++ReleasedMeshes;
  LastReleasedBuffer = mesh.staticBuffer;
}

TEST(MeshOwnership, GpuNamesMoveWithTheMeshAndAreReleasedOnce) {
  // The hook is global, so it is cleared at the end to keep later tests from counting into it.
  MeshGpuObjectReleaser = CountRelease;
  ReleasedMeshes = 0;
  {
    GrowableArray<MeshObjectX> meshes(1, 1);
    meshes.Resize(1);
    meshes[0].staticBuffer = 5;
    meshes[0].rampTexture = 6;
    // Growing moves the mesh; the moved-from one owns nothing.
    meshes.Resize(40);
    EXPECT_EQ(meshes[0].staticBuffer, 5u);
    EXPECT_EQ(ReleasedMeshes, 0);

    // A copy is no second owner of the source's names, and gives up its own.
    MeshObjectX copy;
    copy.staticBuffer = 9;
    copy.CopyFrom(meshes[0]);
    // CopyFrom first releases the copy's own names, buffer 9 here, and leaves it with none.
    EXPECT_EQ(ReleasedMeshes, 1);
    EXPECT_EQ(LastReleasedBuffer, 9u);
    EXPECT_EQ(copy.staticBuffer, 0u);
    EXPECT_EQ(copy.rampTexture, 0u);
  }
  // Leaving the scope releases meshes[0] with buffer 5; the other 39 entries and the copy hold no
  // names and are expected not to call the releaser.
  EXPECT_EQ(ReleasedMeshes, 2);
  EXPECT_EQ(LastReleasedBuffer, 5u);
  MeshGpuObjectReleaser = nullptr;
}

TEST(MeshOwnership, ReleaseKeepsOrFreesStorage) {
  MeshObjectX mesh = PatternMesh("S abcdef");
  mesh.BuildDrawData();
  mesh.BuildEdgeAdjacency();
  // With false the counts drop to zero but capacity stays; with true the storage is freed.
  mesh.ReleaseDrawData(false);
  EXPECT_EQ(mesh.KeyframeCount(), 0);
  EXPECT_EQ(mesh.colours.count, 0);
  EXPECT_EQ(mesh.drawVertices.count, 0);
  EXPECT_GT(mesh.colours.capacity, 0);  // kept for reuse
  EXPECT_GT(mesh.drawVertices.capacity, 0);
  mesh.ReleaseDrawData(true);
  EXPECT_EQ(mesh.colours.capacity, 0);
  EXPECT_EQ(mesh.drawVertices.capacity, 0);
  EXPECT_EQ(mesh.edges.capacity, 0);
}

TEST(MeshOwnership, CopyFromCopiesEveryKeyframeAndTable) {
  MeshObjectX source = PatternMesh("S abcd");
  source.BuildDrawData();
  source.ComputeFrameBounds();
  source.textureA = 2;
  source.textureB = -1;
  MeshObjectX copy;
  copy.CopyFrom(source);
  ASSERT_EQ(copy.KeyframeCount(), 1);
  EXPECT_EQ(copy.keyframes[0].packed.count, source.keyframes[0].packed.count);
  // "S abcd" expands to two triangles, six draw vertices.
  EXPECT_EQ(copy.keyframes[0].triangles.count, 6);
  // PatternMesh's three markers and green.
  EXPECT_EQ(copy.colours.count, 4);
  EXPECT_EQ(copy.texV[3], source.texV[3]);
  EXPECT_EQ(copy.drawVertices.count, 6);
  EXPECT_EQ(copy.textureA, 2);
  EXPECT_EQ(copy.textureB, -1);
  // Bounds are not copied with the keyframes.
  EXPECT_EQ(copy.keyframes[0].radius, 0.0f);
}

}  // namespace
