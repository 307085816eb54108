// Object files: the binary form round trip, the text form, multi-object
// descriptions and the refusal of every malformed file.
#include <gtest/gtest.h>

#include <cmath>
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

// Two keyframes with every marker kind, colours and texture coordinates.
void BuildSample(MeshObjectX& mesh) {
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
  BuildFromSources(mesh, frames);
  mesh.ComputeNormals(true, true, false);
}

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
  EXPECT_EQ(loaded.normalsFinal, 1);
  ExpectSameStoredMesh(mesh, loaded);
  for (const MeshPackedVertex& p : loaded.keyframes[0].packed) EXPECT_EQ(p.tangentIndex, 0);
  ASSERT_TRUE(loaded.SaveDdd(second.c_str()));
  const std::string bytes = test_support::ReadBytes(first);
  EXPECT_EQ(bytes, test_support::ReadBytes(second));
  EXPECT_TRUE(folder.TakeLogLines().empty());

  // Header: magic 13021975, version 1.02, keyframes, colours, texture pairs.
  const std::string header("\x17\xB3\xC6\x00\x52\xB8\x1E\x85\xEB\x51\xF0\x3F", 12);
  EXPECT_EQ(bytes.substr(0, 12), header);
  Bytes counts;
  counts.I32(2).I32(mesh.colours.count).I32(mesh.texU.count);
  EXPECT_EQ(bytes.substr(12, 12), counts.String());
  const size_t expectedSize = 24 + 4 * static_cast<size_t>(mesh.colours.count) + 8 * static_cast<size_t>(mesh.texU.count) +
                              2 * (28 + 5 * static_cast<size_t>(mesh.keyframes[0].packed.count));
  EXPECT_EQ(bytes.size(), expectedSize);

  // The loaded mesh expands to the same triangles as the built one.
  mesh.BuildDrawData();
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
  EXPECT_TRUE(loaded.LoadDdd((folder.Path() + "/model.ddd").c_str()));
  EXPECT_EQ(loaded.KeyframeCount(), 2);
}

TEST(BinaryObjectFile, EmptyKeyframeListAndMissingFile) {
  LogFolder folder;
  const std::string name = folder / "empty.ddd";
  test_support::WriteBytes(name, Bytes().Header(0, 0, 0).String());
  MeshObjectX mesh;
  EXPECT_TRUE(mesh.LoadDdd(name.c_str()));
  EXPECT_EQ(mesh.KeyframeCount(), 0);
  EXPECT_FALSE(mesh.LoadDdd((folder / "missing.ddd").c_str()));
  EXPECT_TRUE(folder.TakeLogLines().empty());  // a missing file logs nothing
}

// Every malformed file: refused with its lines, the mesh left empty.
TEST(BinaryObjectFile, MalformedFilesAreRefusedWithTheirMessage) {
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
      {"text texture index beyond the list", "DDDA 1.0 1 0.5 0.5 1 1 1 1 3 0 0 1 1 2 0 1 3 0 0 0 1 0 0 0 1 0", readError},
  };
  for (const Case& c : cases) {
    LogFolder folder;
    const std::string name = folder / "bad.ddd";
    test_support::WriteBytes(name, c.bytes);
    MeshObjectX mesh;
    BuildSample(mesh);
    EXPECT_FALSE(mesh.LoadDdd(name.c_str())) << c.what;
    EXPECT_EQ(mesh.KeyframeCount(), 0) << c.what;
    EXPECT_EQ(mesh.colours.count, 0) << c.what;
    EXPECT_EQ(mesh.texU.count, 0) << c.what;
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
  EXPECT_EQ(mesh.keyframes[0].packed.count, 1);
  EXPECT_TRUE(folder.TakeLogLines().empty());
}

// ---- Text form ----

TEST(TextObjectFile, TheRedTriangleBecomesOneFan) {
  LogFolder folder;
  const std::string name = folder / "red.ddd";
  test_support::WriteBytes(name, "DDDA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1");
  MeshObjectX mesh;
  ASSERT_TRUE(mesh.LoadDdd(name.c_str()));
  EXPECT_EQ(mesh.normalsFinal, 0);
  ASSERT_EQ(mesh.KeyframeCount(), 1);
  const MeshFrame& f = mesh.keyframes[0];
  ASSERT_EQ(f.packed.count, 4);
  ASSERT_EQ(mesh.colours.count, 2);
  EXPECT_EQ(mesh.colours[f.packed[0].colourIndex], kMarkerFan);
  EXPECT_EQ(mesh.colours[f.packed[1].colourIndex], 0x0000FF);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(f.packed[i].normalIndex, NearestNormalIndex(0, 0, 1));
  mesh.BuildDrawData();
  ASSERT_EQ(f.triangles.count, 3);
  // Quantised: 1 / (1 / 255) truncates to byte 254 or 255.
  EXPECT_NEAR(f.triangles[1].position[0], 1.0f, 1.0f / 255);
  EXPECT_NEAR(f.triangles[2].position[1], 1.0f, 1.0f / 255);
  EXPECT_EQ(f.triangles[0].position[0], 0.0f);
}

