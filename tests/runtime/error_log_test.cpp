#include "error_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points TMPDIR at a fresh folder of the test's own and puts it back after.
class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = getenv("TMPDIR")) saved_ = old;
    char templ[] = "/tmp/errlog_test_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder_ = templ;
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string LogPath() const { return folder_ + "/ErrorLog.txt"; }

  std::string folder_;
  std::optional<std::string> saved_;
};

TEST_F(ErrorLogTest, TemporaryFolderIsTmpdirWhenItCanBeUsedElseTmp) {
  const std::string file = folder_ + "/plain.txt";
  {
    std::ofstream(file, std::ios::binary) << "not a folder";
  }
  struct Case {
    std::optional<std::string> tmpdir;  // unset when empty
    std::string folder;
  };
  std::vector<Case> cases = {
      {std::nullopt, "/tmp/"},
      {"", "/tmp/"},
      {folder_, folder_ + "/"},
      {folder_ + "/", folder_ + "/"},
      {folder_ + "/missing", "/tmp/"},
      {folder_ + "/missing/", "/tmp/"},
      {file, "/tmp/"},
      {file + "/", "/tmp/"},
  };
  // A folder without write permission stops everyone but the superuser.
  const std::string readOnly = folder_ + "/read-only";
  ASSERT_EQ(mkdir(readOnly.c_str(), 0500), 0);
  if (geteuid() != 0) cases.push_back({readOnly, "/tmp/"});
  for (const Case& c : cases) {
    if (c.tmpdir)
      setenv("TMPDIR", c.tmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
    EXPECT_EQ(TemporaryFolder(), c.folder) << (c.tmpdir ? *c.tmpdir : "(unset)");
    EXPECT_EQ(ErrorLogPath(), c.folder + "ErrorLog.txt");
  }
}

// The folder this test program started in, read as the runtime reads it:
// before main, ahead of any test that moves.
const std::string kStartFolder = std::filesystem::current_path().string();


// A relative TMPDIR is taken against the folder the process started in,
// never against the folder it has moved to since (the desktop program moves
// to its own folder during start-up): the log deleted at the start is the
// log written later.
TEST_F(ErrorLogTest, ARelativeTmpdirCountsFromTheFolderTheProcessStartedIn) {
  const std::string relative = std::filesystem::relative(folder_, kStartFolder).string();
  ASSERT_FALSE(relative.empty());
  ASSERT_NE(relative.front(), '/');
  const std::string anchored = kStartFolder + (kStartFolder.back() == '/' ? "" : "/") + relative;
  // Folders that exist only beside the folder moved to.
  ASSERT_EQ(mkdir((folder_ + "/moved-to").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder_ + "/moved-to/here").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder_ + "/beside").c_str(), 0700), 0);
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(kStartFolder) / "here"));
  struct Case {
    std::string tmpdir;
    std::string folder;
  };
  std::vector<Case> cases = {
      {relative, anchored + "/"},
      {relative + "/", anchored + "/"},
      {relative + "/missing", "/tmp/"},
      // Usable from the folder moved to, but not from the starting one.
      {"here", "/tmp/"},
  };
  if (!std::filesystem::exists(std::filesystem::path(kStartFolder) / ".." / "beside"))
    cases.push_back({"../beside", "/tmp/"});
  test_support::FolderChange moved(folder_ + "/moved-to");
  for (const Case& c : cases) {
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    EXPECT_EQ(TemporaryFolder(), c.folder) << c.tmpdir;
    EXPECT_EQ(ErrorLogPath(), c.folder + "ErrorLog.txt") << c.tmpdir;
  }
  // The log goes to the anchored folder, and deleting it deletes that one.
  setenv("TMPDIR", relative.c_str(), 1);
  AppendErrorLog("relative");
  EXPECT_EQ(ReadFile(LogPath()), "relative\r\n");
  DeleteErrorLog();
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(ErrorLogTest, EachCallAppendsOneCrLfLine) {
  AppendErrorLog("Init failed");
  AppendErrorLog(nullptr);
  AppendErrorLog("");
  AppendErrorLog("last");
  EXPECT_EQ(ReadFile(LogPath()), "Init failed\r\nNULL\r\n\r\nlast\r\n");
}

