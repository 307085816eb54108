// Host file requester: the open and save dialogs of the desktop program,
// shown by the zenity dialog program.
//
// The dialog program is started directly (posix_spawnp with an argument
// list, never through a shell), so nothing in a filter or a folder name can
// change what runs. The caller's filter is a list of "description|pattern"
// pairs, patterns of one pair separated by ';' ("Images|*.png;*.bmp"); each
// pair becomes one --file-filter of the dialog ("*.*" means every file).
// The answer is the chosen path, or "NO_FILE" when the user cancels, the
// dialog fails, or no dialog program can be started.
//
// Plain POSIX; no SDL. Blocks until the dialog closes.
#pragma once

#include <string>
#include <vector>

namespace host {

// The dialog program's arguments (without the program name).
std::vector<std::string> FileRequesterArguments(bool openMode, const char* filter, const char* initialFolder);

// Shows the dialog through the given dialog program (looked up on PATH when
// it has no '/'); the chosen path, or "NO_FILE".
std::string RunFileRequester(bool openMode, const char* filter, const char* initialFolder,
                             const char* program = "zenity");

}  // namespace host
