// LzCodec in both modes, encoding and decoding 1 MB of mixed text and binary
// data, each run side by side with liblzo2 called directly (LZO1X-1 packing,
// safe LZO1X unpacking) on the same input in the same iterations. Reports
// MB/s of both and the time ratio codec / library.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "lz_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
// 1 << 20 = 1,048,576 bytes; every MB/s figure below divides by 1e6, not by this.
constexpr size_t kInputSize = 1 << 20;

// Log-like text lines interleaved with runs of binary records and noise.
const Bytes& MixedInput() {
  // Built once, on the first call, from a fixed seed, so every benchmark and every run packs
  // exactly the same bytes.
  static const Bytes input = [] {
    Bytes out;
    std::mt19937 rng(2024);
    const char* words[] = {"sprite", "bomb", "level", "score", "player", "frame", "texture", "sound", "=", " "};
    while (out.size() < kInputSize) {
      // Each pass appends one chunk of three kinds: 12 words each followed by a digit, ended by CR
      // LF; 16 four-byte records; or 48 random bytes.
      switch (rng() % 3) {
        case 0:
          for (int k = 0; k < 12; ++k) {
            for (const char* c = words[rng() % 10]; *c; ++c) out.push_back(static_cast<uint8_t>(*c));
            out.push_back(static_cast<uint8_t>('0' + rng() % 10));
          }
          out.push_back('\r');
          out.push_back('\n');
          break;
        case 1:
          for (int k = 0; k < 16; ++k) {  // little-endian records with small fields
            // Values below 1000 leave the two upper bytes of every record zero, a repetition the
            // packers can match.
            uint32_t v = rng() % 1000;
            for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
          }
          break;
        default:
          for (int k = 0; k < 48; ++k) out.push_back(static_cast<uint8_t>(rng()));
      }
    }
    // The last chunk usually runs past the limit; cutting here makes the input exactly kInputSize
    // bytes.
    out.resize(kInputSize);
    return out;
  }();
  return input;
}

Bytes LibraryPacked(const Bytes& in) {
  // Counted in lzo_align_t units with one extra element, so the area holds at least
  // LZO1X_1_MEM_COMPRESS bytes; static, so it is allocated once.
  static std::vector<lzo_align_t> work(LZO1X_1_MEM_COMPRESS / sizeof(lzo_align_t) + 1);
  // Room for input that grows when packed: for 1,048,576 bytes this is 1,048,576 + 65,536 + 67 =
  // 1,114,179 bytes.
  Bytes out(in.size() + in.size() / 16 + 64 + 3);
  lzo_uint len = 0;
  lzo1x_1_compress(in.data(), in.size(), out.data(), &len, work.data());
  // len holds the packed size written by the library; the vector is cut down to it.
  out.resize(len);
  return out;
}

using Clock = std::chrono::steady_clock;

// Each iteration runs the engine, then the baseline, timing both, but only the engine's time goes
// to SetIterationTime, so with UseManualTime the reported time is the codec's and the library
// appears only in the counters.
template <class Engine, class Baseline>
void SideBySide(benchmark::State& state, Engine engine, Baseline baseline) {
  double engineSeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    engine();
    auto t1 = Clock::now();
    baseline();
    auto t2 = Clock::now();
    double e = std::chrono::duration<double>(t1 - t0).count();
    engineSeconds += e;
    baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  // For example, 50 iterations are 52.4288 MB, and engine and library rates both divide this same
  // figure.
  const double megabytes = static_cast<double>(state.iterations()) * kInputSize / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputSize));
  state.counters["codec_MB/s"] = megabytes / engineSeconds;
  state.counters["liblzo2_MB/s"] = megabytes / baselineSeconds;
  // Above 1 means the codec took longer than liblzo2 over the same iterations.
  state.counters["time_ratio"] = engineSeconds / baselineSeconds;
}

// The mode is set before the codec's first Encode or Decode; the values come from the
// BENCHMARK_CAPTURE lines.
std::unique_ptr<LzCodec> Codec(int mode) {
  auto c = std::make_unique<LzCodec>();
  c->mode = mode;
  return c;
}

void LibraryEncode() {
  // Static buffers keep allocation out of the timed baseline and are reused by every call.
  static std::vector<lzo_align_t> work(LZO1X_1_MEM_COMPRESS / sizeof(lzo_align_t) + 1);
  static Bytes out(kInputSize + kInputSize / 16 + 64 + 3);
  lzo_uint len = 0;
  lzo1x_1_compress(MixedInput().data(), kInputSize, out.data(), &len, work.data());
  benchmark::DoNotOptimize(len);
}

void LibraryDecode() {
  // Packed by the library once, on the first call, and kept for every later one.
  static const Bytes packed = LibraryPacked(MixedInput());
  static Bytes out(kInputSize);
  // lzo1x_decompress_safe takes len as the room in out and writes back the length it decoded.
  lzo_uint len = out.size();
  lzo1x_decompress_safe(packed.data(), packed.size(), out.data(), &len, nullptr);
  benchmark::DoNotOptimize(len);
}

void Encode(benchmark::State& state, int mode) {
  auto codec = Codec(mode);
  const Bytes& in = MixedInput();
  SideBySide(state, [&] { benchmark::DoNotOptimize(codec->Encode(in.data(), static_cast<int32_t>(in.size()))); },
             LibraryEncode);
  // Taken from the last iteration's output; for example 400,000 packed bytes give about 0.38.
  state.counters["packed_ratio"] = static_cast<double>(codec->OutputLength()) / kInputSize;
}

void Decode(benchmark::State& state, int mode) {
  auto codec = Codec(mode);
  const Bytes& in = MixedInput();
  // Packed once, before timing; this copy of the packed bytes is the input of every timed Decode.
  codec->Encode(in.data(), static_cast<int32_t>(in.size()));
  const Bytes packed(codec->Output(), codec->Output() + codec->OutputLength());
  SideBySide(state, [&] { benchmark::DoNotOptimize(codec->Decode(packed.data(), static_cast<int32_t>(packed.size()))); },
             LibraryDecode);
  // The round trip is judged by length only: the last decode must give back all 1,048,576 bytes.
  if (codec->OutputLength() != static_cast<int32_t>(kInputSize)) state.SkipWithError("round trip failed");
}

}  // namespace

BENCHMARK_CAPTURE(Encode, own_format, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, own_format, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, lzo1x, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, lzo1x, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // lzo_init must succeed before any other liblzo2 call, so the program stops before any benchmark
  // runs.
  if (lzo_init() != LZO_E_OK) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
