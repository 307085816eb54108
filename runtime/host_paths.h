// Host paths: how a caller's file name becomes a file on this machine.
//
// Programs are written for a file system where '\' and '/' both separate path
// components and names are compared without regard to case. ResolveHostPath
// gives such a name its host form by the program's lookup rule (asked of
// the binding): on the desktop separators become '/', and a name that does
// not exist as written is looked up component by component, each component
// matched without regard to (ASCII) case. Components that match nothing are
// kept as written, so a file about to be created gets the caller's spelling
// inside the folder that already exists.
//
// The open helpers ask the binding which host path to open, so that a
// program whose lookup reports what it does (the handheld's) reports it for
// every open, and give the runtime's file commands their common semantics:
// reading opens only regular files; every open holds the file exclusively
// (no sharing: a second open of the same file through these helpers fails
// while the first is held); creating deletes the old file first and never
// follows a link; replacing writes a temporary file beside the target and
// renames it over the target, so a failed write keeps the old content.
//
// Relies on POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane {

// Longest name the file commands accept.
constexpr size_t kMaxFileNameLength = 1023;

// The host path for a caller's name; false (path empty) for a null or empty
// name or one longer than kMaxFileNameLength.
bool ResolveHostPath(const char* name, std::string& path);

// Opens an existing regular file for reading, held exclusively. Returns the
// descriptor, or -1 (also for folders, devices, pipes and names in use);
// folder, when given, tells whether the name was refused for being a folder.
int OpenFileForReading(const char* name);
int OpenFileForReading(const char* name, bool* folder);
// Deletes the named file, then creates it new and empty for reading and
// writing, held exclusively. Returns the descriptor or -1.
int CreateFileFresh(const char* name);
// Closes a descriptor returned by the helpers above (ignores -1).
void CloseHostFile(int fd);

// Writes the bytes as the whole new content of the named file: into a
// temporary file in the same folder (created exclusively, never through a
// link), then renamed over the target. On any failure the temporary file is
// removed, the old file is untouched and the result is false.
bool ReplaceFileContents(const char* name, const void* data, size_t size);

// The whole of a file that a setting names, read as it is (no lookup rule,
// nothing said by the binding); false, with the reason in why, when it
// cannot be read. Only a regular file of at most kSettingFileLimit bytes is
// read: a folder, a device or a pipe is refused, and so is a larger file.
constexpr size_t kSettingFileLimit = size_t{16} << 20;
bool ReadWholeFile(const std::string& path, std::string* text, std::string* why);

// Appends one line (its line end included) to a file that a setting names
// (a trace, a record), creating the file as fopen's "a" would; the file is
// opened and closed again for each line, so a process that ends without any
// clean-up has lost none. A line is stored whole or not at all: it goes in
// one write, and when the file takes only part of it (a nearly full disk, a
// file-size limit) the file is cut back to the length it had, so it still
// ends at the last whole line. A file that cannot be cut (not a regular
// file, such as /dev/full) keeps what the write left. Anything but
// kAppended comes with the reason in why.
enum class LineAppend { kAppended, kNotOpened, kNotWritten };
LineAppend AppendLine(const std::string& path, const std::string& line, std::string* why);

// Reads exactly n bytes, retrying short reads; returns the count read (less
// than n only at the end of the file or on an error).
size_t ReadFully(int fd, void* buffer, size_t n);
// Writes all n bytes, retrying short writes; false on an error.
bool WriteFully(int fd, const void* buffer, size_t n);

// The path to open for reading a media file (INI and line-data files): the
// plain file when it exists, else what the packed media lookup extracts.
// False when the name is empty or found nowhere.
bool ResolveMediaForReading(const char* name, std::string& path);

// The two lookup rules a program's binding chooses from for names that do
// not exist as written. Every component without regard to case, '\' and '/'
// both separating components (components that match nothing stay as
// written); or only the last component without regard to case, '/' alone
// separating (the folders must match exactly).
std::string ResolveEveryComponentNoCase(const std::string& name);
std::string ResolveLastComponentNoCase(const std::string& name);

// ASCII comparison without regard to case, as the file system's names are
// compared: <0, 0 or >0.
int CompareNoCase(const char* a, const char* b);

}  // namespace morvane
