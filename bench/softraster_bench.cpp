// A 320 x 240 frame of textured, depth-tested triangles (a grid of small
// ones and a few large ones crossing it) drawn by the software renderer's
// fixed-point triangle rasterizer (the variant the running system binds for
// 3D: texture and depth test, affine path) and, in the same iterations, by a
// plain floating-point edge-function rasterizer written here that fills the
// same pixels with the same depth rule, texel addressing and colour key.
// Before timing, both frames are drawn once and their sets of written
// pixels compared; a difference fails the benchmark.
//
// Reports triangles and pixels (covered fragments) per second of both and
// the ratio fixed / float of the pixel rates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "softraster/pipeline/rasterizer.h"
#include "softraster/pipeline/render_context.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr int kTex = 64;
constexpr uint16_t kClear = 0x0000;  // no texel has this colour
constexpr uint16_t kKey = 0xF81F;    // nor this one

struct Triangle {
  swr::ClipVertex v[3];  // 28.4 positions, z, u and v in 16.16
};

// The scene: a 32 x 24 grid of 10-pixel cells, two triangles each, on a
// slanted depth plane, with vertices off the pixel centres; then four large
// triangles that cut through the grid at other depths.
std::vector<Triangle> MakeScene() {
  std::vector<Triangle> scene;
  auto vertex = [](int32_t x, int32_t y, int32_t z, int32_t u, int32_t v) {
    swr::ClipVertex c{};
    c.x = x;
    c.y = y;
    c.z = z;
    c.w = 0x10000;
    c.varying[0] = u;
    c.varying[1] = v;
    return c;
  };
  constexpr int kCols = 32, kRows = 24, kCell = 160;  // 10 pixels in 28.4
  auto gridVertex = [&](int i, int j) {
    const int32_t x = i * kCell + 3, y = j * kCell + 5;
    return vertex(x, y, 0x30000000 + x * 0x20000 + y * 0x8000, i * 0x4000, j * 0x4000);
  };
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kCols; ++i) {
      const swr::ClipVertex a = gridVertex(i, j), b = gridVertex(i + 1, j), c = gridVertex(i, j + 1),
                            d = gridVertex(i + 1, j + 1);
      scene.push_back({{a, c, d}});
      scene.push_back({{a, d, b}});
    }
  }
  scene.push_back({{vertex(16 * 10 + 7, 16 * 8 + 2, 0x20000000, 0, 0), vertex(16 * 40 + 1, 16 * 230 + 9, 0x60000000, 0, 0x40000),
                    vertex(16 * 300 + 5, 16 * 30 + 3, 0x50000000, 0x40000, 0)}});
  scene.push_back({{vertex(16 * 310 + 1, 16 * 5 + 4, 0x38000000, 0x40000, 0), vertex(16 * 60 + 11, 16 * 120 + 6, 0x40000000, 0, 0x20000),
                    vertex(16 * 315 + 2, 16 * 235 + 1, 0x48000000, 0x40000, 0x40000)}});
  scene.push_back({{vertex(16 * 5 + 5, 16 * 100 + 7, 0x10000000, 0, 0), vertex(16 * 100 + 3, 16 * 238 + 8, 0x70000000, 0x20000, 0x30000),
                    vertex(16 * 200 + 9, 16 * 90 + 1, 0x20000000, 0x30000, 0)}});
  scene.push_back({{vertex(16 * 150 + 2, 16 * 2 + 14, 0x50000000, 0x10000, 0), vertex(16 * 120 + 6, 16 * 200 + 5, 0x30000000, 0, 0x30000),
                    vertex(16 * 318 + 3, 16 * 180 + 2, 0x60000000, 0x30000, 0x30000)}});
  return scene;
}

std::vector<uint16_t> MakeTexture() {
  std::vector<uint16_t> t(kTex * kTex);
  for (int y = 0; y < kTex; ++y)
    for (int x = 0; x < kTex; ++x)
      t[static_cast<size_t>(y * kTex + x)] = static_cast<uint16_t>(((x * 4) << 11) | ((y * 8 + x) & 63) << 5 | 0x10);
  return t;
}

struct Frame {
  std::vector<uint16_t> colour = std::vector<uint16_t>(kW * kH, kClear);
  std::vector<uint16_t> depth = std::vector<uint16_t>(kW * kH, 0xFFFF);
  void Clear() {
    std::fill(colour.begin(), colour.end(), kClear);
    std::fill(depth.begin(), depth.end(), 0xFFFF);
  }
};

// ---- The fixed-point path ---------------------------------------------------

