// Number <-> text and repeated concatenation, each against the standard
// library doing the same job in the same run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <string>

#include "engine_string.h"

namespace {
const double kValues[] = {3, 2.5, -0.25, 1.0 / 3.0, 123.456, 2e10, 0.05, 1e20, 987654321.125};
}

// The buffer is reused by every call; 48 bytes is ample for std::to_chars at precision 10 on any
// of the values above.
static void NumberToTextEngine(benchmark::State& state) {
  char out[48];
  for (auto _ : state)
    for (double v : kValues) benchmark::DoNotOptimize(NumberText(v, out));
}
BENCHMARK(NumberToTextEngine);

static void NumberToTextToChars(benchmark::State& state) {
  char out[48];
  for (auto _ : state)
    for (double v : kValues)
      benchmark::DoNotOptimize(std::to_chars(out, out + sizeof out, v, std::chars_format::general, 10).ptr);
}
BENCHMARK(NumberToTextToChars);

namespace {
// The texts include exponent forms and a number followed by letters; std::strtod stops at the
// first character it cannot use, so "42abc" gives 42.
const char* kTexts[] = {"3", "2.5", "-0.25", "0.3333333333", "123.456", "2.e+010", "5.e-002", "42abc"};
}

static void TextToNumberEngine(benchmark::State& state) {
  for (auto _ : state)
    for (const char* t : kTexts) benchmark::DoNotOptimize(TextToNumber(t));
}
BENCHMARK(TextToNumberEngine);

static void TextToNumberStrtod(benchmark::State& state) {
  for (auto _ : state)
    for (const char* t : kTexts) benchmark::DoNotOptimize(std::strtod(t, nullptr));
}
BENCHMARK(TextToNumberStrtod);

static void ConcatenateEngine(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh string per iteration, so each run measures growth from empty: Arg 100 builds 300
    // characters, Arg 10000 builds 30,000.
    EngineString s("");
    for (int i = 0; i < state.range(0); ++i) s += "abc";
    benchmark::DoNotOptimize(s.CStr());
  }
}
BENCHMARK(ConcatenateEngine)->Arg(100)->Arg(10000);

static void ConcatenateStdString(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < state.range(0); ++i) s += "abc";
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(ConcatenateStdString)->Arg(100)->Arg(10000);

BENCHMARK_MAIN();
