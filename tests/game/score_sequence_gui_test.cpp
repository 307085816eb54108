// One game, two programs: the desktop program (on its own X server, on the
// host layer's virtual clock) and the handheld program (headless on the
// simulated console's virtual clock) are started with the same random seed
// and the same script of timed pointer steps: the example script the README
// tells users to replay (examples/play.txt), so the example and this test
// cannot drift apart. The script starts a game, drags five bombs into their
// zones, waits for the game to end and quits.
// Both programs must end with status 0 and write the same sequence of
// scores; that sequence is also pinned, so a change to the game's rules or
// to either program's timing or pointer shows here. Both are started from a
// folder of the test's own and given the script's and the trace's names
// relative to it, as a user typing the README's commands would: each
// program moves to its own folder as it starts, and the names must still
// count from the folder it was started in.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "temp_folder.h"
#include "x_display.h"

#ifndef BLASTWICK_PROGRAM
#define BLASTWICK_PROGRAM ""
#endif
#ifndef BLASTWICK_GP2X_PROGRAM
#define BLASTWICK_GP2X_PROGRAM ""
#endif
#ifndef BLASTWICK_EXAMPLE_SCRIPT
#define BLASTWICK_EXAMPLE_SCRIPT ""
#endif

namespace {

constexpr const char* kSeed = "20261214";

struct Outcome {
  bool exited = false;
  int status = -1;
  std::vector<std::string> scores;
};

// Starts the program in the folder with the environment added and the
// score trace named relative to the folder, waits at most 120 s of real time
// for it to end, and reads the trace from the folder.
Outcome RunProgram(const std::string& program, const std::vector<std::pair<std::string, std::string>>& env,
                   const std::string& folder, const std::string& trace, const std::filesystem::path& output) {
  Outcome run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(125);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    setenv("MORVANE_RANDOM_SEED", kSeed, 1);
    setenv("BLASTWICK_SCORE_TRACE", trace.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Mesa's software OpenGL is what draws here: asked for, the desktop
    // program does not stop on its modal warning box, which nobody would
    // click away.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!std::freopen(output.c_str(), "w", stdout) || !std::freopen(output.c_str(), "a", stderr)) _exit(126);
    test_support::ExecProgram(program);
    _exit(127);
  }
  int status = 0;
  if (!test_support::WaitForChild(pid, 120, status)) return run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  std::istringstream lines(test_support::ReadBytes(folder + "/" + trace));
  for (std::string line; std::getline(lines, line);) run.scores.push_back(line);
  return run;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

}  // namespace

const auto* const kOwnXServer = ::testing::AddGlobalTestEnvironment(new OwnXServer);

TEST(BlastwickOnBothPrograms, SameSeedAndPointerScriptGiveTheSameScores) {
  if (std::string(BLASTWICK_PROGRAM).empty() || std::string(BLASTWICK_GP2X_PROGRAM).empty())
    GTEST_SKIP() << "this build lacks one of the two programs";
  if (!OwnXServer::Ready() || !HaveDisplay()) GTEST_SKIP() << "no X server of our own";
  const std::filesystem::path script = BLASTWICK_EXAMPLE_SCRIPT;
  ASSERT_TRUE(std::filesystem::is_regular_file(script)) << script;
  test_support::TempFolder<> dir;
  const std::string scriptFromDir = std::filesystem::relative(script, dir.Path()).string();
  ASSERT_FALSE(scriptFromDir.empty());
  ASSERT_NE(scriptFromDir.front(), '/');

  const Outcome handheld = RunProgram(BLASTWICK_GP2X_PROGRAM,
                                      {{"GP2X_SIM_HEADLESS", "1"},
                                       {"GP2X_SIM_VIRTUAL_CLOCK", "1"},
                                       {"GP2X_SIM_SCRIPT", scriptFromDir}},
                                      dir.Path(), "handheld-scores.txt", dir / "handheld-output.txt");
  const Outcome desktop = RunProgram(BLASTWICK_PROGRAM,
                                     {{"DESKTOP_HOST_VIRTUAL_CLOCK", "1"}, {"DESKTOP_HOST_SCRIPT", scriptFromDir}},
                                     dir.Path(), "desktop-scores.txt", dir / "desktop-output.txt");

  ASSERT_TRUE(handheld.exited) << "the handheld program did not end:\n"
                               << test_support::ReadBytes(dir / "handheld-output.txt");
  ASSERT_TRUE(desktop.exited) << "the desktop program did not end:\n"
                              << test_support::ReadBytes(dir / "desktop-output.txt");
  EXPECT_EQ(handheld.status, 0);
  EXPECT_EQ(desktop.status, 0);
  // The first line is the new game's 0; each sorted bomb adds its speed
  // (whole pixels) and 2, 4 or 6 for its size.
  const std::vector<std::string> expected = {"0", "3", "5", "10", "16", "22"};
  EXPECT_EQ(Joined(desktop.scores), Joined(handheld.scores));
  EXPECT_EQ(Joined(handheld.scores), Joined(expected));
}
