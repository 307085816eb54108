// Drawing a 40 x 40 keyed sprite through the handheld renderer on the
// simulated device (the blitter's colour-key copy with its flush), side by
// side with a plain keyed copy loop doing the same work in the same
// iterations: every sprite pixel that is not the key colour written over the
// back buffer, every key-coloured one left alone. Both are checked once to
// give the same pixels. Reports blits per second of both and the ratio
// renderer time / loop time. On the simulated device the blitter itself is
// software, so the ratio says what the renderer, the device model and the
// blitter's bookkeeping cost around the keyed copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "device/sim/gp2x_sim.h"
#include "handheld_prismel.h"
#include "video_device.h"

namespace {

constexpr int32_t kSize = 40;

// A ring on a transparent ground: about a third of the pixels keyed.
void MakeSprite(PixelImage& image) {
  ImageBuffer b;
  if (!b.Allocate(kSize, kSize)) std::abort();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = b.Pixel(x, y);
      const int dx = 2 * x - 39, dy = 2 * y - 39, d = dx * dx + dy * dy;
      p[0] = static_cast<uint8_t>(x * 6);
      p[1] = static_cast<uint8_t>(y * 6);
      p[2] = 200;
      p[3] = d < 1600 ? 255 : 0;
    }
  if (!UploadSpriteImage(image, b, 0x8000FF, nullptr) || !image.HasKey) std::abort();
}

// The baseline: the keyed copy written as a plain loop.
void KeyedCopy(const PixelImage& sprite, uint16_t* target, int32_t x, int32_t y) {
  const uint16_t* source = sprite.Pixels;
  for (int r = 0; r < kSize; ++r) {
    uint16_t* row = target + (y + r) * 320 + x;
    for (int c = 0; c < kSize; ++c, ++source)
      if (!sprite.Transparent(*source)) row[c] = *source;
  }
}

void KeyedSprite40(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  // One simulated device for the whole program: the benchmark runs more
  // than once.
  static const bool configured = [] {
    gp2x::sim::Settings settings;
    settings.headless = true;
    return gp2x::sim::Configure(settings);
  }();
  if (!configured) {
    state.SkipWithError("no simulated device");
    return;
  }
  OpenGLPrismel renderer;
  Renderer = &renderer;
  if (!renderer.CreateScreen(nullptr, 320, 240, 16, 60, 0)) {
    state.SkipWithError("no display");
    return;
  }
  VideoDevice& video = VideoDevice::Video;
  PixelImage& sprite = renderer.SpriteImages[1];
  MakeSprite(sprite);
  renderer.SpriteRecords[1].width = renderer.SpriteRecords[1].textureWidth = kSize;
  renderer.SpriteRecords[1].height = renderer.SpriteRecords[1].textureHeight = kSize;

  // The same pixels moved: from the same ground, the renderer's blit and the
  // loop give the same back buffer, with the ring written and its keyed
  // ground left alone.
  std::fill(video.BackBuffer, video.BackBuffer + 320 * 240, 0x1234);
  std::vector<uint16_t> looped(video.BackBuffer, video.BackBuffer + 320 * 240);
  renderer.DrawSprite(1, 7, 9);
  KeyedCopy(sprite, looped.data(), 7, 9);
  const auto written = 320 * 240 - std::count(looped.begin(), looped.end(), 0x1234);
  if (!std::equal(looped.begin(), looped.end(), video.BackBuffer) || written == 0 || written >= kSize * kSize) {
    state.SkipWithError("the renderer's blit differs from the keyed copy loop");
    Renderer = nullptr;
    return;
  }

  double engineSeconds = 0, loopSeconds = 0;
  int32_t x = 0;
  for (auto _ : state) {
    x = (x + 13) % (320 - kSize);
    const int32_t y = x % (240 - kSize);
    auto t0 = Clock::now();
    renderer.DrawSprite(1, static_cast<float>(x), static_cast<float>(y));
    auto t1 = Clock::now();
    KeyedCopy(sprite, video.BackBuffer, x, y);
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    const double e = std::chrono::duration<double>(t1 - t0).count();
    engineSeconds += e;
    loopSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["renderer_blits_per_s"] = n / engineSeconds;
  state.counters["loop_blits_per_s"] = n / loopSeconds;
  state.counters["time_ratio"] = engineSeconds / loopSeconds;
  if (gp2x::sim::RefusedOperations() != 0) state.SkipWithError("the blitter refused an operation");
  Renderer = nullptr;
}

}  // namespace

BENCHMARK(KeyedSprite40)->UseManualTime();

BENCHMARK_MAIN();
