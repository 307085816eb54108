// Test fixture of the rasterizer tests: colour and depth buffers made by the
// test (with guard words around them that no draw may touch), bound into the
// render context, a texture, projected vertices and pixel sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "softraster/pipeline/rasterizer.h"
#include "softraster/pipeline/render_context.h"

namespace swr_test {

using swr::ClipVertex;
using PixelSet = std::set<std::pair<int, int>>;

constexpr uint16_t kGuard = 0xA5C3;
constexpr int kGuardWords = 64;

// width x height pixels of RGB565 colour and 16-bit depth, rows of `pitch`.
class RasterTarget {
 public:
  RasterTarget(int width, int height, uint16_t clearColour = 0, uint16_t clearDepth = 0xFFFF)
      : width_(width), height_(height),
        colour_(static_cast<size_t>(width * height + 2 * kGuardWords), kGuard),
        depth_(static_cast<size_t>(width * height + 2 * kGuardWords), kGuard) {
    Clear(clearColour, clearDepth);
    Bind();
  }

  // Makes these buffers the render context's, without a texture.
  void Bind() {
    swr::RenderContext& c = swr::Context();
    c.ColourBuffer = colour_.data() + kGuardWords;
    c.DepthBuffer = depth_.data() + kGuardWords;
    c.Pitch = width_;
    c.BufferHeight = height_;
    c.Texels = nullptr;
    c.TextureWidth = 0;
    c.TextureHeight = 0;
    c.ColourKey = 0xF810;
    c.ColourKeyEnabled = 0;
  }

  void Clear(uint16_t colour, uint16_t depth) {
    for (int i = 0; i < width_ * height_; ++i) {
      colour_[static_cast<size_t>(kGuardWords + i)] = colour;
      depth_[static_cast<size_t>(kGuardWords + i)] = depth;
    }
  }

  uint16_t& Colour(int x, int y) { return colour_[static_cast<size_t>(kGuardWords + y * width_ + x)]; }
  uint16_t& Depth(int x, int y) { return depth_[static_cast<size_t>(kGuardWords + y * width_ + x)]; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Pixels whose colour differs from `background`.
  PixelSet Drawn(uint16_t background = 0) {
    PixelSet s;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (Colour(x, y) != background) s.insert({x, y});
    return s;
  }

  bool GuardsIntact() const {
    for (int i = 0; i < kGuardWords; ++i) {
      const size_t tail = static_cast<size_t>(kGuardWords + width_ * height_ + i);
      if (colour_[static_cast<size_t>(i)] != kGuard || depth_[static_cast<size_t>(i)] != kGuard) return false;
      if (colour_[tail] != kGuard || depth_[tail] != kGuard) return false;
    }
    return true;
  }

 private:
  int width_, height_;
  std::vector<uint16_t> colour_, depth_;
};

// Binds texels (rows of width) and the colour key into the render context.
inline void BindTexture(const std::vector<uint16_t>& texels, int width, int height, uint16_t key = 0xF810,
                        bool keyed = false) {
  swr::RenderContext& c = swr::Context();
  c.Texels = texels.data();
  c.TextureWidth = width;
  c.TextureHeight = height;
  c.ColourKey = key;
  c.ColourKeyEnabled = keyed ? 1 : 0;
}

// A projected vertex: 28.4 position, depth value, w and varyings.
inline swr::ClipVertex Vertex(int32_t x, int32_t y, int32_t z = 0, std::vector<int32_t> varyings = {},
                              int32_t w = 0x10000) {
  swr::ClipVertex v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = w;
  for (size_t i = 0; i < varyings.size() && i < 8; ++i) v.varying[i] = varyings[i];
  return v;
}

// A rasterizer object with a clip rectangle and a bound variant.
inline swr::RasterizerSubdivAffine MakeRasterizer(int variant, int minX, int minY, int maxX, int maxY,
                                                  bool subdivide = false) {
  swr::RasterizerSubdivAffine r;
  r.MinX = minX;
  r.MinY = minY;
  r.MaxX = maxX;
  r.MaxY = maxY;
  r.Subdivide = subdivide;
  r.BindShader(variant);
  return r;
}

// The varyings a variant carries, in order: u, v with T; r, g, b with C;
// the light with N.
inline std::vector<int32_t> VariantVaryings(int variant, int32_t u, int32_t v, int32_t r, int32_t g, int32_t b,
                                            int32_t light) {
  std::vector<int32_t> out;
  // Room for every varying up front: GCC 12 at -O3 otherwise warns about
  // the second insert's growth, which cannot overflow.
  out.reserve(6);
  if (variant & 8) out.insert(out.end(), {u, v});
  if (variant & 4) out.insert(out.end(), {r, g, b});
  if (variant & 2) out.push_back(light);
  return out;
}

inline uint16_t Rgb565(int r5, int g6, int b5) { return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5); }

}  // namespace swr_test
