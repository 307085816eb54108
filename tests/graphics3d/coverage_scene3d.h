// One 3D scene that both programs draw through the same 3D commands, and
// its coverage mask: which pixels of a 320 x 240 view the scene covers. The
// desktop's test (tests/desktop/coverage3d_gui_test.cpp) draws it over
// OpenGL and holds the reference mask in golden/scene3d_coverage.png; the
// handheld's test (tests/handheld/coverage3d_test.cpp) draws it through the
// software rasterizer and compares with the same mask.
//
// The scene: a cube turned to show three faces (back faces culled), a tall
// box placed through a pushed transform level, a strip built as a ribbon
// drawn with culling off, and a quad textured from a sprite whose middle is
// transparent, so the hole must be left uncovered too.
//
// Needs the program's 3D commands and 2D renderer (`Renderer`); header-only,
// included by one test source per program.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics3d/commands/commands3d.h"
#include "opengl_prismel.h"
#include "runtime/png_glue.h"
#include "tests/graphics3d/cube_object3d.h"

namespace coverage3d {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kSprite = 5;

using Mask = std::vector<uint8_t>;  // kWidth x kHeight, rows from the top, 1 = covered

inline std::string GoldenMaskPath() {
  return (std::filesystem::path(__FILE__).parent_path() / "golden" / "scene3d_coverage.png").string();
}

// A 32 x 32 PNG, white with a transparent disc of radius 10 in the middle.
inline bool WriteHoleSprite(const std::string& path) {
  std::vector<uint8_t> bgra(32 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double dx = x - 15.5, dy = y - 15.5;
      const bool hole = dx * dx + dy * dy < 100;
      uint8_t* p = &bgra[static_cast<size_t>(y * 32 + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = hole ? 0 : 255;
    }
  return SavePngFile(path.c_str(), bgra.data(), 32, 32) == 1;
}

// Builds the scene's objects into slots 1..4 and loads the sprite into
// slot kSprite; false when the sprite could not be loaded.
inline bool BuildScene(const std::string& spritePath) {
  // Unit cubes, one colour per side.
  const double colours[6] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFF00FF};
  for (int slot : {1, 2}) {
    double turned[6];
    for (int f = 0; f < 6; ++f) turned[f] = colours[(f + slot) % 6];
    cube3d::BuildCube(slot, 1, turned);
  }
  // A ribbon as one strip (the commands' own primitive), bending in z.
  BeginObject(3);
  for (int i = 0; i <= 8; ++i) {
    const float x = -2.0f + 0.5f * static_cast<float>(i);
    const float z = 0.6f * std::sin(static_cast<float>(i) * 0.8f);
    AddObjectVertex(x, -0.25f, z, 0, 0, 0x00C0FF);
    AddObjectVertex(x, 0.25f, z, 0, 0, 0x00C0FF);
  }
  EndObject();
  Renderer3D->BeginObject(4, 0);
  cube3d::AddQuad(1, 0xFFFFFF);
  EndObject();
  return Renderer->LoadSprite(kSprite, spritePath.c_str(), Renderer->TransparentColour, false);
}

// Draws the scene in the current 2D viewport (which the caller makes
// kWidth x kHeight).
inline void DrawScene() {
  Begin3DScene(1, 50, 55);
  SetCamera(2.5, 2, 7, 0, 0, 0);
  SetCullMode(1);

  SetModelPosition(-0.8, 0, 0);
  RotateModel(25, 0, 1, 0);
  RotateModel(-10, 1, 0, 0);
  DrawObject(1, 0);

  PushModelTransform();
  SetModelPosition(2.2, 0.5, -1.5);
  SetModelScale(0.4, 1.4, 0.4);
  RotateModel(40, 0, 1, 0);
  DrawObject(2, 0);
  PopModelTransform();
  PopModelTransform();

  SetCullMode(0);
  SetModelPosition(0, -2, 1);
  DrawObject(3, 0);

  SetModelPosition(-2.5, 1.6, 0.5);
  RotateModel(37, 0, 1, 0);  // facing the camera
  SetObjectTextures(kSprite, -1);
  DrawObject(4, 0);
  SetObjectTextures(-1, -1);
}

inline int CountCovered(const Mask& m) {
  int n = 0;
  for (uint8_t v : m) n += v;
  return n;
}

// Pixels covered in one mask and not in the other.
inline int CountDifferent(const Mask& a, const Mask& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

inline bool SaveMask(const std::string& path, const Mask& mask) {
  std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < mask.size(); ++i) {
    bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = mask[i] ? 255 : 0;
    bgra[i * 4 + 3] = 255;
  }
  return SavePngFile(path.c_str(), bgra.data(), kWidth, kHeight) == 1;
}

// The mask stored at path; empty when it cannot be read or has another size.
inline Mask LoadMask(const std::string& path) {
  int w = 0, h = 0, rowBytes = 0, channels = 0;
  if (LoadPngFile(path.c_str(), &w, &h, &rowBytes, &channels) != 1) return {};
  std::vector<uint8_t> data(static_cast<size_t>(rowBytes) * (h > 0 ? h : 0));
  std::vector<uint8_t*> rows(static_cast<size_t>(h > 0 ? h : 0));
  const int ok = ReadPngRows(data.data(), rows.data());
  EndPngRead();
  if (ok != 1 || w != kWidth || h != kHeight || channels < 1) return {};
  Mask mask(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      mask[static_cast<size_t>(y) * kWidth + x] =
          data[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * channels] > 127 ? 1 : 0;
  return mask;
}

}  // namespace coverage3d
