// A 320 x 240 frame (colour and depth) with guard bands before and after
// both buffers, reset into the render context for each test, and a recording
// rasterizer that can stand in for the context's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "softraster/pipeline/rasterizer.h"
#include "softraster/pipeline/render_context.h"

namespace swr_test {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kGuard = 4 * kWidth;
constexpr uint16_t kGuardValue = 0xA5A5;

class FrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    colourStore.assign(kWidth * kHeight + 2 * kGuard, kGuardValue);
    depthStore.assign(kWidth * kHeight + 2 * kGuard, kGuardValue);
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
      colour()[i] = 0;
      depth()[i] = 0xFFFF;
    }
    swr::ResetContext(colour(), depth(), kWidth, kHeight);
    swr::Context().Geometry.Rasterizer = &swr::Context().Rasterizer;
    swr::Context().ModelViewTop = 0;
    Setup2D(0, 0, kWidth, kHeight);
    swr::SetTexture(nullptr, 0, 0);
  }
  void TearDown() override {
    swr::Context().Geometry.Rasterizer = &swr::Context().Rasterizer;
    swr::Context().Lighting = 0;
    EXPECT_TRUE(GuardsIntact());
  }

  // The 2D renderer's viewport set-up: pixel coordinates, y downward.
  static void Setup2D(int32_t x, int32_t y, int32_t w, int32_t h) {
    swr::SetCullFace(0x404);
    swr::LoadIdentityModelView();
    swr::SetDepthTest(0);
    swr::SetViewport(x, y, w, h);
    swr::SetOrtho(0, w, h, 0, -1.0f, 1.0f);
  }

  uint16_t* colour() { return colourStore.data() + kGuard; }
  uint16_t* depth() { return depthStore.data() + kGuard; }

  bool GuardsIntact() const {
    for (const std::vector<uint16_t>* store : {&colourStore, &depthStore}) {
      for (int32_t i = 0; i < kGuard; ++i) {
        if ((*store)[i] != kGuardValue || (*store)[store->size() - 1 - i] != kGuardValue) return false;
      }
    }
    return true;
  }

  int32_t Written() {
    int32_t n = 0;
    for (int32_t i = 0; i < kWidth * kHeight; ++i) n += colour()[i] != 0;
    return n;
  }

  std::vector<uint16_t> colourStore, depthStore;
};

// Stands in for the context's rasterizer: records each triangle's screen
// positions (28.4) in the order received.
class TriangleRecorder : public swr::IRasterizer {
 public:
  int32_t GetVaryingCount() const override { return swr::Context().Rasterizer.VaryingCount; }
  void SetClipRect(int32_t, int32_t, int32_t, int32_t) override {}
  void DrawTriangle(const swr::ClipVertex* a, const swr::ClipVertex* b, const swr::ClipVertex* c) override {
    triangles.push_back({a->x, a->y, b->x, b->y, c->x, c->y});
  }
  void DrawLine(const swr::ClipVertex*, const swr::ClipVertex*) override {}
  void DrawPoint(const swr::ClipVertex*) override {}

  std::vector<std::vector<int32_t>> triangles;
};

}  // namespace swr_test
