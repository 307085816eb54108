// File channels: the eight numbered channels through which a program reads
// and writes files, and the small file commands that work by name.
//
// A channel is opened for reading an existing regular file or for writing a
// fresh one. Numbers on file are little-endian (byte, word, long) or the 8
// bytes of an IEEE double; written text lines end in CR LF. A channel number
// outside 0..7 (NaN included; fractions are truncated after the range test)
// ends the program with code 7; a failed or short read or write, and any
// access to a closed channel, end it with code 3.
//
// The line reader shared with the line-data and INI files lives here too:
// pieces of at most 64 bytes, the line feed ends a line and a carriage return
// before it is dropped, bytes read past the line are given back.
//
// Relies on host_paths.h (every open), EngineString and the error record.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine_string.h"

// One channel: the open file (-1 when closed), its size when opened for
// reading (0 for writing), and the bytes that reads have consumed.
struct FileChannel {
  int handle = -1;
  uint32_t size = 0;
  uint32_t position = 0;
};

// The static table of channels 0..7; every open channel is closed at exit.
class FileChannelTable {
 public:
  static constexpr int kCount = 8;

  FileChannelTable() = default;
  FileChannelTable(const FileChannelTable&) = delete;
  FileChannelTable& operator=(const FileChannelTable&) = delete;
  ~FileChannelTable() { CloseAll(); }

  void CloseAll();

  FileChannel channels[kCount];
};

// Defined with the runtime's other static tables.
extern FileChannelTable FileChannels;

// Commands. "Fills" means the caller's variable is written.
double OpenFileChannel(double channel, const EngineString& name, double mode);
void CloseFileChannel(double channel);
double IsEndOfFile(double channel);

void ReadFileByte(double channel, double& number);
void ReadFileWord(double channel, double& number);
void ReadFileLong(double channel, double& number);
void ReadFileDouble(double channel, double& number);
// Count <= 0 empties the text and touches no channel; otherwise exactly count
// bytes are read and the text is those up to the first zero byte.
void ReadFileChars(double channel, EngineString& text, double count);
void ReadFileLine(double channel, EngineString& text);
void ReadFileLineNumber(double channel, double& number);

void WriteFileByte(double channel, double value);
void WriteFileWord(double channel, double value);
void WriteFileLong(double channel, double value);
void WriteFileDouble(double channel, double value);
void WriteFileChars(double channel, const EngineString& text);
void WriteFileLine(double channel, const EngineString& text);
void WriteFileLineNumber(double channel, double number);

// Size in bytes of the named file (saturated to 32 bits); 0 when it cannot be
// opened.
double GetFileSizeByName(const EngineString& name);
void DeleteFileByName(const EngineString& name);
// Turns every '\' of the caller's text into '/'; returns the length.
double ToForwardSlashes(EngineString& text);

namespace morvane {

// ---- The shared line reader --------------------------------------------

enum class LineStatus {
  Line,    // a line ended by a line feed or by the end of the data
  Cut,     // limit bytes without a line feed: the line goes on after them
  NoData,  // nothing left to read at the start of the line
  Failed,  // the source reported an error
};

struct LineResult {
  LineStatus status;
  uint32_t length;   // up to the first zero byte
  int64_t consumed;  // what the reader's position advances by (see below)
};

constexpr size_t kLinePiece = 64;
constexpr size_t kLineLimit = 1024;

// Reads one line into out, which must hold limit + 1 bytes; out is cleared
// first and always ends up NUL-terminated. Source needs
//   long Read(char* destination, size_t n)  (bytes read, 0 at end, <0 error)
//   void GiveBack(size_t n)                 (the last n bytes are read again)
// A line that the end of the data ends, whatever its length, is a line: it is
// treated as if a line feed followed its last byte, which is why consumed
// then counts one byte more than the data held.
template <class Source>
LineResult ReadLinePieces(Source& source, char* out, size_t limit) {
  std::memset(out, 0, limit + 1);
  size_t filled = 0;
  int64_t consumed = 0;
  while (filled < limit) {
    size_t ask = limit - filled < kLinePiece ? limit - filled : kLinePiece;
    long got = source.Read(out + filled, ask);
    if (got < 0) return {LineStatus::Failed, 0, consumed};
    if (got == 0 && filled == 0) return {LineStatus::NoData, 0, consumed};
    consumed += got;
    char* piece = out + filled;
    size_t end;
    if (auto* lf = static_cast<char*>(std::memchr(piece, '\n', static_cast<size_t>(got)))) {
      end = filled + static_cast<size_t>(lf - piece);
      size_t after = filled + static_cast<size_t>(got) - (end + 1);
      if (after) source.GiveBack(after);
      consumed -= static_cast<int64_t>(after);
    } else if (static_cast<size_t>(got) < ask) {
      end = filled + static_cast<size_t>(got);
      consumed += 1;
    } else {
      filled += static_cast<size_t>(got);
      continue;
    }
    std::memset(out + end, 0, limit + 1 - end);
    if (end > 0 && out[end - 1] == '\r') out[end - 1] = 0;
    return {LineStatus::Line, static_cast<uint32_t>(strnlen(out, limit)), consumed};
  }
  return {LineStatus::Cut, static_cast<uint32_t>(strnlen(out, limit)), consumed};
}

// A line source over an open file descriptor.
struct FileLineSource {
  int fd;
  long Read(char* destination, size_t n);
  void GiveBack(size_t n);
};

// A line source over bytes in memory.
struct MemoryLineSource {
  const char* data;
  size_t size;
  size_t offset = 0;
  long Read(char* destination, size_t n) {
    size_t left = size - offset;
    if (n > left) n = left;
    if (n) std::memcpy(destination, data + offset, n);
    offset += n;
    return static_cast<long>(n);
  }
  void GiveBack(size_t n) { offset -= n < offset ? n : offset; }
};

// Trailing bytes that, read as signed 8-bit values, are 31 or less (the
// control codes and every byte from 128 up) are cut off the text's end.
inline size_t TrimmedLength(const char* text, size_t length) {
  while (length > 0 && static_cast<signed char>(text[length - 1]) <= 31) --length;
  return length;
}

}  // namespace morvane
