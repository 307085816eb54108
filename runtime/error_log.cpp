#include "error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "binding.h"
#include "setting_paths.h"

namespace {

const int kOpenAttempts = 5;
const long kRetryPauseMs = 100;

void PauseBeforeRetry() {
  timespec left{0, kRetryPauseMs * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // write errors are not reported
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// The first line that cannot be written to a log says so on standard error;
// the rest would only repeat it. A log that moves (its folder changed) is
// another log.
void ReportLostLog(const std::string& path, int why) {
  static std::mutex lock;
  static std::string reported;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (reported == path) return;
    reported = path;
  }
  std::fprintf(stderr, "error log: cannot open %s (%s); its lines are dropped\n", path.c_str(), std::strerror(why));
}

}  // namespace

std::string TemporaryFolder() {
  // A relative TMPDIR counts from the starting folder, so the log that
  // start-up deletes is the log that later lines go to, whatever folder the
  // program has moved to meanwhile. When that folder is gone the name leads
  // nowhere (empty), and /tmp/ stands in, as for any folder that cannot be
  // used.
  std::string folder = morvane::SettingPath("TMPDIR");
  if (folder.empty() || folder.front() != '/') return "/tmp/";
  // A name that leads nowhere would lose every file put there (the error
  // log first of all): only a folder this process can write in counts.
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(folder.c_str(), W_OK | X_OK) != 0)
    return "/tmp/";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string ErrorLogPath() { return TemporaryFolder() + "ErrorLog.txt"; }

void AppendErrorLog(const char* text) { PlatformLogMessage(text ? text : "NULL"); }

void AppendErrorLogFile(const char* text) {
  std::string line = text ? text : "NULL";
  // One write for the text and its line end, so lines of two programs
  // sharing the log never interleave.
  line += "\r\n";
  std::string path = ErrorLogPath();
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WriteAll(fd, line.data(), line.size());
      close(fd);
      return;
    }
    const int why = errno;
    if (attempt + 1 == kOpenAttempts) {
      ReportLostLog(path, why);
      return;
    }
    PauseBeforeRetry();
  }
}

void AppendErrorLogFormat(const char* format, ...) {
  if (!format) {
    AppendErrorLog(nullptr);
    return;
  }
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  AppendErrorLog(text.data());
}

void DeleteErrorLog() { unlink(ErrorLogPath().c_str()); }
