// The WAV reader on arbitrary bytes: it must refuse or read, never crash,
// and never hand on more data than the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("wav", 0);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  WavSound sound;
  if (ReadWav(fd, sound)) {
    if (sound.data.size() > size || sound.blockAlign == 0 || sound.data.size() % sound.blockAlign != 0) abort();
    if (sound.channels < 1 || sound.channels > 2) abort();
  }
  close(fd);
  return 0;
}
