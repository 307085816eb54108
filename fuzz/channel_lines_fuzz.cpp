// The line reader of the file channels on any bytes: in memory, pieces and
// lines never overrun the buffer and account for every byte; through a real
// channel, reading lines until the end of file never fails before it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "file_channels.h"
#include "host_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory: the positions add up to the data (one more for a last line
  // that no line feed ends).
  morvane::MemoryLineSource source{reinterpret_cast<const char*>(data), size};
  char line[morvane::kLineLimit + 1];
  int64_t position = 0;
  for (;;) {
    morvane::LineResult r = morvane::ReadLinePieces(source, line, morvane::kLineLimit);
    if (r.status == morvane::LineStatus::NoData) break;
    if (r.length > morvane::kLineLimit || line[r.length] != 0 || line[morvane::kLineLimit] != 0) __builtin_trap();
    position += r.consumed;
    const int64_t offset = static_cast<int64_t>(source.offset);
    const bool atEnd = source.offset == size;
    if (position != offset && !(atEnd && position == offset + 1)) __builtin_trap();
  }
  if (position != static_cast<int64_t>(size) && position != static_cast<int64_t>(size) + 1) __builtin_trap();

  // Through a channel.
  static int fd = memfd_create("channel", 0);
  static char name[64];
  if (fd < 0) return 0;
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return 0;
  if (!morvane::WriteFully(fd, data, size)) return 0;
  if (OpenFileChannel(0, name, 1) != 1) return 0;
  EngineString text;
  while (IsEndOfFile(0) == 0) {
    ReadFileLine(0, text);
    if (static_cast<size_t>(text.Length()) > morvane::kLineLimit) __builtin_trap();
  }
  CloseFileChannel(0);
  return 0;
}
