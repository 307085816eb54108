// The test command (scripts/run-tests.sh): an argument it does not take
// prints what it does and ends before anything is installed or built; its
// summary reads only ctest's own closing lines, counts a skipped test apart
// from the passed ones and a disabled one apart from ctest's total, names
// both, and takes a build that registers no test as a failure.
// The script runs from a copy in a repository of the test's own, over
// stand-ins for the package installer, cmake, ctest and file. Each case
// gives the lines every ctest run prints (its build folder's name in $b).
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
    // cmake makes the build folder it is asked to configure, builds nothing,
    // and notes the job count a build is given.
    test_support::WriteBashScript(dir_ / "bin/cmake",
                                  "for a in \"$@\"; do case $a in -j*) echo \"$a\" >>\"" + (dir_ / "jobs.txt") +
                                      "\";; esac; done\n"
                                  "while [ $# -gt 0 ]; do [ \"$1\" = -B ] && mkdir -p \"$2\"; shift; done\n");
    test_support::WriteBashScript(dir_ / "bin/file", "echo \"$1: ELF 32-bit LSB executable, ARM, EABI5\"\n");
    test_support::WriteBashScript(dir_ / "bin/ctest",
                                  "for a in \"$@\"; do [ \"$a\" = -N ] && { echo 'Total Tests: 3'; exit 0; }; done\n"
                                  "b=$(basename \"$PWD\")\n"
                                  ". \"" + (dir_ / "ctest-run.sh") + "\"\n");
    SetCtestRun(kOneSkipped);
  }

  // What each ctest run prints and how it ends.
  void SetCtestRun(const std::string& lines) { test_support::WriteBytes(dir_ / "ctest-run.sh", lines); }

  // ctest as it reports a run of three tests in which one was skipped: among
  // the passed in its percentage line, and named below it.
  static constexpr const char* kOneSkipped =
      "echo \"100% tests passed, 0 tests failed out of 3\"\n"
      "echo\n"
      "echo \"The following tests did not run:\"\n"
      "printf '\\t  2 - Suite.SkippedIn_%s (Skipped)\\n' \"$b\"\n";

  // Runs the script; level: CMAKE_BUILD_PARALLEL_LEVEL for it (nullptr: unset).
  Outcome Run(const std::vector<std::string>& args, const char* level = nullptr) {
    Outcome o;
    // What the stand-ins note is this run's alone.
    std::filesystem::remove(dir_ / "install.txt");
    std::filesystem::remove(dir_ / "jobs.txt");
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
      if (level) setenv("CMAKE_BUILD_PARALLEL_LEVEL", level, 1);
      else unsetenv("CMAKE_BUILD_PARALLEL_LEVEL");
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

TEST_F(RunTestsScript, SummaryCountsWhatCtestSaysOfItsOwnRun) {
  // The names above the summary when each run skipped its one test.
  const std::string oneSkippedEach =
      "skipped (the README says which skips are expected):\n"
      "  plain: Suite.SkippedIn_plain\n"
      "  asan: Suite.SkippedIn_asan\n"
      "  asan-gui: Suite.SkippedIn_asan\n"
      "  tsan: Suite.SkippedIn_tsan\n"
      "  arm: Suite.SkippedIn_arm\n";
  const struct Case {
    const char* what;
    const char* ctest;  // every ctest run's lines and end
    int status;
    std::string tail;  // the script's last lines
  } cases[] = {
      // Five ctest runs of three tests (plain, asan, asan-gui, tsan, arm), one
      // skipped in each, and the console program's check passed.
      {"a skipped test, which ctest counts among the passed", kOneSkipped, 0,
       oneSkippedEach + "summary: 11 passed, 0 failed, 5 skipped\n"},
      {"a failed test whose output holds a list of tests that did not run, as this script's own test prints",
       "echo '1/3 Test #1: Suite.Fails ...***Failed'\n"
       "echo 'summary: 9 passed, 0 failed, 2 skipped'\n"
       "echo '100% tests passed, 0 tests failed out of 9'\n"
       "echo 'The following tests did not run:'\n"
       "printf '\\t  7 - Phantom.InTheOutput (Skipped)\\n\\t  8 - Phantom.Disabled (Disabled)\\n'\n"
       "echo\n"
       "echo '67% tests passed, 1 tests failed out of 3'\n"
       "echo\n"
       "echo 'The following tests did not run:'\n"
       "printf '\\t  2 - Suite.SkippedIn_%s (Skipped)\\n' \"$b\"\n"
       "echo\n"
       "echo 'The following tests FAILED:'\n"
       "printf '\\t  1 - Suite.Fails (Failed)\\n'\n"
       "exit 8\n",
       1,
       oneSkippedEach + "summary: 6 passed, 5 failed, 5 skipped\n"},
      {"a disabled test, which ctest leaves out of its total",
       "echo '100% tests passed, 0 tests failed out of 3'\n"
       "echo\n"
       "echo 'The following tests did not run:'\n"
       "printf '\\t  2 - Suite.SkippedIn_%s (Skipped)\\n' \"$b\"\n"
       "printf '\\t  4 - Suite.Off (Disabled)\\n'\n",
       0,
       "skipped (the README says which skips are expected):\n"
       "  plain: Suite.SkippedIn_plain\n"
       "  plain: Suite.Off (disabled)\n"
       "  asan: Suite.SkippedIn_asan\n"
       "  asan: Suite.Off (disabled)\n"
       "  asan-gui: Suite.SkippedIn_asan\n"
       "  asan-gui: Suite.Off (disabled)\n"
       "  tsan: Suite.SkippedIn_tsan\n"
       "  tsan: Suite.Off (disabled)\n"
       "  arm: Suite.SkippedIn_arm\n"
       "  arm: Suite.Off (disabled)\n"
       "summary: 11 passed, 0 failed, 10 skipped\n"},
      {"a build that registers no test: ctest ends 0 on it unless asked not to",
       "echo 'No tests were found!!!'\n"
       "for a in \"$@\"; do [ \"$a\" = --no-tests=error ] && exit 8; done\n"
       "exit 0\n",
       1, "summary: 1 passed, 5 failed, 0 skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCtestRun(c.ctest);
    const Outcome o = Run({});
    ASSERT_TRUE(o.ended) << "the script did not end";
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    EXPECT_EQ(o.installLog, "install-deps\n");
    const std::string& tail = c.tail;
    ASSERT_GE(o.out.size(), tail.size()) << o.out;
    EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail) << o.out;
  }
}

TEST_F(RunTestsScript, BuildsWithTheJobCountTheUserSet) {
  const struct Case {
    const char* level;  // CMAKE_BUILD_PARALLEL_LEVEL, nullptr: unset
    std::string jobs;
  } cases[] = {{nullptr, "-j" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN))},
               {"", "-j" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN))},
               {"3", "-j3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level ? c.level : "(unset)");
    const Outcome o = Run({}, c.level);
    ASSERT_TRUE(o.ended) << "the script did not end";
    // Every build: plain, asan, tsan, fuzz, arm and the console program.
    std::string expected;
    for (int i = 0; i < 6; ++i) expected += c.jobs + "\n";
    EXPECT_EQ(test_support::ReadBytes(dir_ / "jobs.txt"), expected);
  }
}

}  // namespace
