// Loading a 10,000-triangle mesh of 20 keyframes from the binary object form
// side by side with one fread of the same file into a buffer (the I/O
// floor), in the same iterations; reports both times and floor / load (the
// share of the floor's speed the loader reaches). Then the expansion of all
// keyframes into triangle lists, in triangles per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mesh_object.h"

namespace {

constexpr int kTriangles = 10000;
constexpr int kKeyframes = 20;

// Triangle lists in runs of 100 behind a marker, with 16 colours, texture
// coordinates and all normal indices in use.
void BuildMesh(MeshObjectX& mesh) {
  mesh.Clear(true);
  mesh.colours.Add(kMarkerList);
  for (int c = 0; c < 16; ++c) mesh.colours.Add(c * 0x0F0F0F);
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<MeshPackedVertex> shape;
  for (int t = 0; t < kTriangles; ++t) {
    if (t % 100 == 0) shape.push_back(MeshPackedVertex{});  // colour index 0: the marker
    for (int i = 0; i < 3; ++i) {
      MeshPackedVertex p;
      p.x = static_cast<uint8_t>(next());
      p.y = static_cast<uint8_t>(next());
      p.z = static_cast<uint8_t>(next());
      p.normalIndex = static_cast<uint8_t>(next() % kVertexNormalCount);
      p.colourIndex = static_cast<uint8_t>(1 + t % 16);
      shape.push_back(p);
    }
  }
  for (size_t j = 0; j < shape.size(); ++j) {
    mesh.texU.Add(static_cast<float>(j % 97) / 97.0f);
    mesh.texV.Add(static_cast<float>(j % 89) / 89.0f);
  }
  mesh.keyframes.Resize(kKeyframes);
  for (int k = 0; k < kKeyframes; ++k) {
    MeshFrame& f = mesh.keyframes[k];
    for (int a = 0; a < 3; ++a) {
      f.offset[a] = 127.5f + static_cast<float>(k);
      f.scale[a] = 0.01f;
    }
    f.packed.Reserve(static_cast<int64_t>(shape.size()));
    for (MeshPackedVertex p : shape) {
      p.x = static_cast<uint8_t>(p.x + k);
      f.packed.Add(p);
    }
  }
}

struct TempFile {
  TempFile() {
    char pattern[] = "/tmp/graphics3d_bench_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    path = folder + "/mesh.ddd";
  }
  ~TempFile() {
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
  std::string folder, path;
};

// The floor: the same bytes with one fread into a fresh buffer.
size_t ReadWhole(const std::string& path, std::unique_ptr<uint8_t[]>& buffer) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  buffer.reset(new uint8_t[static_cast<size_t>(size)]);
  const size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(size), f);
  std::fclose(f);
  return got;
}

void LoadBinaryObject(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TempFile file;
  {
    MeshObjectX mesh;
    BuildMesh(mesh);
    if (!mesh.SaveDdd(file.path.c_str())) {
      state.SkipWithError("cannot write the mesh");
      return;
    }
  }
  double loadSeconds = 0, floorSeconds = 0;
  std::unique_ptr<uint8_t[]> buffer;
  size_t floorBytes = 0;
  bool compared = false;
  for (auto _ : state) {
    MeshObjectX mesh;
    auto t0 = Clock::now();
    const bool ok = mesh.LoadDdd(file.path.c_str());
    auto t1 = Clock::now();
    floorBytes = ReadWhole(file.path, buffer);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(buffer.get());
    if (!ok) {
      state.SkipWithError("load failed");
      return;
    }
    const double l = std::chrono::duration<double>(t1 - t0).count();
    loadSeconds += l;
    floorSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(l);
    if (!compared) {
      compared = true;
      // Once: the loader read the very bytes the floor read.
      std::vector<uint8_t> again;
      mesh.SerialiseDdd(again);
      if (again.size() != floorBytes || std::memcmp(again.data(), buffer.get(), floorBytes) != 0)
        state.SkipWithError("the loaded mesh differs from the file");
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = loadSeconds / n * 1e3;
  state.counters["fread_ms"] = floorSeconds / n * 1e3;
  state.counters["floor_share"] = floorSeconds / loadSeconds;
  state.counters["file_kb"] = static_cast<double>(floorBytes) / 1024.0;
}

void ExpandAllKeyframes(benchmark::State& state) {
  MeshObjectX mesh;
  BuildMesh(mesh);
  for (auto _ : state) {
    mesh.BuildDrawData();
    benchmark::DoNotOptimize(mesh.keyframes[kKeyframes - 1].triangles.data);
  }
  if (mesh.keyframes[kKeyframes - 1].TriangleCount() != kTriangles) state.SkipWithError("wrong triangle count");
  state.counters["triangles_per_s"] = benchmark::Counter(static_cast<double>(kTriangles) * kKeyframes * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(LoadBinaryObject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ExpandAllKeyframes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
