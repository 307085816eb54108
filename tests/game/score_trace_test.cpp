// The score trace: each new score is appended to the file the setting
// names, a relative name counting from the folder the program started in;
// a file that cannot be opened is said once on standard error, naming the
// setting and the file, and a file that cannot be written (a full disk) is
// said once; either gets no further score, and the game goes on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "blastwick.h"
#include "runtime/setting_paths.h"
#include "temp_folder.h"

namespace {

// The folder this test program started in, read before main as the
// runtime reads it.
const std::string kStartFolder = std::filesystem::current_path().string();

TEST(ScoreTrace, AppendsEachNewScoreAndSaysOnceWhatGoesWrong) {
  test_support::TempFolder<> dir;
  mkdir((dir / "folder").c_str(), 0700);
  test_support::WriteBytes(dir / "plain", "");
  test_support::WriteBytes(dir / "earlier.txt", "1\n2\n");
  ASSERT_EQ(morvane::StartFolder(), kStartFolder);
  // The test's folder as seen from the starting folder.
  const std::string relative = std::filesystem::relative(dir.Path(), kStartFolder).string();
  ASSERT_FALSE(relative.empty());
  ASSERT_NE(relative.front(), '/');
  // The same name as the trace says it: joined to the starting folder.
  const std::string anchored = kStartFolder + (kStartFolder == "/" ? "" : "/") + relative;
  ASSERT_TRUE(std::filesystem::equivalent(anchored, dir.Path()));
  // The process moves, as both programs do as they start: relative names
  // still count from where it started. The folder moved to lies deeper than
  // the starting one, so the relative name leads elsewhere from there, to a
  // folder that is there too, where nothing may be written.
  const std::filesystem::path movedTo = dir.Path() / std::filesystem::path(kStartFolder).relative_path();
  std::filesystem::create_directories(movedTo);
  test_support::FolderChange moved(movedTo.string());
  const std::filesystem::path decoy = std::filesystem::absolute(relative).lexically_normal();
  ASSERT_NE(decoy, std::filesystem::path(dir.Path())) << "the relative name leads to the same folder from both";
  std::filesystem::create_directories(decoy);
  enum Outcome { kTraced, kCannotOpen, kCannotWrite };
  struct Case {
    std::string setting;
    std::string file;  // the file the setting names, as the trace says it
    Outcome outcome;
    std::string before = "";  // what the file held
  };
  const Case cases[] = {
      {dir / "scores.txt", dir / "scores.txt", kTraced},
      {dir / "earlier.txt", dir / "earlier.txt", kTraced, "1\n2\n"},  // appended to
      {relative + "/relative.txt", anchored + "/relative.txt", kTraced},
      {dir / "missing/scores.txt", dir / "missing/scores.txt", kCannotOpen},  // a folder that is not there
      {dir / "folder", dir / "folder", kCannotOpen},                          // a folder, not a file
      {dir / "plain/scores.txt", dir / "plain/scores.txt", kCannotOpen},      // a file where a folder should be
      {relative + "/missing/scores.txt", anchored + "/missing/scores.txt", kCannotOpen},
      // A device that is always full, as a full disk is.
      {"/dev/full", "/dev/full", kCannotWrite},
  };
  double score = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    setenv("BLASTWICK_SCORE_TRACE", c.setting.c_str(), 1);
    testing::internal::CaptureStderr();
    for (double s : {score, score, score + 1, score + 2}) {
      Score = s;
      TraceScore();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string traced = std::to_string(static_cast<int>(score)) + "\n" +
                               std::to_string(static_cast<int>(score + 1)) + "\n" +
                               std::to_string(static_cast<int>(score + 2)) + "\n";
    score += 10;
    switch (c.outcome) {
      case kTraced:
        EXPECT_EQ(said, "");
        EXPECT_EQ(test_support::ReadBytes(c.file), c.before + traced);
        break;
      case kCannotOpen:
        EXPECT_EQ(said.rfind("BLASTWICK_SCORE_TRACE=" + c.file + ": cannot be opened (", 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        break;
      case kCannotWrite:
        EXPECT_EQ(said, "cannot write the score trace " + c.file +
                            " (No space left on device); no further scores are written\n");
        break;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(decoy / "relative.txt")) << "a name was taken against the folder moved to";
  unsetenv("BLASTWICK_SCORE_TRACE");
}

// A trace that missed a score, because its file could not be opened for
// it, gets no later score once the file could be opened again: a trace that
// starts late or has a gap would read as another game. Said once.
TEST(ScoreTrace, ATraceThatMissedAScoreGetsNoLaterOne) {
  test_support::TempFolder<> dir;
  const std::string first = dir / "first", later = dir / "later";
  std::filesystem::create_directory(later);
  const struct {
    const char* what;
    std::string folder;  // the trace's folder, away while one score comes
    bool awayAtTheStart;  // else the first score is traced before it goes
  } cases[] = {
      {"the first score", first, true},
      {"a later score", later, false},
  };
  double score = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = c.folder + "/scores.txt";
    setenv("BLASTWICK_SCORE_TRACE", file.c_str(), 1);
    testing::internal::CaptureStderr();
    std::string traced;  // what the trace holds after
    if (!c.awayAtTheStart) {
      traced = std::to_string(static_cast<int>(score)) + "\n";
      Score = score++;
      TraceScore();
      std::filesystem::rename(c.folder, c.folder + "-away");
    }
    Score = score++;
    TraceScore();  // cannot be opened
    if (c.awayAtTheStart) {
      std::filesystem::create_directory(c.folder);
    } else {
      std::filesystem::rename(c.folder + "-away", c.folder);
    }
    for (int i = 0; i < 3; i++) {
      Score = score++;
      TraceScore();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("BLASTWICK_SCORE_TRACE=" + file + ": cannot be opened (No such file or directory)", 0), 0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_EQ(test_support::ReadBytes(file), traced);
    EXPECT_EQ(std::filesystem::exists(file), !traced.empty()) << "a trace begun after the missed score";
  }
  unsetenv("BLASTWICK_SCORE_TRACE");
}

}  // namespace
