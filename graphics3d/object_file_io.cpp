/*
 * Loads a whole object file into an owned byte buffer, reads a fixed-length prefix of one, and
 * writes replacement contents through the host file calls; each reader opens and closes its own
 * descriptor.
 */
#include "object_file_io.h"

#include <sys/stat.h>

#include <cstdint>
#include <new>

#include "host_paths.h"

ObjectFileRead ReadObjectFile(const char* fileName, ObjectFileBytes& bytes) {
  // Emptying the buffer first means every failure return leaves no data and size 0.
  bytes.data.reset();
  bytes.size = 0;
  const int fd = morvane::OpenFileForReading(fileName);
  if (fd < 0) return ObjectFileRead::kCannotOpen;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) {
    morvane::CloseHostFile(fd);
    return ObjectFileRead::kCannotOpen;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  // A size beyond PTRDIFF_MAX is refused as kNoMemory before any allocation.
  if (size > static_cast<uint64_t>(PTRDIFF_MAX)) {
    morvane::CloseHostFile(fd);
    return ObjectFileRead::kNoMemory;
  }
  // An empty file still gets a one-byte buffer, so data is non-null while size stays 0.
  bytes.data.reset(new (std::nothrow) uint8_t[size > 0 ? static_cast<size_t>(size) : 1]);
  if (!bytes.data) {
    morvane::CloseHostFile(fd);
    return ObjectFileRead::kNoMemory;
  }
  // A file that shrank while being read keeps what arrived.
  bytes.size = morvane::ReadFully(fd, bytes.data.get(), static_cast<size_t>(size));
  morvane::CloseHostFile(fd);
  return ObjectFileRead::kOk;
}

bool WriteObjectFile(const char* fileName, const uint8_t* data, size_t size) {
  return morvane::ReplaceFileContents(fileName, data, size);
}

// Returns -1 when the file cannot be opened, otherwise the bytes read (possibly fewer than n, and
// 0 for n <= 0).
int ReadObjectFilePrefix(const char* fileName, uint8_t* buffer, int n) {
  const int fd = morvane::OpenFileForReading(fileName);
  if (fd < 0) return -1;
  const size_t got = n > 0 ? morvane::ReadFully(fd, buffer, static_cast<size_t>(n)) : 0;
  morvane::CloseHostFile(fd);
  return static_cast<int>(got);
}
