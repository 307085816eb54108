// Drawing a 40 x 40 keyed sprite through the handheld renderer on the
// simulated device (the blitter's colour-key copy with its flush), side by
// side with memcpy of the same 40 rows of 80 bytes into the back buffer
// (the copy floor) in the same iterations. Reports blits per second of both
// and the ratio renderer time / memcpy time. On the simulated device the
// blitter itself is software, so the ratio says what the renderer, the
// device model and the blitter's bookkeeping cost around the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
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

  // The same pixels moved: the renderer's blit equals the copied rows
  // wherever the sprite is opaque and keeps the old pixel elsewhere.
  std::fill(video.BackBuffer, video.BackBuffer + 320 * 240, 0x1234);
  renderer.DrawSprite(1, 7, 9);
  std::vector<uint16_t> copied(video.BackBuffer, video.BackBuffer + 320 * 240);
  for (int r = 0; r < kSize; ++r) std::memcpy(&copied[(9 + r) * 320 + 7], sprite.Pixels + r * kSize, kSize * 2);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inSprite = x >= 7 && x < 7 + kSize && y >= 9 && y < 9 + kSize;
      const uint16_t engine = video.BackBuffer[y * 320 + x];
      const uint16_t want = inSprite && sprite.Transparent(copied[y * 320 + x]) ? 0x1234 : copied[y * 320 + x];
      if (engine != want) {
        state.SkipWithError("the renderer's blit differs from the copied rows");
        Renderer = nullptr;
        return;
      }
    }

  double engineSeconds = 0, copySeconds = 0;
  int32_t x = 0;
  for (auto _ : state) {
    x = (x + 13) % (320 - kSize);
    const int32_t y = x % (240 - kSize);
    auto t0 = Clock::now();
    renderer.DrawSprite(1, static_cast<float>(x), static_cast<float>(y));
    auto t1 = Clock::now();
    for (int r = 0; r < kSize; ++r)
      std::memcpy(video.BackBuffer + (y + r) * 320 + x, sprite.Pixels + r * kSize, kSize * 2);
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    const double e = std::chrono::duration<double>(t1 - t0).count();
    engineSeconds += e;
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["renderer_blits_per_s"] = n / engineSeconds;
  state.counters["memcpy_blits_per_s"] = n / copySeconds;
  state.counters["time_ratio"] = engineSeconds / copySeconds;
  if (gp2x::sim::RefusedOperations() != 0) state.SkipWithError("the blitter refused an operation");
  Renderer = nullptr;
}

}  // namespace

BENCHMARK(KeyedSprite40)->UseManualTime();

BENCHMARK_MAIN();
