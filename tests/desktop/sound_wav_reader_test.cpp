// The WAV reader: what it accepts, what it refuses, and that it trusts no
// length the file states.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "sound_wav_writer.h"
#include "wav_reader.h"

namespace {

// The bytes as an open descriptor, the form the reader works on.
int MemoryFile(const std::vector<uint8_t>& bytes) {
  int fd = memfd_create("wav", 0);
  if (fd < 0) return -1;
  // An empty vector skips the write and leaves a zero-length file, which the "empty file" refusal
  // case needs; a short write closes the descriptor and returns -1 instead of handing back a
  // partly written file.
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Read(const std::vector<uint8_t>& bytes, WavSound& sound) {
  // memfd_create gives an in-memory file with a real descriptor, so the reader runs on a
  // descriptor as it does with disk files, and no file is left behind.
  int fd = MemoryFile(bytes);
  EXPECT_GE(fd, 0);
  bool ok = ReadWav(fd, sound);
  // The descriptor is closed whatever ReadWav returns, so the case loops open no lasting
  // descriptors.
  close(fd);
  return ok;
}

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  // Each byte is i * 7 + 3 truncated to 8 bits, for example i = 37 gives 262, stored as 6, so a
  // shifted or dropped byte breaks the later equality check.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

struct AcceptCase {
  const char* what;
  WavSpec spec;
  uint16_t channels, bits, blockAlign;
  size_t dataBytes;
};

WavSpec With(void (*edit)(WavSpec&)) {
  WavSpec s;
  // Every spec starts from 400 bytes of data; edit changes only the fields its case is about, and
  // all other fields keep WavSpec's defaults.
  s.data = Ramp(400);
  edit(s);
  return s;
}

TEST(WavReader, AcceptsPlayablePcmLayouts) {
  // 400 is a whole number of frames for every layout here, so each case keeps all 400 bytes,
  // except the empty one; with 403 bytes, the 3 bytes of the unfinished 4-byte frame are dropped.
  const AcceptCase cases[] = {
      {"16-bit stereo", With([](WavSpec&) {}), 2, 16, 4, 400},
      {"8-bit mono", With([](WavSpec& s) { s.channels = 1; s.bitsPerSample = 8; }), 1, 8, 1, 400},
      {"16-bit mono", With([](WavSpec& s) { s.channels = 1; }), 1, 16, 2, 400},
      {"fmt chunk of 18 bytes", With([](WavSpec& s) { s.fmtExtra = 2; }), 2, 16, 4, 400},
      {"fmt chunk of 40 bytes", With([](WavSpec& s) { s.fmtExtra = 24; }), 2, 16, 4, 400},
      {"fact chunk", With([](WavSpec& s) { s.factSize = 4; }), 2, 16, 4, 400},
      {"fact chunk longer than 1040 bytes", With([](WavSpec& s) { s.factSize = 5000; }), 2, 16, 4, 400},
      {"format tag other than PCM taken as PCM", With([](WavSpec& s) { s.formatTag = 3; }), 2, 16, 4, 400},
      {"no channels counts as mono", With([](WavSpec& s) { s.channels = 0; s.blockAlign = 2; }), 1, 16, 2, 400},
      {"partial last frame dropped", With([](WavSpec& s) { s.data = Ramp(403); }), 2, 16, 4, 400},
      {"empty data chunk", With([](WavSpec& s) { s.data.clear(); }), 2, 16, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WavSound sound;
    ASSERT_TRUE(Read(MakeWav(c.spec), sound));
    EXPECT_EQ(sound.channels, c.channels);
    EXPECT_EQ(sound.bitsPerSample, c.bits);
    EXPECT_EQ(sound.blockAlign, c.blockAlign);
    EXPECT_EQ(sound.sampleRate, 22050u);
    ASSERT_EQ(sound.data.size(), c.dataBytes);
    // For the 403-byte case this compares only the first 400 written bytes, the part the reader
    // keeps.
    EXPECT_TRUE(std::equal(sound.data.begin(), sound.data.end(), c.spec.data.begin()));
  }
}

TEST(WavReader, RefusesDamagedOrUnplayableFiles) {
  struct RefuseCase {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto wav = [](void (*edit)(WavSpec&)) { return MakeWav(With(edit)); };
  std::vector<uint8_t> full = wav([](WavSpec&) {});
  // The truncated cases are prefixes of one valid file, cut to 35 bytes, to 36 bytes and to one
  // byte short of its end.
  const RefuseCase cases[] = {
      {"empty file", {}},
      {"shorter than the headers", std::vector<uint8_t>(full.begin(), full.begin() + 35)},
      {"no chunk after fmt", std::vector<uint8_t>(full.begin(), full.begin() + 36)},
      {"data chunk longer than the file", wav([](WavSpec& s) { s.dataSizeLies = true; })},
      {"data cut short", std::vector<uint8_t>(full.begin(), full.end() - 1)},
      {"fact chunk longer than the file", wav([](WavSpec& s) { s.factSize = 4; s.factSizeLies = true; })},
      {"other chunk before data", wav([](WavSpec& s) { s.extraChunk = "LIST"; })},
      {"four channels", wav([](WavSpec& s) { s.channels = 4; })},
      {"block alignment too large", wav([](WavSpec& s) { s.blockAlign = 8; })},
      {"block alignment zero", wav([](WavSpec& s) { s.blockAlign = 0; })},
      {"24-bit samples", wav([](WavSpec& s) { s.bitsPerSample = 24; })},
      {"sample rate zero", wav([](WavSpec& s) { s.sampleRate = 0; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WavSound sound;
    EXPECT_FALSE(Read(c.bytes, sound));
  }
}

TEST(WavReader, FmtLengthBeyondTheFileFails) {
  std::vector<uint8_t> bytes = MakeWav(With([](WavSpec&) {}));
  // Offsets 16 to 19 hold the little-endian size of the chunk that follows the 12-byte RIFF header
  // and the "fmt " id, so all four bytes set give 0xFFFFFFFF.
  bytes[16] = 0xFF;  // the "fmt " chunk claims about 4 GB
  bytes[17] = 0xFF;
  bytes[18] = 0xFF;
  bytes[19] = 0xFF;
  WavSound sound;
  EXPECT_FALSE(Read(bytes, sound));
}

TEST(WavReader, LoadsByNameWithEitherSeparatorAndAnyCase) {
  std::string folder = MakeTestFolder();
  ASSERT_FALSE(folder.empty());
  std::filesystem::create_directory(folder + "/Sounds");
  ASSERT_TRUE(WriteFile(folder + "/Sounds/Boom.wav", MakeWav(With([](WavSpec&) {}))));
  WavSound sound;
  // The path uses backslashes and other letter cases than the file written, so the load succeeds
  // only if separators are mapped and names match regardless of case.
  EXPECT_TRUE(LoadWavFile((folder + "\\sounds\\BOOM.WAV").c_str(), sound));
  EXPECT_EQ(sound.data.size(), 400u);
  EXPECT_FALSE(LoadWavFile((folder + "/Sounds/missing.wav").c_str(), sound));
  // A path naming a folder is refused, like a missing file or an empty name.
  EXPECT_FALSE(LoadWavFile((folder + "/Sounds").c_str(), sound));  // a folder
  EXPECT_FALSE(LoadWavFile("", sound));
  std::filesystem::remove_all(folder);
}

}  // namespace
