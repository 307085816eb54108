#include "host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "binding.h"
#include "packed_media.h"

namespace morvane {
namespace {

int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of folder dir (empty = current folder) whose name equals the
// component without regard to case; the byte-wise smallest of several, so the
// choice does not depend on the order the folder lists them.
bool FindNoCase(const std::string& dir, const std::string& component, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    if (CompareNoCase(e->d_name, component.c_str()) != 0) continue;
    if (!any || std::strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
    any = true;
  }
  closedir(d);
  return any;
}

// Holds the file for this open only: a second holder (in this process or
// another) is refused. Where the file system cannot lock, the open goes on.
bool HoldExclusively(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK;
}

// The caller's name as a host-path candidate: false for a null or empty
// name or one longer than kMaxFileNameLength.
bool CheckedName(const char* name, std::string& given) {
  if (!name || !*name) return false;
  size_t length = strnlen(name, kMaxFileNameLength + 1);
  if (length > kMaxFileNameLength) return false;
  given.assign(name, length);
  return true;
}

std::string TemporaryNameBeside(const std::string& target) {
  static std::mt19937_64 generator{std::random_device{}()};
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Room for the dot and the suffix within the longest name a folder holds.
  if (base.size() > 200) base.resize(200);
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(generator() & 0xFFFFFFFFFFFFull));
  return folder + "." + base + suffix;
}

}  // namespace

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = LowerAscii(static_cast<unsigned char>(*a)), cb = LowerAscii(static_cast<unsigned char>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

bool ResolveHostPath(const char* name, std::string& path) {
  path.clear();
  std::string given;
  if (!CheckedName(name, given)) return false;
  path = PlatformResolveFileName(given);
  return true;
}

std::string ResolveEveryComponentNoCase(const std::string& name) {
  std::string written = name;
  for (char& c : written)
    if (c == '\\') c = '/';
  if (written.empty() || EntryExists(written)) return written;

  // Walk the components: each one that exists as written is kept, each one
  // that does not is looked up without case; from the first that matches
  // nothing on, the rest of the name stays as written.
  std::string resolved = written[0] == '/' ? "/" : "";
  size_t pos = 0;
  bool searching = true;
  while (pos < written.size()) {
    size_t end = written.find('/', pos);
    if (end == std::string::npos) end = written.size();
    std::string component = written.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;
    std::string folder = resolved;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    std::string candidate = resolved + component;
    if (searching && !EntryExists(candidate) && component != "." && component != "..") {
      std::string found;
      if (FindNoCase(folder, component, found))
        candidate = resolved + found;
      else
        searching = false;
    }
    resolved = candidate;
  }
  if (resolved.empty()) resolved = written;
  return resolved;
}

std::string ResolveLastComponentNoCase(const std::string& name) {
  if (name.empty() || EntryExists(name)) return name;
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string found;
  if (base.empty() || !FindNoCase(folder, base, found)) return name;
  return folder + found;
}

int OpenFileForReading(const char* name) { return OpenFileForReading(name, nullptr); }

int OpenFileForReading(const char* name, bool* folder) {
  if (folder) *folder = false;
  std::string given;
  if (!CheckedName(name, given)) return -1;
  const std::string path = PlatformFindFileForReading(given);
  // Non-blocking so that a pipe or device cannot stall the open; the type is
  // tested on the opened file itself, so nothing can swap it in between.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !HoldExclusively(fd)) {
    if (folder) *folder = S_ISDIR(st.st_mode);
    close(fd);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int CreateFileFresh(const char* name) {
  std::string given;
  if (!CheckedName(name, given)) return -1;
  return PlatformOpenForWriting(given, [](const std::string& path) -> int {
    struct stat st;
    // A file held open elsewhere is not replaced, as a held file cannot be
    // deleted where these programs come from.
    int held = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (held >= 0) {
      bool busy = fstat(held, &st) == 0 && S_ISREG(st.st_mode) && !HoldExclusively(held);
      close(held);
      if (busy) return -1;
    }
    if (lstat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return -1;
      if (unlink(path.c_str()) != 0) return -1;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    HoldExclusively(fd);
    return fd;
  });
}

void CloseHostFile(int fd) {
  if (fd >= 0) close(fd);
}

bool ReplaceFileContents(const char* name, const void* data, size_t size) {
  std::string given;
  if (!CheckedName(name, given)) return false;
  std::string target, temporary;
  struct stat st;
  bool existed = false;
  // The binding chooses the target; what is opened is a new temporary file
  // beside it.
  int fd = PlatformOpenForWriting(given, [&](const std::string& path) -> int {
    target = path;
    existed = stat(target.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) return -1;
    for (int attempt = 0; attempt < 16; ++attempt) {
      temporary = TemporaryNameBeside(target);
      int created = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
      if (created >= 0 || errno != EEXIST) return created;
    }
    return -1;
  });
  if (fd < 0) return false;
  // The new content keeps the old file's permissions.
  if (existed) fchmod(fd, st.st_mode & 07777);
  bool ok = WriteFully(fd, data, size) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool ResolveMediaForReading(const char* name, std::string& path) {
  path.clear();
  if (!name || !*name) return false;
  char found[MediaArchive::kPathSize] = {};
  if (!OpenPackedMedia(MediaPackRecord, name, found)) return false;
  path = found;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* why) {
  // Opened without waiting, so a named pipe with no writer cannot hold the
  // program at its start; only a regular file gets past the check below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  // A device or a pipe may never end (/dev/zero would fill the memory).
  if (!S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return false;
  }
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    // A file still growing past the limit is refused too, not cut short.
    if (out.size() + static_cast<size_t>(n) > kSettingFileLimit) {
      *why = "larger than " + std::to_string(kSettingFileLimit >> 20) + " MiB";
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  *text = std::move(out);
  return true;
}

LineAppend AppendLine(const std::string& path, const std::string& line, std::string* why) {
  // The mode fopen's "a" asks for (the umask applies).
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = std::strerror(errno);
    return LineAppend::kNotOpened;
  }
  struct stat st;
  const bool cuttable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // One write holds the whole line, so lines of two writers never mix. A
  // short one is followed by a write of the rest, which either goes in too
  // or says why the file takes no more.
  size_t done = 0;
  int error = 0;
  while (done < line.size()) {
    const ssize_t put = write(fd, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(put);
  }
  if (error != 0) {
    // What went in of the line would read as a line of its own: a trace's
    // "16" cut to "1" would be another score.
    if (done > 0 && cuttable) {
      // A cut that fails leaves nothing more to try; the write's reason is
      // the one to tell.
      [[maybe_unused]] const int cut = ftruncate(fd, st.st_size);
    }
    close(fd);
    *why = std::strerror(error);
    return LineAppend::kNotWritten;
  }
  if (close(fd) != 0) {
    *why = std::strerror(errno);
    return LineAppend::kNotWritten;
  }
  return LineAppend::kAppended;
}

size_t ReadFully(int fd, void* buffer, size_t n) {
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n) {
    ssize_t got = read(fd, out + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool WriteFully(int fd, const void* buffer, size_t n) {
  size_t done = 0;
  auto* in = static_cast<const char*>(buffer);
  while (done < n) {
    ssize_t put = write(fd, in + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace morvane
