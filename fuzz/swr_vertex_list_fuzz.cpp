// Random vertex lists (NaN, infinities, huge values, degenerate triangles)
// drawn through swr::DrawVertexList under random render state and random
// matrices into a small frame: nothing may be written outside the colour
// and depth buffers, and every input must finish.
//
// Input: a 17-byte header of state, then the floats the header asks for
// (projection bounds, a look-at, modelview matrices; missing floats read as
// 0), then the vertex floats, as many whole vertices as the layout the
// header chooses allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "softraster/pipeline/render_context.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kTexture = 8;

int16_t ReadShort(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

float FloatFrom(uint8_t a, uint8_t b) {
  // Small header values become modest floats: a whole part and a fraction.
  return static_cast<float>(static_cast<int8_t>(a)) + static_cast<float>(b) / 256.0f;
}

// Floats taken from the input in order; past its end they read as 0.
struct FloatReader {
  const uint8_t* data;
  size_t left;
  float Next() {
    float f = 0;
    if (left >= sizeof f) {
      std::memcpy(&f, data, sizeof f);
      data += sizeof f;
      left -= sizeof f;
    }
    return f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 17;
  if (size < kHeader) return 0;
  // Exactly sized heap buffers, so any stray write is caught.
  std::vector<uint16_t> colour(kWidth * kHeight, 0);
  std::vector<uint16_t> depth(kWidth * kHeight, 0xFFFF);
  std::vector<uint16_t> texels(kTexture * kTexture);
  for (int32_t i = 0; i < kTexture * kTexture; ++i) texels[i] = static_cast<uint16_t>(i * 0x1357);

  const uint8_t flags = data[0];
  const uint8_t state = data[1];
  swr::ResetContext(colour.data(), depth.data(), kWidth, kHeight);
  swr::Context().Rasterizer.Subdivide = (state & 0x80) != 0;
  swr::Context().Rasterizer.SubdivideMinArea = data[2];
  swr::Context().Lighting = (state & 0x40) != 0;
  swr::Context().LightDirection[2] = 65536;
  swr::SetCullFace((state & 3) == 1 ? 0x404 : ((state & 3) == 2 ? 0x405 : 0));
  swr::SetDepthTest(state & 4);
  swr::SetTexture((state & 8) ? texels.data() : nullptr, kTexture, kTexture);
  swr::SetColourKey(texels[5], (state & 0x10) ? 1 : 0);
  swr::SetViewport(ReadShort(data + 4), ReadShort(data + 6), ReadShort(data + 8), ReadShort(data + 10));
  swr::LoadIdentityModelView();
  // Byte 16: bits 0-1 the projection (orthographic or perspective from the
  // header, a frustum or a perspective from input floats), bit 2 a look-at
  // from input floats, bits 3-4 how many modelview matrices from input
  // floats, bit 5 a push before them (popped after drawing).
  const uint8_t matrices = data[16];
  FloatReader in{data + kHeader, size - kHeader};
  switch (matrices & 3) {
    case 0:
      swr::SetOrtho(ReadShort(data + 4) / 8, ReadShort(data + 8), ReadShort(data + 10), ReadShort(data + 6) / 8,
                    FloatFrom(data[12], data[13]), FloatFrom(data[14], data[15]));
      break;
    case 1:
      swr::SetPerspective(FloatFrom(data[12], 0) * 2.0f, 1.25f, FloatFrom(0, data[13]) + 0.01f,
                          FloatFrom(data[14], data[15]));
      swr::LookAt(0, 0, FloatFrom(data[3], 0), 0, 0, -1, 0, 1, 0);
      break;
    case 2: {
      float b[6];
      for (float& f : b) f = in.Next();
      swr::SetFrustum(b[0], b[1], b[2], b[3], b[4], b[5]);
      break;
    }
    default: {
      float p[4];
      for (float& f : p) f = in.Next();
      swr::SetPerspective(p[0], p[1], p[2], p[3]);
      break;
    }
  }
  if (matrices & 4) {
    float v[9];
    for (float& f : v) f = in.Next();
    swr::LookAt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  }
  const bool pushed = (matrices & 0x20) != 0;
  if (pushed) swr::PushModelView();
  for (int k = 0; k < ((matrices >> 3) & 3); ++k) {
    float m[16];
    for (float& f : m) f = in.Next();
    swr::MultiplyModelView(m);
  }

  const int32_t modes[4] = {swr::kTriangleList, swr::kTriangleStrip, swr::kTriangleFan, 7};
  const int32_t mode = modes[flags & 3];
  const int32_t z = (flags >> 2) & 1, normals = (flags >> 3) & 1, tex = (flags >> 4) & 1;
  const int32_t colours = (flags >> 5) & 1, slot = (flags >> 6) & 1;
  const size_t perVertex = 2 + z + (normals ? 2 + z : 0) + 2 + (colours || slot ? 4 : 0);
  const size_t floats = in.left / 4;
  const size_t count = floats / perVertex;
  std::vector<float> list(count * perVertex);
  if (!list.empty()) std::memcpy(list.data(), in.data, list.size() * sizeof(float));

  if (flags & 0x80) {
    // Record it, then draw the record twice under the same state.
    const int32_t index = swr::ReserveMeshes(1);
    swr::BeginMesh(index);
    swr::DrawVertexList(mode, static_cast<int32_t>(count), list.data(), z, normals, tex, colours, slot);
    swr::EndMesh();
    swr::DrawMeshes(index, 2);
  } else {
    swr::DrawVertexList(mode, static_cast<int32_t>(count), list.data(), z, normals, tex, colours, slot);
  }
  if (pushed) swr::PopModelView();
  // The context must not keep pointers into this input's buffers.
  swr::SetFrameBuffers(nullptr, nullptr);
  swr::SetTexture(nullptr, 0, 0);
  return 0;
}
