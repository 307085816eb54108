// The fast approximations and element-by-element array growth, each timed in
// the same run as its baseline (the library call, std::vector), with the
// ratio baseline / engine reported as the counter "speedup".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine_array.h"
#include "maths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both sides run and are timed in every iteration; without manual time the framework's own figure
// covers both plus the clock reads, so the counters are the comparison.
template <class Engine, class Baseline>
void Compare(benchmark::State& state, Engine engine, Baseline baseline) {
  double engineNs = 0, baselineNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    engine();
    const auto t1 = Clock::now();
    baseline();
    const auto t2 = Clock::now();
    engineNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baselineNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["engine_ns"] = engineNs / runs;
  state.counters["baseline_ns"] = baselineNs / runs;
  // Per-iteration averages: 200 ns for the baseline against 50 ns for the engine gives a speedup
  // of 4; 0 when the engine measured no time.
  state.counters["speedup"] = engineNs > 0 ? baselineNs / engineNs : 0;
}

std::vector<double> Angles() {
  std::vector<double> angles;
  // 1024 angles in degrees from -300 to 446.79, so they span negative and positive values and more
  // than one turn.
  for (int i = 0; i < 1024; ++i) angles.push_back(i * 0.73 - 300);
  return angles;
}

}  // namespace

static void FastSineAgainstLibrarySine(benchmark::State& state) {
  const std::vector<double> angles = Angles();
  Compare(
      state,
      [&] {
        double sum = 0;
        for (double a : angles) sum += FastSineDeg(a);
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        double sum = 0;
        // The constant is pi / 180, turning degrees into radians so both sides take the same
        // angles.
        for (double a : angles) sum += std::sin(a * 0.017453292519943295);
        benchmark::DoNotOptimize(sum);
      });
}
BENCHMARK(FastSineAgainstLibrarySine);

static void FastInvSqrtAgainstLibrary(benchmark::State& state) {
  std::vector<float> values;
  // Values from 0.37 to 378.88, all positive, so every inverse square root is finite.
  for (int i = 1; i <= 1024; ++i) values.push_back(i * 0.37f);
  Compare(
      state,
      [&] {
        float sum = 0;
        for (float v : values) sum += FastInvSqrt(v);
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        float sum = 0;
        for (float v : values) sum += 1.0f / std::sqrt(v);
        benchmark::DoNotOptimize(sum);
      });
}
BENCHMARK(FastInvSqrtAgainstLibrary);

static void AppendAgainstVector(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Compare(
      state,
      [&] {
        // A new array per iteration, so growth from empty is measured each time, for 16 and for
        // 1000 elements.
        EngineArray<double> a;
        for (int i = 0; i < n; ++i) a.Append(i);
        benchmark::DoNotOptimize(a.data);
      },
      [&] {
        std::vector<double> v;
        for (int i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
      });
}
BENCHMARK(AppendAgainstVector)->Arg(16)->Arg(1000);

static void RandomIntCycle(benchmark::State& state) {
  // A fixed seed makes the sequence of draws the same on every run; this benchmark has no
  // baseline.
  RandomGenerator.Seed(12345);
  for (auto _ : state) benchmark::DoNotOptimize(GetRandomInt(100));
}
BENCHMARK(RandomIntCycle);

BENCHMARK_MAIN();
