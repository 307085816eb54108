// How the 3D data reaches files: the one place that turns an object file
// name into bytes and back. The desktop goes through the runtime's host
// path rule (separators and case as the file commands treat them); a binding
// with another rule replaces this one file.
#pragma once

#include <cstddef>
#include <cstdint>

#include <memory>

enum class ObjectFileRead { kOk, kCannotOpen, kNoMemory };

// A whole file's bytes (not zero-filled before the read).
struct ObjectFileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// Reads the whole named file (bytes emptied first).
ObjectFileRead ReadObjectFile(const char* fileName, ObjectFileBytes& bytes);
// Writes the bytes as the file's new content (the old content stays when the
// write fails). False on failure.
bool WriteObjectFile(const char* fileName, const uint8_t* data, size_t size);

// Reads up to n bytes from the start of the named file; the count read, or
// -1 when the file cannot be opened.
int ReadObjectFilePrefix(const char* fileName, uint8_t* buffer, int n);
