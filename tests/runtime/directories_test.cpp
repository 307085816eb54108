// Files and folders by name: wildcard matching, listing a folder, the
// current directory, testing and copying files, and the file requester's
// runtime side.
#include "directories.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_paths.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

// The tests' binding shows this stand-in in place of a file dialog.
extern std::string (*TestBindingFileRequester)(bool openMode, const char* filter, const char* initialFolder);

namespace {

using TempFolder = test_support::TempFolder<EngineString>;
using test_support::ReadBytes;
using test_support::WriteBytes;

// Runs in the folder for the test's lifetime.
class InFolder : public ::testing::Test {
 protected:
  // Saves the current directory and then enters the temporary folder; dir is a member, so it
  // already exists when SetUp runs.
  void SetUp() override {
    previous = fs::current_path();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  }
  // Leaves the folder again so that later tests do not run inside it; an ASSERT failing here ends
  // only TearDown.
  void TearDown() override { ASSERT_EQ(chdir(previous.c_str()), 0); }
  TempFolder dir;
  std::string previous;
};

}  // namespace

TEST(Wildcards, MatchByTheGreedyRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.PNG", "title.png", true},  {"?.txt", "a.txt", true},      {"???", "a.b", false},
      {"*", "", true},               {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYbZ", false},
      {"*.*", "noext", false},       {"*.*", "a.b.c", true},        {"**x", "abx", true},
      {"a**", "a", true},            {"", "", true},                {"", "a", false},
      {"a", "", false},              {"?", "", false},              {"*a", "bab", false},       {"*a", "aba", true},
      {"*ab", "aab", true},          {"*.txt", "notes.txt.bak", false}, {"[a]", "[A]", true},
      {"*?", ".", false},            {"*?", "a.", false},           {"*?", ".a", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    // The EngineString overload answers 1 or 0 instead of a bool.
    EXPECT_EQ(MatchWildcard(EngineString(c.pattern), EngineString(c.name)), c.matches ? 1 : 0);
  }
}

TEST_F(InFolder, ListsFoldersFirstThenTheMatchingFiles) {
  fs::create_directory("x");
  fs::create_directory("y");
  fs::create_directory_symlink("x", "linked");
  WriteBytes("a.txt", "");
  WriteBytes("B.TXT", "");
  WriteBytes("b.png", "");
  EngineArray<EngineString> names;
  // The result packs both counts as files + 65536 × folders, here 2 + 65536 × 5. Folders ignore
  // the pattern, and the symlink to a folder counts as one. Files match regardless of case, so
  // B.TXT joins a.txt while b.png is left out.
  double result = ListDirectory("*.txt", names);
  EXPECT_EQ(result, 2 + 65536 * 5) << "x, y, linked, . and ..";
  std::vector<std::string> folders, files;
  // Folders come first and files after; the order within each group is not pinned, hence the
  // sorts.
  for (int i = 0; i < 7; ++i) (i < 5 ? folders : files).push_back(names.At(i).CStr());
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(folders, (std::vector<std::string>{".", "..", "linked", "x", "y"}));
  EXPECT_EQ(files, (std::vector<std::string>{"B.TXT", "a.txt"}));
  // EXPECT_EXIT runs At in a child process; exit code 9 shows that index 7 lies past the end.
  EXPECT_EXIT(names.At(7), ::testing::ExitedWithCode(9), "") << "exactly seven elements";

  // No file matches, yet the five folders are still counted and listed.
  EXPECT_EQ(ListDirectory("*.none", names), 65536 * 5);
}

TEST_F(InFolder, CurrentDirectoryAlwaysEndsInOneSlash) {
  // The reported directory is the real path with one trailing slash added.
  EXPECT_STREQ(QueryCurrentDirectory().CStr(), (fs::current_path().string() + "/").c_str());
  fs::create_directories("Sub/Deeper");
  // Backslashes act as separators and case is ignored, so "sub\\DEEPER" reaches Sub/Deeper.
  EXPECT_EQ(ChangeCurrentDirectory("sub\\DEEPER"), 1);
  EXPECT_EQ(fs::current_path(), fs::path(dir.Path()) / "Sub/Deeper");
  EXPECT_EQ(ChangeCurrentDirectory("missing"), 0);
  WriteBytes("file", "");
  // Neither a regular file nor an empty name is a directory that can be entered.
  EXPECT_EQ(ChangeCurrentDirectory("file"), 0);
  EXPECT_EQ(ChangeCurrentDirectory(""), 0);
  EXPECT_EQ(ChangeCurrentDirectory("/"), 1);
  // The root stays a single slash, not a doubled one.
  EXPECT_STREQ(QueryCurrentDirectory().CStr(), "/");
}

TEST_F(InFolder, FileExistsOnlyForReadableRegularFiles) {
  WriteBytes("Here.txt", "x");
  fs::create_directory("folder");
  EXPECT_EQ(FileExists("Here.txt"), 1);
  // A file is found whatever the case of its name.
  EXPECT_EQ(FileExists("here.TXT"), 1);
  EXPECT_EQ(FileExists("folder"), 0);
  EXPECT_EQ(FileExists("missing"), 0);
  // While this handle is held, the same file reads as absent.
  int held = morvane::OpenFileForReading("Here.txt");
  EXPECT_EQ(FileExists("Here.txt"), 0) << "held without sharing";
  morvane::CloseHostFile(held);
}

TEST_F(InFolder, CopiesFilesWhole) {
  std::string content;
  // i × 7 taken modulo 256 runs through every byte value, zero included.
  for (int i = 0; i < 10000; ++i) content += static_cast<char>(i * 7);
  WriteBytes("source.bin", content);
  WriteBytes("target.bin", "old target");
  // The source name is matched regardless of case, and the old target is overwritten in full.
  CopyFileByName("SOURCE.BIN", "target.bin");
  EXPECT_EQ(ReadBytes("target.bin"), content);
  // A target inside folders that do not exist is not written, and the folders are not created.
  CopyFileByName("source.bin", "sub\\missing\\x.bin");
  EXPECT_FALSE(fs::exists("sub"));
  WriteBytes("empty", "");
  // An empty source still yields a target, zero bytes long.
  CopyFileByName("empty", "copy");
  EXPECT_TRUE(fs::exists("copy"));
  EXPECT_EQ(fs::file_size("copy"), 0u);
}

TEST_F(InFolder, CopyingLeavesTheTargetAloneWhenItCannotWork) {
  WriteBytes("target.txt", "keep");
  CopyFileByName("missing.txt", "target.txt");
  EXPECT_EQ(ReadBytes("target.txt"), "keep");

  // Onto itself, by the same name, another spelling or another link.
  fs::create_hard_link("target.txt", "alias.txt");
  // Each name reaches the same file as the source, and the content must survive copying onto it.
  for (const char* name : {"target.txt", "TARGET.txt", "alias.txt"}) {
    CopyFileByName("target.txt", name);
    EXPECT_EQ(ReadBytes("target.txt"), "keep") << name;
  }

  // A target link is replaced, never written through.
  WriteBytes("victim.txt", "victim");
  fs::create_symlink("victim.txt", "link.txt");
  // The symlink itself is replaced by a regular file holding the copy, so victim.txt is untouched.
  CopyFileByName("target.txt", "link.txt");
  EXPECT_EQ(ReadBytes("victim.txt"), "victim");
  EXPECT_EQ(ReadBytes("link.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink("link.txt"));
}

TEST_F(InFolder, AFailedCopyLeavesNoPartialTarget) {
  WriteBytes("big.bin", std::string(20000, 'b'));
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
  // test process.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Writes beyond 5000 bytes fail, so the 20000-byte copy cannot finish.
  small.rlim_cur = 5000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CopyFileByName("big.bin", "partial.bin");
  // The limit and the handler are restored at once, so nothing after the copy runs under the small
  // limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(fs::exists("partial.bin"));
  EXPECT_EQ(fs::file_size("big.bin"), 20000u);
}

// A stand-in dialog: it records how it was asked, wanders off to another
// folder as a real one may, and answers a name.
struct DialogCall {
  bool open = false;
  std::string filter, folder;
};
DialogCall lastDialog;
std::string dialogMovesTo, dialogAnswer;
// Records the call, then moves to dialogMovesTo. If that move fails it returns an answer no case
// expects, so the test fails visibly.
std::string StandInDialog(bool open, const char* filter, const char* folder) {
  lastDialog = {open, filter, folder};
  if (chdir(dialogMovesTo.c_str()) != 0) return "chdir failed";
  return dialogAnswer;
}

TEST_F(InFolder, TheFileRequesterRestoresTheCurrentDirectoryAndAnswersWithForwardSlashes) {
  fs::create_directory("sub");
  const std::string here = fs::current_path().string();
  struct Case {
    double mode;
    const char* filter;
    std::string movesTo, answer, expected;
  };
  // Backslashes in the answer become forward slashes, an empty answer becomes NO_FILE, and NO_FILE
  // passes through unchanged. Any nonzero mode asks for an open dialog.
  const Case cases[] = {
      {1, "Images|*.png", here + "/sub", "C:\\games\\save 1.dat", "C:/games/save 1.dat"},
      {0, "", "/", "/tmp/a\\b/c.txt", "/tmp/a/b/c.txt"},
      {1, "", here + "/sub", "NO_FILE", "NO_FILE"},
      {0, "", "/", "", "NO_FILE"},
  };
  // From here on the binding calls StandInDialog instead of showing a real dialog.
  TestBindingFileRequester = StandInDialog;
  for (const Case& c : cases) {
    dialogMovesTo = c.movesTo;
    dialogAnswer = c.answer;
    EXPECT_EQ(std::string(ShowFileRequester(c.mode, c.filter).CStr()), c.expected) << c.answer;
    EXPECT_EQ(fs::current_path(), fs::path(here)) << "moved by the dialog to " << c.movesTo;
    EXPECT_EQ(lastDialog.open, c.mode != 0);
    EXPECT_EQ(lastDialog.filter, c.filter);
    // The starting folder is passed without the trailing slash that QueryCurrentDirectory adds.
    EXPECT_EQ(lastDialog.folder, here) << "the dialog starts in the current directory";
  }
  // Without a dialog nothing is chosen.
  TestBindingFileRequester = nullptr;
  // A null requester yields NO_FILE without asking anyone.
  EXPECT_STREQ(ShowFileRequester(1, "Images|*.png").CStr(), "NO_FILE");
}
