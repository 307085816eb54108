// Helpers of the 3D data tests: a temporary folder that is also the error
// log's folder, meshes built from plain vertex lists, and little-endian
// byte builders for hand-made object files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "error_log.h"
#include "mesh_object.h"
#include "temp_folder.h"

namespace g3d_test {

// A temporary folder made $TMPDIR for the test, so the error log lands in
// it; the old value comes back at the end.
class LogFolder {
 public:
  LogFolder() {
    const char* old = std::getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TMPDIR", (folder_.Path() + "/").c_str(), 1);
  }
  ~LogFolder() {
    if (hadOld_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string operator/(const std::string& name) const { return folder_ / name; }
  const std::string& Path() const { return folder_.Path(); }

  // The error log's lines (CR LF removed), emptied afterwards.
  std::vector<std::string> TakeLogLines() {
    const std::string text = test_support::ReadBytes(ErrorLogPath());
    std::remove(ErrorLogPath().c_str());
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

 private:
  test_support::TempFolder<> folder_;
  bool hadOld_ = false;
  std::string old_;
};

// A source vertex for the builder path (QuantiseFrames).
inline MeshDrawVertex SourceVertex(float x, float y, float z, int32_t colour = 0xFFFFFF, float u = 0, float v = 0,
                                   float nx = 0, float ny = 0, float nz = 1) {
  MeshDrawVertex out{};
  out.position[0] = x;
  out.position[1] = y;
  out.position[2] = z;
  out.normal[0] = nx;
  out.normal[1] = ny;
  out.normal[2] = nz;
  out.u = u;
  out.v = v;
  out.colour = colour;
  ColourToRgb(colour, out.rgb);
  return out;
}

inline MeshDrawVertex Marker(int32_t marker) {
  MeshDrawVertex out{};
  out.colour = marker;
  out.rgb[0] = out.rgb[1] = out.rgb[2] = 1.0f;
  return out;
}

// Fills the mesh's keyframes from source lists and packs them.
inline void BuildFromSources(MeshObject& mesh, const std::vector<std::vector<MeshDrawVertex>>& frames) {
  mesh.Clear(true);
  mesh.keyframes.Resize(static_cast<int>(frames.size()));
  for (size_t k = 0; k < frames.size(); ++k)
    for (const MeshDrawVertex& v : frames[k]) mesh.keyframes[static_cast<int>(k)].source.Add(v);
  mesh.QuantiseFrames();
}

// Little-endian file bytes.
class Bytes {
 public:
  Bytes& I32(int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  Bytes& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return I32(u);
  }
  Bytes& F64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    I32(static_cast<uint32_t>(u));
    return I32(static_cast<uint32_t>(u >> 32));
  }
  Bytes& U8(std::initializer_list<int> values) {
    for (int v : values) data.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& Text(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  // magic, version and the three counts.
  Bytes& Header(int64_t frames, int64_t colours, int64_t texCoords, double version = 1.02) {
    return I32(13021975).F64(version).I32(frames).I32(colours).I32(texCoords);
  }
  // A keyframe header with offset 0 and scale 1.
  Bytes& Frame(int64_t vertices) { return I32(vertices).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1); }
  std::string String() const { return std::string(data.begin(), data.end()); }

  std::vector<uint8_t> data;
};

}  // namespace g3d_test
