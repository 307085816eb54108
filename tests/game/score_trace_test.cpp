// The score trace: each new score is appended to the file the setting
// names; a file that cannot be opened is said once on standard error,
// naming the setting and the value, and the game goes on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "blastwick.h"
#include "temp_folder.h"

namespace {

TEST(ScoreTrace, AppendsEachNewScoreAndSaysOnceWhenTheFileCannotBeOpened) {
  test_support::TempFolder<> dir;
  mkdir((dir / "folder").c_str(), 0700);
  test_support::WriteBytes(dir / "plain", "");
  struct Case {
    std::string path;
    bool opens;
  };
  const Case cases[] = {
      {dir / "scores.txt", true},
      {dir / "missing/scores.txt", false},  // a folder that is not there
      {dir / "folder", false},              // a folder, not a file
      {dir / "plain/scores.txt", false},    // a file where a folder should be
  };
  double score = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    setenv("BLASTWICK_SCORE_TRACE", c.path.c_str(), 1);
    testing::internal::CaptureStderr();
    for (double s : {score, score, score + 1, score + 2}) {
      Score = s;
      TraceScore();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    score += 10;
    if (c.opens) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(test_support::ReadBytes(c.path), "10\n11\n12\n");
    } else {
      EXPECT_EQ(said.rfind("BLASTWICK_SCORE_TRACE=" + c.path + ": cannot be opened", 0), 0u) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    }
  }
  unsetenv("BLASTWICK_SCORE_TRACE");
}

}  // namespace
