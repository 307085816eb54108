// The game command (scripts/run-game.sh) starts the desktop program in the
// folder the user started the command in, with the user's arguments, so
// relative names in the program's settings count from there; it installs
// and builds from the repository wherever it is started, with the job count
// the user set for CMake builds. The script runs from a copy in a
// repository of the test's own, where a stand-in for the package installer
// logs its call and a stand-in cmake logs the build and builds a program
// that logs where it runs, its arguments and the script it reads.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_runner.h"
#include "temp_folder.h"

#ifndef RUN_GAME_SCRIPT
#define RUN_GAME_SCRIPT ""
#endif

namespace {

TEST(RunGameScript, StartsTheProgramInTheFolderTheUserStartedIn) {
  ASSERT_TRUE(std::filesystem::is_regular_file(RUN_GAME_SCRIPT)) << RUN_GAME_SCRIPT;
  test_support::TempFolder<> dir;
  const std::string repo = dir / "repo", user = dir / "user", log = dir / "log.txt";
  std::filesystem::create_directories(repo + "/scripts");
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(user + "/examples");
  std::filesystem::copy_file(RUN_GAME_SCRIPT, repo + "/scripts/run-game.sh");
  test_support::WriteBashScript(repo + "/scripts/install-deps.sh", "echo \"install-deps\" >>\"$RUN_GAME_TEST_LOG\"\n");
  // The build's program: where it runs, its arguments one by one, and the
  // script its setting names.
  const std::string program =
      "echo \"program in $(pwd):$(printf \" [%s]\" \"$@\")\" >>\"$RUN_GAME_TEST_LOG\"\n"
      "cat -- \"$DESKTOP_HOST_SCRIPT\" >>\"$RUN_GAME_TEST_LOG\"\n";
  test_support::WriteBashScript(dir / "bin/cmake",
                                "if [ \"$1\" = --build ]; then\n"
                                "  echo \"build $*\" >>\"$RUN_GAME_TEST_LOG\"\n"
                                "  mkdir -p \"$2/desktop\"\n"
                                "  cat >\"$2/desktop/blastwick-win32\" <<'PROGRAM'\n#!/bin/bash\n" +
                                    program + "PROGRAM\n  chmod +x \"$2/desktop/blastwick-win32\"\nfi\n");
  test_support::WriteBytes(user + "/examples/play.txt", "1000 touch 160 95\n");

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(user.c_str()) != 0) _exit(125);
    setenv("PATH", (dir / "bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")).c_str(),
           1);
    setenv("RUN_GAME_TEST_LOG", log.c_str(), 1);
    setenv("DESKTOP_HOST_SCRIPT", "examples/play.txt", 1);
    setenv("CMAKE_BUILD_PARALLEL_LEVEL", "3", 1);
    execlp("bash", "bash", "../repo/scripts/run-game.sh", "one", "two words", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_TRUE(test_support::WaitForChild(pid, 60, status)) << "the command did not end";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << test_support::ReadBytes(log);
  const std::string said = test_support::ReadBytes(log);
  EXPECT_EQ(said.rfind("install-deps\n", 0), 0u) << said;
  // The build takes the job count the user set.
  EXPECT_NE(said.find("\nbuild --build " + repo + "/build/release -j3\n"), std::string::npos) << said;
  // The stand-in build left the program where the release build goes.
  EXPECT_TRUE(std::filesystem::is_regular_file(repo + "/build/release/desktop/blastwick-win32")) << said;
  const std::string ran = "\nprogram in " + user + ": [one] [two words]\n1000 touch 160 95\n";
  ASSERT_GE(said.size(), ran.size()) << said;
  EXPECT_EQ(said.substr(said.size() - ran.size()), ran) << said;
}

}  // namespace
