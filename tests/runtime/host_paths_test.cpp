// The host path rules every file command relies on: either separator, names
// found without regard to case, only regular files read, exclusive opens,
// fresh files never written through a link, and whole-file replacement that
// keeps the old content when the write fails.
#include "host_paths.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace morvane;

namespace {

using TempFolder = test_support::TempFolder<>;
using test_support::ReadBytes;
using test_support::WriteBytes;

}  // namespace

TEST(HostPaths, FindsNamesWithoutCaseComponentByComponent) {
  TempFolder dir;
  fs::create_directories(dir / "Data/Levels");
  WriteBytes(dir / "Data/Levels/One.TXT", "1");
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"Data/Levels/One.TXT", "Data/Levels/One.TXT"},
      {"data/levels/one.txt", "Data/Levels/One.TXT"},
      {"DATA\\LEVELS\\ONE.TXT", "Data/Levels/One.TXT"},
      {"data\\Levels/oNe.txt", "Data/Levels/One.TXT"},
      // A file about to be created keeps its own spelling in the found folder.
      {"data/levels/New.txt", "Data/Levels/New.txt"},
      // After a folder that does not exist, the rest stays as written.
      {"data/Missing/one.txt", "Data/Missing/one.txt"},
      {"data//levels/./one.txt", "Data/Levels/./One.TXT"},
  };
  for (const Case& c : cases) {
    std::string path;
    ASSERT_TRUE(ResolveHostPath((dir.Path() + "/" + c.asked).c_str(), path)) << c.asked;
    EXPECT_EQ(path, dir / c.found) << c.asked;
  }
}

