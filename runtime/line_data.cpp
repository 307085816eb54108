#include "line_data.h"

#include <cstring>

#include "error_state.h"
#include "file_channels.h"
#include "host_paths.h"
#include "numbers.h"

namespace {

// A line number that names a slot: truncated, then tested as unsigned, so
// negative numbers count as too large.
bool LineIndex(double line, int& index) {
  index = morvane::ToInt(line);
  return static_cast<unsigned>(index) < static_cast<unsigned>(LineFileCache::kLines);
}

// A line that filled its slot exactly may end right there: its LF (or CR LF)
// belongs to it, not to the next slot, or every later line would move down
// by one and a write-back would save an extra empty line.
void TakeLineEnd(morvane::FileLineSource& source) {
  char end[2];
  long got = source.Read(end, 2);
  if (got <= 0) return;
  size_t taken = 0;
  if (end[0] == '\n') {
    taken = 1;
  } else if (got == 2 && end[0] == '\r' && end[1] == '\n') {
    taken = 2;
  }
  if (static_cast<size_t>(got) > taken) source.GiveBack(static_cast<size_t>(got) - taken);
}

}  // namespace

LineFileCache::LineFileCache() { std::memset(lines, 0, sizeof lines); }

void LineFileCache::Clear() {
  std::memset(lines, 0, sizeof lines);
  dirty = 0;
  name.clear();
  highest = 0;
}

void LineFileCache::WriteBack() {
  std::string content;
  for (int i = 0; i <= highest; ++i) {
    content += lines[i];
    content += "\r\n";
  }
  // A failed write leaves the old file as it was; nothing is reported.
  morvane::ReplaceFileContents(name.c_str(), content.data(), content.size());
}

double LineFileCache::Select(const char* newName) {
  if (newName && *newName && name == newName) return 0;
  if (!name.empty() && dirty) WriteBack();
  Clear();
  if (!newName || !*newName) return 0;

  name = newName;
  std::string resolved;
  if (!morvane::ResolveMediaForReading(newName, resolved)) {
    SetErrorCode(3);
    return 3;
  }
  int fd = morvane::OpenFileForReading(resolved.c_str());
  if (fd < 0) {
    SetErrorCode(3);
    return 3;
  }
  morvane::FileLineSource source{fd};
  for (int i = 0; i < kLines; ++i) {
    // One byte short of the slot, so every slot keeps its terminator; a
    // longer line goes on in the next slot.
    morvane::LineResult r = morvane::ReadLinePieces(source, lines[i], kSlotSize - 1);
    if (r.status == morvane::LineStatus::NoData || r.status == morvane::LineStatus::Failed) {
      lines[i][0] = 0;
      break;
    }
    if (r.status == morvane::LineStatus::Cut) TakeLineEnd(source);
    highest = i;
  }
  morvane::CloseHostFile(fd);
  return 0;
}

void LineFileCache::Store(int i, const char* text) {
  size_t n = strnlen(text, kSlotSize - 1);
  std::memcpy(lines[i], text, n);
  std::memset(lines[i] + n, 0, kSlotSize - n);
  if (i > highest) highest = i;
  dirty = 1;
}

double ReadLineFileText(const EngineString& file, double line, EngineString& text) {
  int index;
  if (!LineIndex(line, index)) {
    text = "NO_DATA";
    return SetErrorCode(7);
  }
  double result = LineFiles.Select(file.CStr());
  if (result != 0) {
    text = "NO_FILE";
    return result;
  }
  const char* slot = LineFiles.Line(index);
  size_t length = morvane::TrimmedLength(slot, strnlen(slot, LineFileCache::kSlotSize));
  if (length == 0) {
    text = "NO_DATA";
  } else {
    std::string kept(slot, length);
    text = kept.c_str();
  }
  return 0;
}

double ReadLineFileNumber(const EngineString& file, double line, double& number) {
  EngineString text;
  double result = ReadLineFileText(file, line, text);
  number = TextToNumber(text.CStr());
  return result;
}

void WriteLineFileText(const EngineString& file, double line, const EngineString& text) {
  int index;
  if (!LineIndex(line, index)) {
    SetErrorCode(7);
    return;
  }
  // A file that cannot be loaded still becomes current, empty: the write
  // creates it at the next write-back.
  LineFiles.Select(file.CStr());
  LineFiles.Store(index, text.CStr());
}

void WriteLineFileNumber(const EngineString& file, double line, double number) {
  WriteLineFileText(file, line, EngineString(number));
}