struct FixedRenderer {
  swr::RasterizerSubdivAffine raster;
  explicit FixedRenderer(Frame& frame, const std::vector<uint16_t>& texture) {
    swr::ResetContext(frame.colour.data(), frame.depth.data(), kW, kH);
    swr::SetTexture(texture.data(), kTex, kTex);
    swr::SetColourKey(kKey, 1);
    raster.SetClipRect(0, 0, kW, kH);
    raster.Subdivide = false;
    raster.BindShader(9);  // texture and depth test
  }
  void Draw(const std::vector<Triangle>& scene) {
    for (const Triangle& t : scene) raster.DrawTriangle(&t.v[0], &t.v[1], &t.v[2]);
  }
};

// ---- The plain floating-point reference --------------------------------------

// Positions in pixels as doubles (28.4 values are exact in them), so the edge
// functions and their ties are exact; depth and texture coordinates in float.
struct FloatVertex {
  double x, y;
  float z, u, v;
};

struct FloatRenderer {
  Frame& frame;
  const std::vector<uint16_t>& texture;
  int64_t fragments = 0;

  void Triangle(const FloatVertex& a, const FloatVertex& b, const FloatVertex& c) {
    const FloatVertex* p[3] = {&a, &b, &c};
    const double area = (c.y - a.y) * (a.x - b.x) - (a.y - b.y) * (c.x - a.x);
    if (area * 256.0 <= 15.0) return;
    int minX = static_cast<int>(std::ceil(std::min({a.x, b.x, c.x})));
    int maxX = static_cast<int>(std::floor(std::max({a.x, b.x, c.x})));
    int minY = static_cast<int>(std::ceil(std::min({a.y, b.y, c.y})));
    int maxY = static_cast<int>(std::floor(std::max({a.y, b.y, c.y})));
    minX = std::max(minX, 0), minY = std::max(minY, 0);
    maxX = std::min(maxX, kW - 1), maxY = std::min(maxY, kH - 1);
    if (minX > maxX || minY > maxY) return;
    // Edge i runs from p[i] to p[i + 1]; positive inside. A centre on a left
    // or top edge is inside: the other edges get a bias of half the smallest
    // non-zero value (1/256), so one test of >= 0 serves both.
    double ex[3], ey[3], e0[3];
    for (int i = 0; i < 3; ++i) {
      const FloatVertex& s = *p[i];
      const FloatVertex& e = *p[(i + 1) % 3];
      const double dx = e.x - s.x, dy = e.y - s.y;
      const bool topLeft = dy > 0 || (dy == 0 && dx < 0);
      ex[i] = dy;
      ey[i] = -dx;
      e0[i] = dy * (minX - s.x) - dx * (minY - s.y) - (topLeft ? 0.0 : 1.0 / 512);
    }
    // Attribute planes: value = value0 + gx (x - a.x) + gy (y - a.y).
    const float inv = static_cast<float>(1.0 / area);
    auto plane = [&](float fa, float fb, float fc, float& gx, float& gy) {
      gx = ((fa - fb) * static_cast<float>(c.y - a.y) - (fc - fa) * static_cast<float>(a.y - b.y)) * inv;
      gy = ((fc - fa) * static_cast<float>(a.x - b.x) - (fa - fb) * static_cast<float>(c.x - a.x)) * inv;
    };
    float zx, zy, ux, uy, vx, vy;
    plane(a.z, b.z, c.z, zx, zy);
    plane(a.u, b.u, c.u, ux, uy);
    plane(a.v, b.v, c.v, vx, vy);
    const float lastColumn = kTex - 1, lastRow = kTex - 1;
    for (int y = minY; y <= maxY; ++y) {
      const double row = y - minY;
      double w0 = e0[0] + ey[0] * row, w1 = e0[1] + ey[1] * row, w2 = e0[2] + ey[2] * row;
      const float fx = static_cast<float>(minX - a.x), fy = static_cast<float>(y - a.y);
      float z = a.z + zx * fx + zy * fy, u = a.u + ux * fx + uy * fy, v = a.v + vx * fx + vy * fy;
      uint16_t* colour = &frame.colour[static_cast<size_t>(y * kW)];
      uint16_t* depth = &frame.depth[static_cast<size_t>(y * kW)];
      for (int x = minX; x <= maxX; ++x) {
        if (w0 >= 0 && w1 >= 0 && w2 >= 0) {
          ++fragments;
          const uint16_t d = static_cast<uint16_t>(z);
          if (depth[x] >= d) {
            depth[x] = d;
            // u and v are never negative here: truncation keeps the fraction.
            const int tx = static_cast<int>((u - static_cast<float>(static_cast<int>(u))) * lastColumn);
            const int ty = static_cast<int>(lastRow - (v - static_cast<float>(static_cast<int>(v))) * lastRow);
            const uint16_t texel = texture[static_cast<size_t>(ty * kTex + tx)];
            if (texel != kKey) colour[x] = texel;
          }
        }
        w0 += ex[0], w1 += ex[1], w2 += ex[2];
        z += zx, u += ux, v += vx;
      }
    }
  }

