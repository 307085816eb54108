// How the 3D data reaches files: the one place that turns an object file
// name into bytes and back. The desktop goes through the runtime's host
// path rule (separators and case as the file commands treat them); a binding
// with another rule replaces this one file.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>

enum class ObjectFileRead { kOk, kCannotOpen, kNoMemory };

// Reads the whole named file into bytes (emptied first).
ObjectFileRead ReadObjectFile(const char* fileName, std::vector<uint8_t>& bytes);
// Writes the bytes as the file's new content (the old content stays when the
// write fails). False on failure.
bool WriteObjectFile(const char* fileName, const uint8_t* data, size_t size);
