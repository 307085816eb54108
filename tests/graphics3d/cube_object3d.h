// Objects built through the 3D commands, for the scene tests of both
// programs: a cube of half size h around the origin, as a triangle list,
// each face clockwise seen from outside (the engine's front faces), one
// colour (0xBBGGRR) per side in the order +z, -z, +x, -x, +y, -y; and a
// quad in the z = 0 plane facing +z.
#pragma once

#include "graphics3d/commands/commands3d.h"
#include "prismel3d.h"

namespace cube3d {

inline void BuildCube(int slot, float h, const double colours[6]) {
  Renderer3D->BeginObject(slot, 0);
  const float faces[6][4][3] = {
      {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},      // +z
      {{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}},  // -z
      {{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}},      // +x
      {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},  // -x
      {{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}},      // +y
      {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},  // -y
  };
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int f = 0; f < 6; ++f)
    for (int k : {0, 2, 1, 0, 3, 2})
      AddObjectVertex(faces[f][k][0], faces[f][k][1], faces[f][k][2], uv[k][0], uv[k][1], colours[f]);
  EndObject();
}

// Adds a quad from (-h, -h) to (h, h) to the object being built, texture
// coordinates 0..1 with v from the top.
inline void AddQuad(float h, double colour) {
  const float p[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int k : {0, 2, 1, 0, 3, 2}) AddObjectVertex(p[k][0], p[k][1], 0, uv[k][0], uv[k][1], colour);
}

}  // namespace cube3d
