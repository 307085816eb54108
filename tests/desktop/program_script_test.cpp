// The built desktop program with a pointer script it cannot use: it names
// the script and the reason in one line on standard error and ends with
// status 1 before it starts anything. It runs without a display here, so
// a program that went on to open its window would say that it cannot, on
// standard error and in the error log: the log stays as the test left it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_runner.h"
#include "temp_folder.h"

// The build names the program; without one there is nothing to start.
#ifndef BLASTWICK_PROGRAM
#define BLASTWICK_PROGRAM ""
#endif

namespace {

using Outcome = test_support::ProgramOutcome;

// Runs the program on the script without a display (no display names and
// no video driver of the caller's, which could show a window without one),
// TMPDIR the test's folder, standard output and error going to files there.
Outcome RunOnScript(const std::string& script, const test_support::TempFolder<>& dir) {
  // A sanitizer build of a program that goes on to try its window: the
  // video layer's session-bus connection keeps its blocks to the end.
  const std::string suppressions = dir / "leaks.supp";
  test_support::WriteBytes(suppressions, "leak:libdbus-1.so\nleak:libGLX_mesa.so\n");
  return test_support::RunCapturingOutput(BLASTWICK_PROGRAM,
                                          {{"DISPLAY", ""},
                                           {"WAYLAND_DISPLAY", ""},
                                           {"SDL_VIDEODRIVER", ""},
                                           {"DESKTOP_HOST_SCRIPT", script},
                                           {"TMPDIR", dir.Path() + "/"},
                                           {"SDL_AUDIODRIVER", "dummy"},
                                           {"LSAN_OPTIONS", "suppressions=" + suppressions}},
                                          dir.Path(), 30);
}

constexpr const char* kEarlierLog = "a line of the run before\r\n";

class DesktopProgramScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(BLASTWICK_PROGRAM).empty()) GTEST_SKIP() << "the program is not built";
    test_support::WriteBytes(dir_ / "ErrorLog.txt", kEarlierLog);
  }
  test_support::TempFolder<> dir_;
};

TEST_F(DesktopProgramScript, AScriptThatCannotBeUsedEndsTheProgramBeforeItStarts) {
  test_support::WriteBytes(dir_ / "typo.txt", "# a drag\n1000 touch 160 95\n1100 lfit\n1200 lift\n");
  std::filesystem::create_directory(dir_ / "scripts");
  // A pipe nobody writes to: waiting for its end would hold the program.
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir_ / "missing.txt",
       "host: cannot read the pointer script " + dir_ / "missing.txt" + " (No such file or directory)\n"},
      {dir_ / "scripts", "host: cannot read the pointer script " + dir_ / "scripts" + " (Is a directory)\n"},
      // A device that never ends.
      {"/dev/zero", "host: cannot read the pointer script /dev/zero (not a regular file)\n"},
      {dir_ / "pipe", "host: cannot read the pointer script " + dir_ / "pipe" + " (not a regular file)\n"},
      {dir_ / "typo.txt", "host: pointer script " + dir_ / "typo.txt" +
                              ": line 3: not a pointer step (<ms> touch <x> <y>, or <ms> lift)\n"},
  };
  for (const auto& [script, message] : cases) {
    SCOPED_TRACE(script);
    const Outcome run = RunOnScript(script, dir_);
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);  // the one line, and no word of a window
    EXPECT_EQ(run.out, "");       // no "Init OK"
    EXPECT_EQ(test_support::ReadBytes(dir_ / "ErrorLog.txt"), kEarlierLog) << "the engine did not start";
  }
}

// The contrast: a script without steps is reported but is no fault, so the
// program goes on to start, and here fails for want of a display.
TEST_F(DesktopProgramScript, AScriptWithoutStepsIsReportedAndTheProgramStarts) {
  test_support::WriteBytes(dir_ / "later.txt", "# the steps come later\n\n");
  const Outcome run = RunOnScript(dir_ / "later.txt", dir_);
  ASSERT_TRUE(run.ended) << run.err;
  EXPECT_GT(run.status, 0);
  EXPECT_EQ(run.err.rfind("host: pointer script " + dir_ / "later.txt" + " has no steps\n", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("cannot open a window: "), std::string::npos) << run.err;
  const std::string log = test_support::ReadBytes(dir_ / "ErrorLog.txt");
  EXPECT_EQ(log.rfind(kEarlierLog, 0), 0u) << log;
  EXPECT_NE(log.find("cannot open a window: ", 1), std::string::npos) << log;
}

// A relative name counts from the folder the program was started in, and
// the message names the whole path that was read: the program is started
// from a folder of its own that holds the scripts, while its own folder
// (where it moves as it starts) does not.
TEST_F(DesktopProgramScript, ARelativeScriptNameCountsFromTheFolderTheProgramStartedIn) {
  std::filesystem::create_directory(dir_ / "scripts");
  test_support::WriteBytes(dir_ / "scripts/typo.txt", "# a drag\n1000 touch 160 95\n1100 lfit\n");
  const std::pair<std::string, std::string> cases[] = {
      // The script read: its third line is named.
      {"scripts/typo.txt", "host: pointer script " + dir_ / "scripts/typo.txt" +
                               ": line 3: not a pointer step (<ms> touch <x> <y>, or <ms> lift)\n"},
      {"./scripts/missing.txt",
       "host: cannot read the pointer script " + dir_ / "./scripts/missing.txt" + " (No such file or directory)\n"},
  };
  test_support::FolderChange started(dir_.Path());
  for (const auto& [script, message] : cases) {
    SCOPED_TRACE(script);
    const Outcome run = RunOnScript(script, dir_);
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
  }
}

// Started in a folder that was removed, the program cannot place a relative
// name: the script is refused in one line saying so, and the program ends
// before it starts, as for a script it cannot read.
TEST_F(DesktopProgramScript, ARelativeScriptNameIsRefusedWhenTheFolderTheProgramStartedInIsGone) {
  Outcome run;
  {
    test_support::GoneFolderChange started;
    run = RunOnScript("script.txt", dir_);
  }
  ASSERT_TRUE(run.ended) << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "host: cannot read the pointer script script.txt (the folder the program was started in is gone, so a "
            "relative name leads nowhere)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(test_support::ReadBytes(dir_ / "ErrorLog.txt"), kEarlierLog) << "the engine did not start";
}

}  // namespace
