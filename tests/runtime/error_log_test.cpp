#include "error_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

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
    unlink((folder_ + "/ErrorLog.txt").c_str());
    unlink((folder_ + "/target.txt").c_str());
    rmdir(folder_.c_str());
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string LogPath() const { return folder_ + "/ErrorLog.txt"; }

  std::string folder_;
  std::optional<std::string> saved_;
};

TEST_F(ErrorLogTest, TemporaryFolderAlwaysEndsInSlash) {
  struct Case {
    const char* tmpdir;  // null: unset
    const char* folder;
  };
  const Case cases[] = {
      {nullptr, "/tmp/"},
      {"", "/tmp/"},
      {"/var/scratch", "/var/scratch/"},
      {"/var/scratch/", "/var/scratch/"},
  };
  for (const Case& c : cases) {
    if (c.tmpdir)
      setenv("TMPDIR", c.tmpdir, 1);
    else
      unsetenv("TMPDIR");
    EXPECT_EQ(TemporaryFolder(), c.folder) << (c.tmpdir ? c.tmpdir : "(unset)");
    EXPECT_EQ(ErrorLogPath(), std::string(c.folder) + "ErrorLog.txt");
  }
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

TEST_F(ErrorLogTest, AFolderThatDoesNotExistDropsTheLine) {
  std::string missing = folder_ + "/gone";
  setenv("TMPDIR", missing.c_str(), 1);
  AppendErrorLog("lost");
  struct stat st;
  EXPECT_NE(stat(missing.c_str(), &st), 0);
}

}  // namespace
