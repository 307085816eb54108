// A fresh temporary folder for a test, removed with everything in it at the
// end, and whole-file byte helpers.
//
// The folder is made under the system's temporary directory ($TMPDIR, else
// /tmp). `folder / "name"` gives the path of a file in it, as a std::string
// or, for tests that hand paths to the engine's commands, as the engine's
// own text type (TempFolder<EngineString>).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>

#include <gtest/gtest.h>

namespace test_support {

template <class PathType = std::string>
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      path_ = pattern;
    } else {
      ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    }
  }
  ~TempFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  PathType operator/(const std::string& name) const { return PathType((path_ + "/" + name).c_str()); }
  // The folder itself, without a trailing separator.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Moves the process to a folder and back at the end of the scope; a child
// started meanwhile starts there.
class FolderChange {
 public:
  explicit FolderChange(const std::string& to) : back_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~FolderChange() { std::filesystem::current_path(back_); }
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

 private:
  std::filesystem::path back_;
};

// Moves the process into a fresh folder and removes that folder, and moves
// back at the end of the scope: a child started meanwhile starts in a
// folder that is gone, and cannot read which folder it started in.
class GoneFolderChange {
 public:
  GoneFolderChange() : moved_(folder_.Path()) {
    if (rmdir(folder_.Path().c_str()) != 0) ADD_FAILURE() << "cannot remove " << folder_.Path();
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (!error) ADD_FAILURE() << "the folder moved to can still be read: " << here;
  }
  GoneFolderChange(const GoneFolderChange&) = delete;
  GoneFolderChange& operator=(const GoneFolderChange&) = delete;

 private:
  TempFolder<> folder_;
  FolderChange moved_;
};

// The C text of a std::string, of an engine text or of a C text.
template <class PathType>
const char* PathText(const PathType& path) {
  if constexpr (requires { path.CStr(); }) {
    return path.CStr();
  } else if constexpr (std::is_convertible_v<const PathType&, const char*>) {
    return path;
  } else {
    return path.c_str();
  }
}

template <class PathType>
void WriteBytes(const PathType& path, const std::string& bytes) {
  std::ofstream(PathText(path), std::ios::binary) << bytes;
}

// A bash script that its owner may run, for stand-ins of the commands a
// script under test calls.
inline void WriteBashScript(const std::string& path, const std::string& text) {
  WriteBytes(path, "#!/bin/bash\n" + text);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

template <class PathType>
std::string ReadBytes(const PathType& path) {
  std::ifstream in(PathText(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace test_support
