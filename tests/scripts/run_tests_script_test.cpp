// The test command (scripts/run-tests.sh): an argument it does not take
// prints what it does and ends before anything is installed or built, and
// its summary counts a skipped test apart from the passed ones and names it.
// The script runs from a copy in a repository of the test's own, over
// stand-ins for the package installer, cmake, ctest and file: each ctest run
// reports three tests, one of them skipped, named after its build folder.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "temp_folder.h"

#ifndef RUN_TESTS_SCRIPT
#define RUN_TESTS_SCRIPT ""
#endif

namespace {

struct Outcome {
  bool ended = false;
  int status = -1;
  std::string out, err, installLog;
};

class RunTestsScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_regular_file(RUN_TESTS_SCRIPT)) << RUN_TESTS_SCRIPT;
    std::filesystem::create_directories(repo_ + "/scripts");
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::copy_file(RUN_TESTS_SCRIPT, repo_ + "/scripts/run-tests.sh");
    test_support::WriteBashScript(repo_ + "/scripts/install-deps.sh",
                                  "echo install-deps >>\"" + (dir_ / "install.txt") + "\"\n");
    test_support::WriteBashScript(repo_ + "/scripts/arm-sysroot.sh", "exit 0\n");
    // cmake makes the build folder it is asked to configure, and builds nothing.
    test_support::WriteBashScript(dir_ / "bin/cmake",
                                  "while [ $# -gt 0 ]; do [ \"$1\" = -B ] && mkdir -p \"$2\"; shift; done\n");
    test_support::WriteBashScript(dir_ / "bin/file", "echo \"$1: ELF 32-bit LSB executable, ARM, EABI5\"\n");
    // ctest as it reports a run in which one test was skipped: among the
    // passed in its percentage line, and named below it.
    test_support::WriteBashScript(dir_ / "bin/ctest",
              "for a in \"$@\"; do [ \"$a\" = -N ] && { echo 'Total Tests: 3'; exit 0; }; done\n"
              "b=$(basename \"$PWD\")\n"
              "echo \"100% tests passed, 0 tests failed out of 3\"\n"
              "echo\n"
              "echo \"The following tests did not run:\"\n"
              "printf '\\t  2 - Suite.SkippedIn_%s (Skipped)\\n' \"$b\"\n");
  }

  Outcome Run(const std::vector<std::string>& args) {
    Outcome o;
    const std::string out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const pid_t pid = fork();
    if (pid < 0) return o;
    if (pid == 0) {
      const char* path = std::getenv("PATH");
      setenv("PATH", (dir_ / "bin:" + std::string(path ? path : "/usr/bin:/bin")).c_str(), 1);
      // A display of its own so that the script starts no X server; no CI,
      // which would start one anyway.
      setenv("DISPLAY", ":0", 1);
      unsetenv("CI");
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
      std::vector<std::string> words = {"bash", repo_ + "/scripts/run-tests.sh"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp("bash", argv.data());
      _exit(127);
    }
    int status = 0;
    o.ended = test_support::WaitForChild(pid, 120, status);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = test_support::ReadBytes(out);
    o.err = test_support::ReadBytes(err);
    if (std::filesystem::exists(dir_ / "install.txt")) o.installLog = test_support::ReadBytes(dir_ / "install.txt");
    return o;
  }

  test_support::TempFolder<> dir_;
  const std::string repo_ = dir_ / "repo";
};

TEST_F(RunTestsScript, AnArgumentItDoesNotTakeSaysWhatItDoesAndEnds) {
  const struct Case {
    const char* arg;
    int status;
    bool asked;  // the usage asked for goes to standard output, else to error
  } cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"--bogus", 2, false}, {"plain", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const Outcome o = Run({c.arg});
    ASSERT_TRUE(o.ended) << "the script did not end";
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    const std::string usage = "usage: bash scripts/run-tests.sh\n";
    const std::string start = c.asked ? usage : std::string("run-tests: unknown argument: ") + c.arg + "\n" + usage;
    const std::string& said = c.asked ? o.out : o.err;
    EXPECT_EQ(said.substr(0, start.size()), start) << said;
    EXPECT_NE(said.find("It takes no arguments."), std::string::npos) << said;
    EXPECT_EQ(c.asked ? o.err : o.out, "");
    EXPECT_EQ(o.installLog, "") << "the script went on to install";
  }
}

TEST_F(RunTestsScript, SkippedTestsAreCountedApartAndNamed) {
  const Outcome o = Run({});
  ASSERT_TRUE(o.ended) << "the script did not end";
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.installLog, "install-deps\n");
  // Five ctest runs of three tests (plain, asan, asan-gui, tsan, arm), one
  // skipped in each, and the console program's check passed.
  const std::string tail =
      "skipped (the README says which skips are expected):\n"
      "  plain: Suite.SkippedIn_plain\n"
      "  asan: Suite.SkippedIn_asan\n"
      "  asan-gui: Suite.SkippedIn_asan\n"
      "  tsan: Suite.SkippedIn_tsan\n"
      "  arm: Suite.SkippedIn_arm\n"
      "summary: 11 passed, 0 failed, 5 skipped\n";
  ASSERT_GE(o.out.size(), tail.size()) << o.out;
  EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail) << o.out;
}

}  // namespace
