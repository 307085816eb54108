#include "setting_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvane {
namespace {

struct Start {
  std::string folder;
  std::string unplaced;  // why a relative name cannot be placed; empty when it can
};

const Start& ReadStart() {
  static const Start start = [] {
    Start s;
    char* cwd = getcwd(nullptr, 0);
    const int error = errno;
    if (cwd) {
      s.folder = cwd;
      std::free(cwd);
    } else if (error == ENOENT) {
      s.unplaced = "the folder the program was started in is gone, so a relative name leads nowhere";
    } else {
      s.unplaced = std::string("the folder the program was started in cannot be read (") + std::strerror(error) +
                   "), so a relative name leads nowhere";
    }
    return s;
  }();
  return start;
}

// Read during static initialisation: by the time main runs, nothing of the
// program can have moved the process yet.
[[maybe_unused]] const Start& startReadBeforeMain = ReadStart();

}  // namespace

const std::string& StartFolder() { return ReadStart().folder; }

std::string PathFromStartFolder(const std::string& name, std::string* why) {
  if (why) why->clear();
  if (name.empty() || name.front() == '/') return name;
  const Start& start = ReadStart();
  if (start.folder.empty()) {
    if (why) *why = start.unplaced;
    return "";
  }
  return start.folder + (start.folder.back() == '/' ? "" : "/") + name;
}

std::string SettingPath(const char* variable, std::string* why) {
  const char* value = variable ? std::getenv(variable) : nullptr;
  return PathFromStartFolder(value ? value : "", why);
}

}  // namespace morvane
