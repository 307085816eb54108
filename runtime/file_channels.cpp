/*
 * Serves the language's numbered file channels from a fixed table of records, each holding a host
 * file handle, a byte position and the file's size taken at opening. A channel number outside the
 * table ends the program with code 7, and any read or write on a closed channel, or any short
 * transfer, ends it with code 3. OpenFileChannel resets a record before filling it, reads advance
 * its position, and IsEndOfFile compares that position with the size. Fixed-size values travel as
 * little-endian bytes, and lines end in CR LF.
 */
#include "file_channels.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "error_state.h"
#include "host_paths.h"
#include "numbers.h"

namespace morvane {

// Retries only when a signal interrupts the read; otherwise it returns the byte count, 0 at end of
// file, or a negative value on failure.
long FileLineSource::Read(char* destination, size_t n) {
  for (;;) {
    ssize_t got = read(fd, destination, n);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

// Moves the file offset back n bytes, so those bytes are read again by the next read.
void FileLineSource::GiveBack(size_t n) { lseek(fd, -static_cast<off_t>(n), SEEK_CUR); }

}  // namespace morvane

void FileChannelTable::CloseAll() {
  for (FileChannel& c : channels) {
    morvane::CloseHostFile(c.handle);
    c = FileChannel{};
  }
}

namespace {

// The channel's record; a number outside 0..7 ends the program with code 7.
FileChannel& Channel(double number) {
  // The negated test also catches NaN, because every comparison with NaN is false.
  if (!(number >= 0 && number < FileChannelTable::kCount)) FailWithError(7);
  return FileChannels.channels[morvane::ToInt(number)];
}

// The channel for a read or write: closed ends the program with code 3.
FileChannel& OpenChannel(double number) {
  FileChannel& c = Channel(number);
  if (c.handle < 0) FailWithError(3);
  return c;
}

// Reads exactly n bytes for a fixed-size value; anything less is fatal.
void ReadExactly(double number, void* buffer, size_t n) {
  FileChannel& c = OpenChannel(number);
  // The position grows by the requested count before reading; a short read is fatal anyway.
  c.position += static_cast<uint32_t>(n);
  if (morvane::ReadFully(c.handle, buffer, n) != n) FailWithError(3);
}

void WriteExactly(double number, const void* buffer, size_t n) {
  FileChannel& c = OpenChannel(number);
  if (!morvane::WriteFully(c.handle, buffer, n)) FailWithError(3);
}

uint64_t ReadLittleEndian(double channel, size_t n) {
  unsigned char bytes[8];
  ReadExactly(channel, bytes, n);
  uint64_t v = 0;
  // Bytes are folded from the last to the first, so {0x34, 0x12} with n 2 gives 0x1234.
  for (size_t i = n; i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

void WriteLittleEndian(double channel, uint64_t v, size_t n) {
  unsigned char bytes[8];
  // The lowest byte goes first, so 0x1234 with n 2 writes 0x34 and then 0x12.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  WriteExactly(channel, bytes, n);
}

uint32_t SizeOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  // A size beyond 32 bits is clamped to 0xFFFFFFFF, and a failed fstat gives 0.
  return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

}  // namespace

double OpenFileChannel(double channel, const EngineString& name, double mode) {
  FileChannel& c = Channel(channel);
  // Whatever the channel held before is closed and cleared, even when the new open then fails.
  morvane::CloseHostFile(c.handle);
  c = FileChannel{};
  // A nonzero mode opens an existing file for reading and records its size; mode 0 creates a fresh
  // file for writing.
  if (mode != 0) {
    int fd = morvane::OpenFileForReading(name.CStr());
    if (fd < 0) return 0;
    c.handle = fd;
    c.size = SizeOf(fd);
  } else {
    int fd = morvane::CreateFileFresh(name.CStr());
    if (fd < 0) return 0;
    c.handle = fd;
  }
  return 1;
}

void CloseFileChannel(double channel) {
  FileChannel& c = Channel(channel);
  morvane::CloseHostFile(c.handle);
  c = FileChannel{};
}

double IsEndOfFile(double channel) {
  const FileChannel& c = Channel(channel);
  // A closed channel is not fatal here; the size is the one taken when the file was opened.
  return morvane::Truth(c.position >= c.size);
}

void ReadFileByte(double channel, double& number) { number = static_cast<double>(ReadLittleEndian(channel, 1)); }
void ReadFileWord(double channel, double& number) { number = static_cast<double>(ReadLittleEndian(channel, 2)); }
void ReadFileLong(double channel, double& number) { number = static_cast<double>(ReadLittleEndian(channel, 4)); }

void ReadFileDouble(double channel, double& number) {
  uint64_t bits = ReadLittleEndian(channel, 8);
  std::memcpy(&number, &bits, sizeof number);
}

void ReadFileChars(double channel, EngineString& text, double count) {
  // A count of zero or less gives empty text without checking the channel, even a closed one.
  int n = morvane::ToInt(count);
  if (n <= 0) {
    text = "";
    return;
  }
  FileChannel& c = OpenChannel(channel);
  c.position += static_cast<uint32_t>(n);
  // A count beyond what the file still holds can only end in a short read:
  // refuse it before asking for the memory.
  struct stat st;
  off_t here = lseek(c.handle, 0, SEEK_CUR);
  // With 10 bytes left and a count of 20, the program ends here before allocating 21 bytes.
  if (fstat(c.handle, &st) != 0 || here < 0 || st.st_size - here < n) FailWithError(3);
  // The extra zero byte ends the text, and a NUL among the read bytes cuts it short.
  std::vector<char> buffer(static_cast<size_t>(n) + 1, 0);
  if (morvane::ReadFully(c.handle, buffer.data(), static_cast<size_t>(n)) != static_cast<size_t>(n)) FailWithError(3);
  text = buffer.data();
}

void ReadFileLine(double channel, EngineString& text) {
  FileChannel& c = Channel(channel);
  char* buffer = text.GetBuffer(morvane::kLineLimit);
  std::memset(buffer, 0, morvane::kLineLimit);
  // The buffer is zeroed and recounted first, so the text is left empty when a closed channel ends
  // the program.
  if (c.handle < 0) {
    text.RecountLength();
    FailWithError(3);
  }
  morvane::FileLineSource source{c.handle};
  morvane::LineResult r = morvane::ReadLinePieces(source, buffer, morvane::kLineLimit);
  c.position += static_cast<uint32_t>(r.consumed);
  text.RecountLength();
  // Only NoData and Failed are fatal; any other status keeps the text that was read.
  if (r.status == morvane::LineStatus::NoData || r.status == morvane::LineStatus::Failed) FailWithError(3);
}

void ReadFileLineNumber(double channel, double& number) {
  EngineString line;
  ReadFileLine(channel, line);
  number = TextToNumber(line.CStr());
}

void WriteFileByte(double channel, double value) {
  // The integer passes through uint32_t, and only its low n bytes are written, so a word write of
  // 70000 stores 4464.
  WriteLittleEndian(channel, static_cast<uint32_t>(morvane::ToInt(value)), 1);
}
void WriteFileWord(double channel, double value) {
  WriteLittleEndian(channel, static_cast<uint32_t>(morvane::ToInt(value)), 2);
}
void WriteFileLong(double channel, double value) {
  WriteLittleEndian(channel, static_cast<uint32_t>(morvane::ToInt(value)), 4);
}

void WriteFileDouble(double channel, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteLittleEndian(channel, bits, 8);
}

void WriteFileChars(double channel, const EngineString& text) {
  // No line end and no NUL are written.
  WriteExactly(channel, text.CStr(), std::strlen(text.CStr()));
}

void WriteFileLine(double channel, const EngineString& text) {
  std::string line(text.CStr());
  // The text and its CR LF go out in one write.
  line += "\r\n";
  WriteExactly(channel, line.data(), line.size());
}

void WriteFileLineNumber(double channel, double number) { WriteFileLine(channel, EngineString(number)); }

double GetFileSizeByName(const EngineString& name) {
  int fd = morvane::OpenFileForReading(name.CStr());
  // A file that cannot be opened reports size 0, the same as an empty file.
  if (fd < 0) return 0;
  uint32_t size = SizeOf(fd);
  morvane::CloseHostFile(fd);
  return size;
}

void DeleteFileByName(const EngineString& name) {
  std::string path;
  // Nothing is removed when the name does not resolve, and unlink failures are ignored.
  if (morvane::ResolveHostPath(name.CStr(), path)) unlink(path.c_str());
}

double ToForwardSlashes(EngineString& text) {
  // Backslashes are replaced in place up to the NUL, so the length is unchanged and needs no
  // recount.
  for (uint32_t i = 0; i < text.capacity && text.buffer[i]; ++i)
    if (text.buffer[i] == '\\') text.buffer[i] = '/';
  return text.Length();
}
