// Builds small RIFF WAVE files for the sound, music and reader tests: a
// well-formed file by default, and every field a test may want to damage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct WavSpec {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t sampleRate = 22050;
  uint16_t bitsPerSample = 16;
  int blockAlign = -1;       // -1: channels x bits / 8
  uint32_t fmtExtra = 0;     // bytes beyond the 16 of the "fmt " chunk
  int factSize = -1;         // -1: no "fact" chunk
  bool factSizeLies = false; // the "fact" header claims far more than follows
  std::string extraChunk;    // a chunk of this id (4 chars) before "data"
  bool dataSizeLies = false; // the "data" header claims more than follows
  std::vector<uint8_t> data; // the samples
};

inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> MakeWav(const WavSpec& s) {
  std::vector<uint8_t> out;
  auto id = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  id("RIFF");
  PutLe(out, 0, 4);  // patched below
  id("WAVE");
  id("fmt ");
  PutLe(out, 16 + s.fmtExtra, 4);
  PutLe(out, s.formatTag, 2);
  PutLe(out, s.channels, 2);
  PutLe(out, s.sampleRate, 4);
  uint16_t align = s.blockAlign >= 0 ? static_cast<uint16_t>(s.blockAlign)
                                     : static_cast<uint16_t>(s.channels * s.bitsPerSample / 8);
  PutLe(out, align * s.sampleRate, 4);
  PutLe(out, align, 2);
  PutLe(out, s.bitsPerSample, 2);
  out.insert(out.end(), s.fmtExtra, 0);
  if (s.factSize >= 0) {
    id("fact");
    PutLe(out, s.factSizeLies ? 0x7FFFFFF0u : static_cast<uint32_t>(s.factSize), 4);
    out.insert(out.end(), static_cast<size_t>(s.factSize), 0x11);
  }
  if (!s.extraChunk.empty()) {
    id(s.extraChunk.c_str());
    PutLe(out, 4, 4);
    PutLe(out, 0, 4);
  }
  id("data");
  PutLe(out, static_cast<uint32_t>(s.data.size()) + (s.dataSizeLies ? 1000 : 0), 4);
  out.insert(out.end(), s.data.begin(), s.data.end());
  uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return out;
}

// 16-bit samples of one constant value on every channel, `ms` long.
inline std::vector<uint8_t> ConstantPcm16(int channels, uint32_t rate, int ms, int16_t value) {
  std::vector<uint8_t> out;
  size_t frames = static_cast<size_t>(rate) * ms / 1000;
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) PutLe(out, static_cast<uint16_t>(value), 2);
  return out;
}

// A stereo 16-bit 22050 Hz file of the given length and sample value.
inline std::vector<uint8_t> ToneWav(int ms, int16_t value = 12000) {
  WavSpec s;
  s.data = ConstantPcm16(2, 22050, ms, value);
  return MakeWav(s);
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A fresh folder for one test's files.
inline std::string MakeTestFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string folder = base + "/morvane_sound_XXXXXX";
  std::vector<char> buf(folder.begin(), folder.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return {};
  return std::string(buf.data());
}