TEST(TextObjectFile, TokensNumbersCommentsAndCounts) {
  DddTextObject text;
  const std::string longComment = "# " + std::string(2000, '5') + " 7 7 7\n";
  const std::string source = "# leading comment\nDDDA#right after the word\n1.0 " + longComment +
                             "2#two pairs\n 1e2 letters -0.5 +.25\n"
                             "1 256 -1 7 -3\n"  // colour 256 -> 0, -1 -> 255, corners -3 -> none
                             "1 2 1 2 3 4 5 6\r\n";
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

TEST(TextObjectFile, CountsRunningPastTheEndStopThere) {
  DddTextObject text;
  const std::string source = "DDDA 1.1 2147483647 0.5 0.25";
  ASSERT_TRUE(MeshObject::ParseDddText(text, source.data(), source.size()));
  EXPECT_EQ(text.texCoords.count, 2);
  EXPECT_EQ(text.polygons.count, 0);
  EXPECT_EQ(text.frames.count, 0);
  EXPECT_LT(text.texCoords.capacity, 100);  // nothing reserved for the claimed count

  const std::string stops = "DDDA 1.1 0 0 3 1 1 2 3";  // three keyframes, the first cut short
  ASSERT_TRUE(MeshObject::ParseDddText(text, stops.data(), stops.size()));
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
  std::filesystem::create_directory(folder / "models");
  test_support::WriteBytes(folder / "models/part.txt", kModelText);
  test_support::WriteBytes(folder / "models/set.ddw",
                           ";DDW\r\n[textures]\r\ncount=2\r\n1=wood.png\r\n2=metal.png\r\n"
                           "[Objects]\r\nCOUNT=3\r\n1=part.txt\r\n1ta=2\r\n1tb=-1\r\n2=part.txt\r\n3tb=1\r\n");
  MeshObjectX direct;
  ASSERT_TRUE(direct.LoadDdd((folder / "models/part.txt").c_str()));
  direct.BuildDrawData();
  direct.ComputeFrameBounds();

  const std::string description = folder / "models/set.ddw";
  EXPECT_TRUE(IsMultiObjectFile(description.c_str()));
  EXPECT_FALSE(IsMultiObjectFile((folder / "models/part.txt").c_str()));
  GrowableArray<MeshObjectX> meshes;
  std::vector<std::string> textures;
  ASSERT_TRUE(LoadMultiObjectMeshes(description.c_str(), meshes, textures));
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[0], folder / "models/wood.png");
  EXPECT_EQ(textures[1], folder / "models/metal.png");
  ASSERT_EQ(meshes.count, 3);
  ExpectSameStoredMesh(direct, meshes[0]);
  ASSERT_EQ(meshes[0].keyframes[0].triangles.count, direct.keyframes[0].triangles.count);
  EXPECT_EQ(meshes[0].keyframes[0].radius, direct.keyframes[0].radius);
  EXPECT_EQ(meshes[0].textureA, 1);
  EXPECT_EQ(meshes[0].textureB, -1);
  EXPECT_EQ(meshes[1].textureA, 0);  // missing keys select the first texture
  EXPECT_EQ(meshes[1].textureB, 0);
  EXPECT_EQ(meshes[2].textureB, 0);
  // The third object has no name: it stays empty and still counts.
  EXPECT_EQ(meshes[2].KeyframeCount(), 0);
}

TEST(MultiObjectFile, MissingFilesGiveNothingAndBadChoicesAreRefused) {
  LogFolder folder;
  GrowableArray<MeshObjectX> meshes;
  std::vector<std::string> textures;
  EXPECT_TRUE(LoadMultiObjectMeshes((folder / "none.ddw").c_str(), meshes, textures));
  EXPECT_EQ(meshes.count, 0);
  EXPECT_TRUE(textures.empty());

  struct Case {
    const char* what;
    const char* text;
  } cases[] = {
      {"texture beyond the list", ";DDW\n[textures]\ncount=1\n1=a.png\n[objects]\ncount=1\n1=a.ddd\n1tb=2\n"},
      {"a texture choice without textures", ";DDW\n[objects]\ncount=1\n1=a.ddd\n1ta=0\n"},
      {"more objects than the file could name", ";DDW\n[objects]\ncount=2000000000\n"},
  };
  for (const Case& c : cases) {
    const std::string name = folder / "bad.ddw";
    test_support::WriteBytes(name, c.text);
    EXPECT_FALSE(LoadMultiObjectMeshes(name.c_str(), meshes, textures)) << c.what;
    EXPECT_EQ(meshes.count, 0) << c.what;
    EXPECT_TRUE(textures.empty()) << c.what;
    EXPECT_EQ(folder.TakeLogLines(), (Lines{"# read error", name})) << c.what;
  }
}

}  // namespace
