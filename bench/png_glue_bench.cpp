// Loading a 1024 x 1024 RGBA PNG through the glue (header, rows, end) side
// by side with a plain libpng read of the same file (stdio, png_read_image)
// in the same iterations. Reports both times and the ratio glue / libpng.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "png_glue.h"

namespace {

constexpr int kSize = 1024;

// A picture with smooth areas, edges and some noise, as sprites sheets have.
const std::string& ImagePath() {
  // The lambda runs once, on the first call: it makes a fresh temporary folder, writes the test
  // image into it and registers removal of both at exit.
  static const std::string path = [] {
    char pattern[] = "/tmp/png_glue_bench_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    // A static, so the capture-free atexit lambda can still reach the folder name.
    static std::string folder;
    folder = pattern;
    std::string p = folder + "/image.png";
    std::atexit([] {
      unlink((folder + "/image.png").c_str());
      rmdir(folder.c_str());
    });
    std::vector<uint8_t> bgra(static_cast<size_t>(kSize) * kSize * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        uint8_t* px = &bgra[(static_cast<size_t>(y) * kSize + x) * 4];
        // Linear congruential step; its top four bits (seed >> 28, 0 to 15) become noise in the
        // low nibble of the third channel.
        seed = seed * 1664525u + 1013904223u;
        // Checks 64-pixel blocks: blocks whose column plus row index is a multiple of 3 are opaque
        // with a falling ramp, e.g. (0,0) and (128,64); others get alpha 128.
        const bool inside = ((x / 64) + (y / 64)) % 3 == 0;
        px[0] = static_cast<uint8_t>(inside ? 255 - x / 4 : x / 4);
        px[1] = static_cast<uint8_t>(y / 4);
        px[2] = static_cast<uint8_t>(((x ^ y) & 0xF0) | (seed >> 28));
        px[3] = static_cast<uint8_t>(inside ? 255 : 128);
      }
    if (!SavePngFile(p.c_str(), bgra.data(), kSize, kSize)) std::abort();
    return p;
  }();
  return path;
}

// Calls the glue in its required order (header, rows, end) and returns the byte count, or 0 if the
// file cannot be opened.
size_t LoadThroughGlue(std::vector<uint8_t>& pixels, std::vector<uint8_t*>& rows) {
  int w = 0, h = 0, rowBytes = 0, channels = 0;
  if (!LoadPngFile(ImagePath().c_str(), &w, &h, &rowBytes, &channels)) return 0;
  pixels.resize(static_cast<size_t>(rowBytes) * h);
  rows.resize(h);
  ReadPngRows(pixels.data(), rows.data());
  EndPngRead();
  return pixels.size();
}

size_t LoadPlainLibpng(std::vector<uint8_t>& pixels, std::vector<uint8_t*>& rows) {
  FILE* f = std::fopen(ImagePath().c_str(), "rb");
  if (!f) return 0;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on any read error; the structs and file are released and 0 returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return 0;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Row size is read only after the info update, so it matches the layout png_read_image writes.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const int h = static_cast<int>(png_get_image_height(png, info));
  pixels.resize(rowBytes * h);
  rows.resize(h);
  // Row pointers into one contiguous buffer, so this result compares directly with the glue's
  // buffer.
  for (int i = 0; i < h; ++i) rows[i] = pixels.data() + i * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return pixels.size();
}

void LoadPng1024(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> a, b;
  std::vector<uint8_t*> ra, rb;
  double glueSeconds = 0, plainSeconds = 0;
  ImagePath();  // the file is made once, outside the timing
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(LoadThroughGlue(a, ra));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(LoadPlainLibpng(b, rb));
    auto t2 = Clock::now();
    const double g = std::chrono::duration<double>(t1 - t0).count();
    glueSeconds += g;
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    // With manual time, the reported iteration time is the glue's alone; libpng's time appears
    // only in the counters.
    state.SetIterationTime(g);
  }
  // Only the last iteration's buffers are compared; the size check expects 4 bytes per pixel.
  if (a != b || a.size() != static_cast<size_t>(kSize) * kSize * 4) state.SkipWithError("the two reads differ");
  const double n = static_cast<double>(state.iterations());
  state.counters["glue_ms"] = glueSeconds / n * 1e3;
  state.counters["libpng_ms"] = plainSeconds / n * 1e3;
  // Above 1 means the glue is slower, e.g. 12 ms over 10 ms gives 1.2.
  state.counters["time_ratio"] = glueSeconds / plainSeconds;
}

}  // namespace

BENCHMARK(LoadPng1024)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
