// Random vertex lists (NaN, infinities, huge values, degenerate triangles)
// drawn through swr::DrawVertexList under random render state into a small
// frame: nothing may be written outside the colour and depth buffers, and
// every input must finish.
//
// Input: a 16-byte header of state, then 32-bit floats, as many whole
// vertices as the layout the header chooses allows.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 16;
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
  switch ((state >> 5) & 1) {
    case 0:
      swr::SetOrtho(ReadShort(data + 4) / 8, ReadShort(data + 8), ReadShort(data + 10), ReadShort(data + 6) / 8,
                    FloatFrom(data[12], data[13]), FloatFrom(data[14], data[15]));
      break;
    default:
      swr::SetPerspective(FloatFrom(data[12], 0) * 2.0f, 1.25f, FloatFrom(0, data[13]) + 0.01f,
                          FloatFrom(data[14], data[15]));
      swr::LookAt(0, 0, FloatFrom(data[3], 0), 0, 0, -1, 0, 1, 0);
      break;
  }

  const int32_t modes[4] = {swr::kTriangleList, swr::kTriangleStrip, swr::kTriangleFan, 7};
  const int32_t mode = modes[flags & 3];
  const int32_t z = (flags >> 2) & 1, normals = (flags >> 3) & 1, tex = (flags >> 4) & 1;
  const int32_t colours = (flags >> 5) & 1, slot = (flags >> 6) & 1;
  const size_t perVertex = 2 + z + (normals ? 2 + z : 0) + 2 + (colours || slot ? 4 : 0);
  const size_t floats = (size - kHeader) / 4;
  const size_t count = floats / perVertex;
  std::vector<float> list(count * perVertex);
  if (!list.empty()) std::memcpy(list.data(), data + kHeader, list.size() * sizeof(float));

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
  // The context must not keep pointers into this input's buffers.
  swr::SetFrameBuffers(nullptr, nullptr);
  swr::SetTexture(nullptr, 0, 0);
  return 0;
}
