#include "setting_paths.h"

#include <unistd.h>

#include <cstdlib>

namespace morvane {

const std::string& StartFolder() {
  static const std::string folder = [] {
    std::string path;
    if (char* cwd = getcwd(nullptr, 0)) {
      path = cwd;
      std::free(cwd);
    }
    return path;
  }();
  return folder;
}

namespace {
// Read during static initialisation: by the time main runs, nothing of the
// program can have moved the process yet.
[[maybe_unused]] const std::string& startFolderReadBeforeMain = StartFolder();
}  // namespace

std::string PathFromStartFolder(const std::string& name) {
  if (name.empty() || name.front() == '/') return name;
  const std::string& start = StartFolder();
  if (start.empty()) return name;
  return start + (start.back() == '/' ? "" : "/") + name;
}

std::string SettingPath(const char* variable) {
  const char* value = variable ? std::getenv(variable) : nullptr;
  return PathFromStartFolder(value ? value : "");
}

}  // namespace morvane
