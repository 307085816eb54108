// Line-data files: a small text file used as an array of up to 256 lines,
// read and written by line number without opening anything.
//
// One file is held in memory at a time (LineFileCache). A command naming
// another file writes the current one back when it was changed, then loads
// the new one (through the packed media lookup, so it may come out of a
// pack); the write-back always goes to the plain file and replaces it
// whole, through a temporary file, so a failed write keeps the old content.
// Lines hold at most 1023 characters; longer texts are cut to that, and a
// longer line in a file continues in the next line's slot.
//
// A line number above 255 (negative numbers included) records code 7 and a
// file that cannot be loaded records code 3; both let the program go on.
//
// Relies on file_channels.h (the line reader), host_paths.h, EngineString
// and the error record.
#pragma once

#include <cstddef>
#include <string>

#include "engine_string.h"

class LineFileCache {
 public:
  static constexpr int kLines = 256;
  static constexpr size_t kSlotSize = 1024;

  LineFileCache();
  LineFileCache(const LineFileCache&) = delete;
  LineFileCache& operator=(const LineFileCache&) = delete;
  // Writes the current file back when it was changed.
  ~LineFileCache() { Select(nullptr); }

  // Makes the named file current (null or empty: none): returns 0 when it is
  // current or was loaded, 3 when it cannot be resolved or opened (code 3 is
  // then recorded and the name stays current with an empty store).
  double Select(const char* name);

  const char* Line(int i) const { return lines[i]; }
  // Stores the text (cut to 1023 characters) as line i (0..255).
  void Store(int i, const char* text);

  std::string name;
  char lines[kLines][kSlotSize];
  int highest = 0;
  unsigned char dirty = 0;

 private:
  void WriteBack();
  void Clear();
};

// Defined with the runtime's other static tables.
extern LineFileCache LineFiles;

// Fills the text with line n of the file: "NO_FILE" when the file cannot be
// loaded, "NO_DATA" for an empty line or a line number above 255. Returns 0,
// or the code recorded (3 or 7).
double ReadLineFileText(const EngineString& file, double line, EngineString& text);
// ReadLineFileText, then the text's leading number (0 for the answers above).
double ReadLineFileNumber(const EngineString& file, double line, double& number);
void WriteLineFileText(const EngineString& file, double line, const EngineString& text);
void WriteLineFileNumber(const EngineString& file, double line, double number);
