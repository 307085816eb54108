#include "wav_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "runtime/host_paths.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Skips `bytes` from the current position; false when that leaves the file.
bool Skip(int fd, uint64_t bytes, uint64_t fileSize) {
  off_t here = lseek(fd, 0, SEEK_CUR);
  if (here < 0 || static_cast<uint64_t>(here) + bytes > fileSize) return false;
  return lseek(fd, static_cast<off_t>(here + bytes), SEEK_SET) >= 0;
}

}  // namespace

bool ReadWav(int fd, WavSound& sound) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  if (lseek(fd, 0, SEEK_SET) != 0) return false;

  // RIFF header (12 bytes) and the "fmt " chunk header with its 16 bytes of
  // format. The identifiers are not examined; the chunk order is what counts.
  uint8_t head[36];
  if (morvane::ReadFully(fd, head, sizeof head) != sizeof head) return false;
  const uint32_t fmtSize = Le32(head + 16);
  const uint16_t channels = Le16(head + 22);
  const uint32_t rate = Le32(head + 24);
  const uint16_t blockAlign = Le16(head + 32);
  const uint16_t bits = Le16(head + 34);
  if (fmtSize > 16 && !Skip(fd, fmtSize - 16, fileSize)) return false;

  uint8_t chunk[8];
  if (morvane::ReadFully(fd, chunk, 8) != 8) return false;
  if (std::memcmp(chunk, "fact", 4) == 0) {
    if (!Skip(fd, Le32(chunk + 4), fileSize)) return false;
    if (morvane::ReadFully(fd, chunk, 8) != 8) return false;
  }
  if (std::memcmp(chunk, "data", 4) != 0) return false;
  const uint32_t dataSize = Le32(chunk + 4);
  off_t here = lseek(fd, 0, SEEK_CUR);
  if (here < 0 || static_cast<uint64_t>(here) + dataSize > fileSize) return false;

  // The format is always taken as PCM; a file with fewer than 2 channels is
  // mono, 2 or more stereo, and the block alignment must fit that.
  const uint16_t usedChannels = channels < 2 ? 1 : 2;
  if (bits != 8 && bits != 16) return false;
  if (rate == 0 || blockAlign != usedChannels * bits / 8) return false;

  sound.channels = usedChannels;
  sound.sampleRate = rate;
  sound.blockAlign = blockAlign;
  sound.bitsPerSample = bits;
  sound.data.resize(dataSize - dataSize % blockAlign);
  return morvane::ReadFully(fd, sound.data.data(), sound.data.size()) == sound.data.size();
}

bool LoadWavFile(const char* name, WavSound& sound) {
  int fd = morvane::OpenFileForReading(name);
  if (fd < 0) return false;
  bool ok = ReadWav(fd, sound);
  morvane::CloseHostFile(fd);
  return ok;
}
