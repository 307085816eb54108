// The error log: messages go where the program's binding keeps them; the
// log file is "ErrorLog.txt" in the temporary folder, one line per call,
// each ending in CR LF, never truncated while the program runs (start-up
// deletes the previous run's log).
//
// The temporary folder is $TMPDIR when it names a folder this process can
// write in, else /tmp/, always with a trailing '/'. A relative $TMPDIR
// counts from the folder the process started in (read once, before main),
// not from the folder it is in when it asks. The log is opened for
// appending without following a symbolic link; a log that cannot be opened
// is tried 5 times, 100 ms apart, and the line is then dropped. The first
// line dropped so is reported on standard error, in one line naming the
// log's path and the reason; later ones for the same log are not. Relies only on POSIX.
#pragma once

#include <string>

// The temporary folder, ending in '/': $TMPDIR when usable (a relative one
// made absolute against the starting folder), else /tmp/.
std::string TemporaryFolder();
// The temporary folder followed by "ErrorLog.txt".
std::string ErrorLogPath();

// Writes the text (or "NULL" for a null text) as one message line where the
// program keeps its messages (the binding decides: this log, or standard
// output).
void AppendErrorLog(const char* text);
// Appends the text (or "NULL") and CR LF to the log file itself.
void AppendErrorLogFile(const char* text);
// Formats like printf and appends the result as one line.
void AppendErrorLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Removes the previous run's log; a missing log is no error.
void DeleteErrorLog();