TEST(HostPaths, RelativeNamesResolveAgainstTheCurrentFolder) {
  TempFolder dir;
  fs::create_directories(dir / "Gfx");
  WriteBytes(dir / "Gfx/Title.PNG", "x");
  std::string old = fs::current_path();
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  std::string path;
  EXPECT_TRUE(ResolveHostPath("gfx\\title.png", path));
  EXPECT_EQ(path, "Gfx/Title.PNG");
  EXPECT_TRUE(ResolveHostPath("./GFX/title.png", path));
  EXPECT_EQ(path, "./Gfx/Title.PNG");
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST(HostPaths, RefusesEmptyAndOverlongNames) {
  std::string path = "left over";
  EXPECT_FALSE(ResolveHostPath(nullptr, path));
  EXPECT_FALSE(ResolveHostPath("", path));
  EXPECT_TRUE(path.empty());
  std::string longest(kMaxFileNameLength, 'a'), tooLong(kMaxFileNameLength + 1, 'a');
  EXPECT_TRUE(ResolveHostPath(longest.c_str(), path));
  EXPECT_FALSE(ResolveHostPath(tooLong.c_str(), path));
  EXPECT_EQ(OpenFileForReading(tooLong.c_str()), -1);
}

TEST(HostPaths, ReadsOnlyRegularFilesAndHoldsThemExclusively) {
  TempFolder dir;
  WriteBytes(dir / "plain.txt", "abc");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);

  EXPECT_EQ(OpenFileForReading((dir / "folder").c_str()), -1);
  // Opening a pipe with no writer must neither block nor succeed.
  EXPECT_EQ(OpenFileForReading((dir / "pipe").c_str()), -1);
  EXPECT_EQ(OpenFileForReading((dir / "missing").c_str()), -1);

  int first = OpenFileForReading((dir / "PLAIN.TXT").c_str());
  ASSERT_GE(first, 0);
  char buf[4] = {};
  EXPECT_EQ(ReadFully(first, buf, 3), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(OpenFileForReading((dir / "plain.txt").c_str()), -1) << "held by the first open";
  EXPECT_EQ(CreateFileFresh((dir / "plain.txt").c_str()), -1) << "a held file is not replaced";
  CloseHostFile(first);
  int again = OpenFileForReading((dir / "plain.txt").c_str());
  EXPECT_GE(again, 0);
  CloseHostFile(again);
}

// Files that settings name: a device or a pipe could never end, or hold the
// program at its start, and a huge file would fill the memory.
TEST(HostPaths, ReadsWholeOnlyRegularFilesUpToTheLimit) {
  TempFolder dir;
  WriteBytes(dir / "script.txt", "100 touch 1 2\n");
  WriteBytes(dir / "empty.txt", "");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const auto sparse = [&](const std::string& name, uintmax_t size) {
    WriteBytes(dir / name, "");
    fs::resize_file(dir / name, size);
    return dir / name;
  };
  struct Case {
    std::string path;
    bool read;
    size_t size;       // when read
    const char* why;   // when refused
  } cases[] = {
      {dir / "script.txt", true, 14, ""},
      {dir / "empty.txt", true, 0, ""},
      {sparse("at-limit", kSettingFileLimit), true, kSettingFileLimit, ""},
      {sparse("over-limit", kSettingFileLimit + 1), false, 0, "larger than 16 MiB"},
      {dir / "folder", false, 0, "Is a directory"},
      {dir / "pipe", false, 0, "not a regular file"},
      {"/dev/zero", false, 0, "not a regular file"},
      {dir / "missing", false, 0, "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string text = "untouched", why;
    EXPECT_EQ(ReadWholeFile(c.path, &text, &why), c.read) << c.path;
    if (c.read) {
      EXPECT_EQ(text.size(), c.size) << c.path;
    } else {
      EXPECT_EQ(why, c.why) << c.path;
      EXPECT_EQ(text, "untouched") << c.path;
    }
  }
}

// Lines appended to files that settings name (a score trace, a record): a
// line goes in whole or not at all, and a failure says why. A file that
// takes part of a line keeps no part of it: "16" cut to "1" would read as
// a score of its own.
TEST(HostPaths, AppendsALineWholeOrNotAtAll) {
  TempFolder dir;
  WriteBytes(dir / "earlier.txt", "1\n2\n");
  fs::create_directory(dir / "folder");
  const struct {
    std::string path;
    LineAppend result;
    const char* why;    // when not appended
    std::string after;  // what the file holds after (a regular file)
  } cases[] = {
      {dir / "new.txt", LineAppend::kAppended, "", "3\n"},
      {dir / "earlier.txt", LineAppend::kAppended, "", "1\n2\n3\n"},
      {dir / "missing/new.txt", LineAppend::kNotOpened, "No such file or directory", ""},
      {dir / "folder", LineAppend::kNotOpened, "Is a directory", ""},
      // A device that is always full, as a full disk is.
      {"/dev/full", LineAppend::kNotWritten, "No space left on device", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why = "untouched";
    EXPECT_EQ(AppendLine(c.path, "3\n", &why), c.result);
    if (c.result == LineAppend::kAppended) {
      EXPECT_EQ(why, "untouched");
    } else {
      EXPECT_EQ(why, c.why);
    }
    if (!c.after.empty()) {
      EXPECT_EQ(ReadBytes(c.path), c.after);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // A new file gets the mode fopen's "a" gives it.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(dir / "new.txt").permissions(), fs::perms(0666 & ~mask));

  // A file-size limit that ends the file within a line: a child process of
  // its own takes the limit, appends the lines until one is refused, and
  // tells on a pipe how far it got, ending with a status of its own.
  const std::string trace = dir / "trace.txt";
  constexpr int kChildEnded = 86;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ends[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 10;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
    std::string said;
    int appended = 0;
    for (const char* line : {"0\n", "3\n", "5\n", "10\n", "16\n", "22\n"}) {
      std::string why;
      const LineAppend result = AppendLine(trace, line, &why);
      if (result != LineAppend::kAppended) {
        said = std::to_string(appended) + " lines appended, then " +
               (result == LineAppend::kNotWritten ? "not written" : "not opened") + " (" + why + ")\n";
        break;
      }
      appended++;
    }
    if (said.empty()) said = "every line appended\n";
    if (!WriteFully(ends[1], said.data(), said.size())) _exit(1);
    _exit(kChildEnded);
  }
  close(ends[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kChildEnded) << "the child did not finish: " << status;
  EXPECT_EQ(said, "4 lines appended, then not written (File too large)\n");
  EXPECT_EQ(ReadBytes(trace), "0\n3\n5\n10\n") << "the file ends within a line";
}

TEST(HostPaths, FreshFilesReplaceTheOldOneAndNeverFollowALink) {
  TempFolder dir;
  WriteBytes(dir / "victim.txt", "keep me");
  fs::create_symlink(dir / "victim.txt", dir / "out.txt");
  int fd = CreateFileFresh((dir / "out.txt").c_str());
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteFully(fd, "new", 3));
  CloseHostFile(fd);
  EXPECT_FALSE(fs::is_symlink(dir / "out.txt"));
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "new");
  EXPECT_EQ(ReadBytes(dir / "victim.txt"), "keep me");

  // An existing file found without case is the one replaced.
  fd = CreateFileFresh((dir / "VICTIM.TXT").c_str());
  ASSERT_GE(fd, 0);
  CloseHostFile(fd);
  EXPECT_EQ(ReadBytes(dir / "victim.txt"), "");
  EXPECT_FALSE(fs::exists(dir / "VICTIM.TXT"));
  EXPECT_EQ(CreateFileFresh(dir.Path().c_str()), -1) << "a folder is not a file";
}

TEST(HostPaths, ReplacingKeepsTheOldContentWhenTheWriteFails) {
  TempFolder dir;
  std::string target = dir / "Save.ini";
  WriteBytes(target, "old content");
  chmod(target.c_str(), 0640);

  EXPECT_TRUE(ReplaceFileContents((dir / "save.INI").c_str(), "new", 3));
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "permissions carried over";
  // A name near the longest a folder holds still gets its temporary file.
  std::string longName = dir / std::string(250, 'L');
  EXPECT_TRUE(ReplaceFileContents(longName.c_str(), "long", 4));
  EXPECT_EQ(ReadBytes(longName), "long");
  fs::remove(longName);

  // A file-size limit makes the write fail part way.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(4096, 'x');
  bool written = ReplaceFileContents(target.c_str(), big.data(), big.size());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(target), "new");
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir.Path())) entries += (e.path().filename() != "Save.ini") ? 100 : 1;
  EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

TEST(HostPaths, ComparesNamesWithoutAsciiCase) {
  EXPECT_EQ(CompareNoCase("Player.PNG", "player.png"), 0);
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
  EXPECT_NE(CompareNoCase("a[", "a{"), 0) << "only letters fold";
}
