/*
 * Builds the argument list for an open or save dialog from a caller's filter and start folder,
 * runs the dialog program as a child, and reads the chosen path from its standard output.
 * FileRequesterArguments turns the '|'-separated filter into description and pattern pairs through
 * SplitAt, Trimmed and DialogFilter. RunFileRequester spawns the program with that list and
 * accepts only a non-empty single-line answer from a child that exited with status 0.
 */
#include "file_requester.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace host {
namespace {

// The longest answer kept; a dialog that prints more is not answering with
// a path.
constexpr size_t kMaxAnswer = 65536;

// Every separator closes a part, so empty text gives one empty part, and "a||b" gives "a", "",
// "b".
std::vector<std::string> SplitAt(const char* text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = text; *p; ++p) {
    if (*p == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  parts.push_back(part);
  return parts;
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// "Images|*.png;*.bmp" pairs as the dialog's "Images | *.png *.bmp".
std::string DialogFilter(const std::string& description, const std::string& patterns) {
  // Blank patterns are dropped. When none remain, the pair yields an empty string and the caller
  // adds no filter for it.
  std::string list;
  for (const std::string& raw : SplitAt(patterns.c_str(), ';')) {
    std::string pattern = Trimmed(raw);
    if (pattern.empty()) continue;
    if (pattern == "*.*") pattern = "*";
    if (!list.empty()) list += ' ';
    list += pattern;
  }
  if (list.empty()) return std::string();
  std::string name = Trimmed(description);
  return name.empty() ? list : name + " | " + list;
}

}  // namespace

std::vector<std::string> FileRequesterArguments(bool openMode, const char* filter, const char* initialFolder) {
  std::vector<std::string> args = {"--file-selection"};
  args.push_back(openMode ? "--title=Open" : "--title=Save As");
  if (!openMode) args.push_back("--save");
  if (initialFolder && *initialFolder) {
    std::string folder = initialFolder;
    // The trailing '/' marks the name as a folder. An empty folder adds no argument.
    if (folder.back() != '/') folder += '/';
    args.push_back("--filename=" + folder);
  }
  std::vector<std::string> parts = SplitAt(filter ? filter : "", '|');
  // Parts are taken two at a time. With an odd count the last description is ignored, and an empty
  // filter gives one part and so no filter.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string f = DialogFilter(parts[i], parts[i + 1]);
    if (!f.empty()) args.push_back("--file-filter=" + f);
  }
  return args;
}

std::string RunFileRequester(bool openMode, const char* filter, const char* initialFolder, const char* program) {
  const std::string kNoFile = "NO_FILE";
  if (!program || !*program) return kNoFile;
  std::vector<std::string> args = FileRequesterArguments(openMode, filter, initialFolder);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action gives the child a standard
  // output without that flag.
  if (pipe2(out, O_CLOEXEC) != 0) return kNoFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's copy of the write end lets read see end of file once the child exits;
  // without it the loop below would never end.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return kNoFile;
  }

  std::string answer;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Read to the end whatever the size, so the dialog never blocks on a
    // full pipe, but keep only what a path can be.
    if (answer.size() < kMaxAnswer) answer.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Any kept length at or above kMaxAnswer is refused, since output may have been dropped. The
  // append can overshoot the cap by up to one buffer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.size() >= kMaxAnswer) return kNoFile;
  // Only one trailing newline is removed. A second line or a NUL byte means the answer is not a
  // single path.
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  if (answer.empty() || answer.find('\n') != std::string::npos || answer.find('\0') != std::string::npos)
    return kNoFile;
  return answer;
}

}  // namespace host
