// Files and folders named by settings (environment variables such as
// TMPDIR or a script's name): a relative name counts from the folder the
// user started the program in, whatever folder the process has moved to
// since (both programs move to their own folder as they start), so a
// setting means the same file wherever the program looks at it. The start
// folder is read once, before main. Relies only on POSIX.
#pragma once

#include <string>

namespace morvane {

// The folder the process started in, without a trailing '/' (except for
// "/" itself); empty when it could not be read (it had been removed before
// the program started).
const std::string& StartFolder();

// The path to use for a name a setting gives: empty stays empty, an
// absolute name stays as it is, a relative one is joined to the start
// folder. When the start folder could not be read a relative name leads
// nowhere: the result is then empty, and why (when given) says so, for the
// caller to refuse the setting as it refuses a file it cannot open. Taken
// against the folder the process is in by then, the name would be another
// file (the program's own folder). Otherwise why is cleared.
std::string PathFromStartFolder(const std::string& name, std::string* why = nullptr);

// The environment variable's value as PathFromStartFolder gives it; empty
// when the variable is unset or empty (why then cleared).
std::string SettingPath(const char* variable, std::string* why = nullptr);

}  // namespace morvane