TEST_F(ErrorLogTest, KeepsWhatTheLogAlreadyHolds) {
  {
    std::ofstream(LogPath(), std::ios::binary) << "earlier\r\n";
  }
  AppendErrorLog("later");
  EXPECT_EQ(ReadFile(LogPath()), "earlier\r\nlater\r\n");
}

TEST_F(ErrorLogTest, FormattedLinesAreWrittenWhole) {
  std::string longText(5000, 'x');
  AppendErrorLogFormat("%s %d", "-End On Line", -1);
  AppendErrorLogFormat("%s", longText.c_str());
  AppendErrorLogFormat("100%% %s", "%d");  // a '%' in an argument stays text
  EXPECT_EQ(ReadFile(LogPath()), "-End On Line -1\r\n" + longText + "\r\n100% %d\r\n");
}

TEST_F(ErrorLogTest, DeleteStartsANewLogAndToleratesAMissingOne) {
  AppendErrorLog("old run");
  DeleteErrorLog();
  struct stat st;
  EXPECT_NE(stat(LogPath().c_str(), &st), 0);
  DeleteErrorLog();  // nothing there: no harm
  AppendErrorLog("new run");
  EXPECT_EQ(ReadFile(LogPath()), "new run\r\n");
}

TEST_F(ErrorLogTest, NeverWritesThroughASymbolicLink) {
  std::string target = folder_ + "/target.txt";
  {
    std::ofstream(target, std::ios::binary) << "precious";
  }
  ASSERT_EQ(symlink(target.c_str(), LogPath().c_str()), 0);
  AppendErrorLog("planted");
  EXPECT_EQ(ReadFile(target), "precious");
  // Deleting removes the link, not what it points at.
  DeleteErrorLog();
  EXPECT_EQ(ReadFile(target), "precious");
  AppendErrorLog("fresh");
  EXPECT_EQ(ReadFile(LogPath()), "fresh\r\n");
}

TEST_F(ErrorLogTest, AFolderThatDoesNotExistSendsTheLogToTmp) {
  const std::string shared = "/tmp/ErrorLog.txt";
  struct stat st;
  const bool existed = lstat(shared.c_str(), &st) == 0;
  // Another user's log (or a link) there is not this test's to write.
  if (existed && (!S_ISREG(st.st_mode) || st.st_uid != geteuid()))
    GTEST_SKIP() << shared << " belongs to someone else";
  const std::string missing = folder_ + "/gone";
  setenv("TMPDIR", missing.c_str(), 1);
  // Other programs may share that log: this test looks for its own line.
  const std::string line = "no folder for the log: " + folder_;
  AppendErrorLog(line.c_str());
  EXPECT_NE(stat(missing.c_str(), &st), 0) << "the missing folder is not made";
  const std::string log = ReadFile(shared);
  EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << log;
  if (!existed && log == line + "\r\n") unlink(shared.c_str());
}

// A log that cannot be opened (here a folder stands where the file would be)
// is named on standard error once, however many lines are lost; each test's
// log lies in a folder of its own, so no earlier test has reported it.
TEST_F(ErrorLogTest, ALogThatCannotBeOpenedIsReportedOnceOnStandardError) {
  ASSERT_EQ(mkdir(LogPath().c_str(), 0700), 0);
  ::testing::internal::CaptureStderr();
  AppendErrorLog("first");
  AppendErrorLogFormat("second %d", 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error log: cannot open " + LogPath() + " (Is a directory); its lines are dropped\n");
  struct stat st;
  ASSERT_EQ(stat(LogPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode)) << "the folder in the log's place stays as it was";
}

}  // namespace
