/*
 * Host-side file commands for the game language, each answering with a 0/1 double, an EngineString
 * or a filled EngineArray. Names go to the morvane host-file helpers. ListDirectory reads ".", and
 * IsFolder stats bare entry names, so both depend on the process's current directory.
 * ChangeCurrentDirectory moves that directory, and ShowFileRequester puts it back after the
 * dialog.
 */
#include "directories.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "binding.h"
#include "host_paths.h"

namespace {

// Only ASCII A-Z is lowered; every other byte, including those above 127, is left as it is.
int LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

std::string CurrentDirectory() {
  std::vector<char> buffer(1024);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return buffer.data();
    // The buffer doubles on ERANGE until it passes 1 MiB; any other failure, or passing that
    // limit, yields an empty string.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool IsFolder(const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  // When the entry type is unknown or a link, stat (which follows links) decides. d_name is
  // relative, so the answer is right only while the listed folder is the current directory.
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat st;
  return stat(entry->d_name, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void CopyFileByName(const EngineString& source, const EngineString& target) {
  int in = morvane::OpenFileForReading(source.CStr());
  if (in < 0) return;
  struct stat from, to;
  std::string targetPath;
  // Copying a file onto itself (or onto another name of it) would delete it
  // before reading it: there is nothing to do.
  if (fstat(in, &from) != 0 ||
      (morvane::ResolveHostPath(target.CStr(), targetPath) && stat(targetPath.c_str(), &to) == 0 &&
       to.st_dev == from.st_dev && to.st_ino == from.st_ino)) {
    morvane::CloseHostFile(in);
    return;
  }
  int out = morvane::CreateFileFresh(target.CStr());
  if (out < 0) {
    morvane::CloseHostFile(in);
    return;
  }
  char block[4096];
  bool ok = true;
  // Exactly st_size bytes are copied in 4096-byte blocks; a short read or a failed write stops the
  // loop and marks the copy failed.
  for (off_t left = from.st_size; left > 0 && ok;) {
    size_t n = left < static_cast<off_t>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
    ok = morvane::ReadFully(in, block, n) == n && morvane::WriteFully(out, block, n);
    left -= static_cast<off_t>(n);
  }
  morvane::CloseHostFile(in);
  morvane::CloseHostFile(out);
  // The partial target is removed through the path resolved for the same-file test.
  if (!ok) unlink(targetPath.c_str());
}

double FileExists(const EngineString& name) {
  int fd = morvane::OpenFileForReading(name.CStr());
  morvane::CloseHostFile(fd);
  return fd >= 0 ? 1 : 0;
}

EngineString QueryCurrentDirectory() {
  std::string dir = CurrentDirectory();
  for (char& c : dir)
    if (c == '\\') c = '/';
  // An empty result, when getcwd failed, also becomes "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return EngineString(dir.c_str());
}

double ChangeCurrentDirectory(const EngineString& path) {
  std::string hostPath;
  if (!morvane::ResolveHostPath(path.CStr(), hostPath)) return 0;
  const bool changed = chdir(hostPath.c_str()) == 0;
  // The binding hears of every attempt whose path resolved, together with its outcome.
  PlatformFolderChanged(path.CStr(), changed);
  return changed ? 1 : 0;
}

// A greedy match with one backtrack point: on a mismatch after '*', the star swallows one more
// name character and matching restarts. Against "a.b.txt", "*.txt" retries at ".b.txt", "b.txt"
// and ".txt", and the last one matches.
bool MatchWildcard(const char* p, const char* n) {
  const char* starPattern = nullptr;  // just after the latest '*'
  const char* starName = nullptr;     // where that '*' began to match
  while (*n) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;
      starPattern = p;
      starName = n;
      continue;
    }
    // A '?' refuses '.', and a pattern that has ended never matches a remaining name character.
    bool same = (*p == '?') ? *n != '.' : (*p && LowerAscii(*p) == LowerAscii(*n));
    if (same) {
      ++p;
      ++n;
    } else if (starPattern) {
      p = starPattern;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return !*p;
}

double MatchWildcard(const EngineString& pattern, const EngineString& name) {
  return MatchWildcard(pattern.CStr(), name.CStr()) ? 1 : 0;
}

double ListDirectory(const EngineString& pattern, EngineArray<EngineString>& names) {
  std::vector<std::string> folders, files;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      if (IsFolder(e))
        folders.emplace_back(e->d_name);
      else if (MatchWildcard(pattern.CStr(), e->d_name))
        files.emplace_back(e->d_name);
    }
    closedir(d);
  }
  names.Dimension(static_cast<double>(folders.size() + files.size()), 0, 0, 0);
  int i = 0;
  for (const std::string& f : folders) names.At(i++) = f.c_str();
  for (const std::string& f : files) names.At(i++) = f.c_str();
  // For example, 3 files and 2 folders give 3 + 2 x 65536 = 131075.
  return static_cast<double>(files.size()) + 65536.0 * static_cast<double>(folders.size());
}

EngineString ShowFileRequester(double mode, const EngineString& filter) {
  std::string remembered = CurrentDirectory();
  std::string chosen = PlatformFileRequester(mode != 0, filter.CStr(), remembered.c_str());
  // The dialog may have moved the current directory.
  if (!remembered.empty()) {
    // The directory is restored whether or not a file was chosen, and a failing chdir is ignored.
    int restored = chdir(remembered.c_str());
    (void)restored;
  }
  // An empty answer and the binding's own "NO_FILE" both come back as "NO_FILE".
  if (chosen.empty() || chosen == "NO_FILE") return EngineString("NO_FILE");
  for (char& c : chosen)
    if (c == '\\') c = '/';
  return EngineString(chosen.c_str());
}
