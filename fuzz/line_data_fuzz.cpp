// The line-data loader on any file: every slot stays terminated, the
// highest line is within the store, and reads of any line answer without
// touching memory outside their slot.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host_paths.h"
#include "line_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("line-data", 0);
  static char name[64];
  if (fd < 0) return 0;
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return 0;
  if (!morvane::WriteFully(fd, data, size)) return 0;

  LineFiles.Select(nullptr);
  EngineString file = name;
  EngineString text;
  ReadLineFileText(file, 0, text);
  if (LineFiles.highest < 0 || LineFiles.highest >= LineFileCache::kLines) __builtin_trap();
  for (int i = 0; i < LineFileCache::kLines; ++i)
    if (strnlen(LineFiles.Line(i), LineFileCache::kSlotSize) >= LineFileCache::kSlotSize) __builtin_trap();
  for (int i = 0; i <= LineFiles.highest + 1 && i < LineFileCache::kLines; ++i) {
    double number;
    ReadLineFileNumber(file, i, number);
  }
  LineFiles.dirty = 0;  // the memory file is never written back
  LineFiles.Select(nullptr);
  return 0;
}