  void Draw(const std::vector<FloatVertex>& scene) {
    for (size_t i = 0; i + 2 < scene.size(); i += 3) Triangle(scene[i], scene[i + 1], scene[i + 2]);
  }
};

std::vector<FloatVertex> ToFloat(const std::vector<Triangle>& scene) {
  std::vector<FloatVertex> out;
  for (const Triangle& t : scene)
    for (const swr::ClipVertex& c : t.v)
      out.push_back({c.x / 16.0, c.y / 16.0, static_cast<float>(c.z / 65536.0), c.varying[0] / 65536.0f,
                     c.varying[1] / 65536.0f});
  return out;
}

// The written pixels of both frames must be the same set.
bool SamePixelSet(const Frame& a, const Frame& b) {
  for (size_t i = 0; i < a.colour.size(); ++i)
    if ((a.colour[i] != kClear) != (b.colour[i] != kClear)) return false;
  return true;
}

void TexturedDepthFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::vector<Triangle> scene = MakeScene();
  const std::vector<FloatVertex> floatScene = ToFloat(scene);
  const std::vector<uint16_t> texture = MakeTexture();
  Frame fixedFrame, floatFrame;
  FixedRenderer fixed(fixedFrame, texture);
  FloatRenderer reference{floatFrame, texture};

  fixed.Draw(scene);
  reference.Draw(floatScene);
  const int64_t fragmentsPerFrame = reference.fragments;
  if (!SamePixelSet(fixedFrame, floatFrame)) {
    state.SkipWithError("the fixed-point and float rasterizers fill different pixels");
    return;
  }

  double fixedSeconds = 0, floatSeconds = 0;
  for (auto _ : state) {
    fixedFrame.Clear();
    floatFrame.Clear();
    const auto t0 = Clock::now();
    fixed.Draw(scene);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    reference.Draw(floatScene);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double f = std::chrono::duration<double>(t1 - t0).count();
    fixedSeconds += f;
    floatSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(f);
  }
  const double frames = static_cast<double>(state.iterations());
  const double triangles = static_cast<double>(scene.size()) * frames;
  const double pixels = static_cast<double>(fragmentsPerFrame) * frames;
  state.counters["triangles"] = static_cast<double>(scene.size());
  state.counters["pixels_per_frame"] = static_cast<double>(fragmentsPerFrame);
  state.counters["fixed_Mtri_per_s"] = triangles / fixedSeconds / 1e6;
  state.counters["float_Mtri_per_s"] = triangles / floatSeconds / 1e6;
  state.counters["fixed_Mpix_per_s"] = pixels / fixedSeconds / 1e6;
  state.counters["float_Mpix_per_s"] = pixels / floatSeconds / 1e6;
  state.counters["pixel_rate_ratio"] = floatSeconds / fixedSeconds;
}

// Two screen-filling triangles only: nearly all the time goes to the inner
// span, which is what the per-pixel instruction count is taken from.
void TexturedDepthSpans(benchmark::State& state) {
  std::vector<Triangle> scene(2);
  auto vertex = [](int32_t x, int32_t y, int32_t z, int32_t u, int32_t v) {
    swr::ClipVertex c{};
    c.x = x, c.y = y, c.z = z, c.w = 0x10000, c.varying[0] = u, c.varying[1] = v;
    return c;
  };
  const swr::ClipVertex tl = vertex(0, 0, 0x20000000, 0, 0), tr = vertex(16 * kW, 0, 0x30000000, 0x50000, 0),
                        bl = vertex(0, 16 * kH, 0x28000000, 0, 0x40000),
                        br = vertex(16 * kW, 16 * kH, 0x38000000, 0x50000, 0x40000);
  scene[0] = {{tl, bl, br}};
  scene[1] = {{tl, br, tr}};
  const std::vector<uint16_t> texture = MakeTexture();
  Frame frame;
  FixedRenderer fixed(frame, texture);
  for (auto _ : state) {
    frame.Clear();
    fixed.Draw(scene);
    benchmark::ClobberMemory();
  }
  state.counters["pixels_per_frame"] = kW * kH;
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

}  // namespace

BENCHMARK(TexturedDepthFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TexturedDepthSpans)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
