// The scripted run's pieces in the host layer: the pointer script's steps,
// their times on the system clock, and the virtual clock. (The desktop
// program driven by a script on the virtual clock is played end to end by
// the game's score test.)
#include "host_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_folder.h"

namespace {

std::string Describe(const std::vector<host::PointerStep>& steps) {
  std::string s;
  for (const host::PointerStep& p : steps) {
    char line[64];
    std::snprintf(line, sizeof line, "%g %s %d %d;", p.atMs, p.down ? "down" : "up", p.x, p.y);
    s += line;
  }
  return s;
}

}  // namespace

TEST(HostPointerScript, StepsComeInTimeOrderAndALiftStaysWhereTheTouchWas) {
  std::vector<host::PointerStep> steps;
  std::string error;
  ASSERT_TRUE(host::ParsePointerScript("# a drag\n"
                                       "300 lift   # let go\n"
                                       "100 touch 10 20\n"
                                       "\n"
                                       "200 touch -5 300\n"
                                       "200 touch 7 8\n"
                                       "1.5 lift\n",
                                       &steps, &error))
      << error;
  // Equal times keep their order; a lift before any touch is at (0, 0).
  EXPECT_EQ(Describe(steps), "1.5 up 0 0;100 down 10 20;200 down -5 300;200 down 7 8;300 up 7 8;");
}

TEST(HostPointerScript, RefusesLinesThatAreNotPointerSteps) {
  const char* bad[] = {
      "100 press START\n",   // buttons belong to the console's script only
      "100 touch 5\n",       // a touch needs both coordinates
      "100 touch 5 6 7\n",   // and nothing more
      "100 lift now\n",      //
      "-1 lift\n",           // times count from 0
      "1e13 lift\n",         // and stay reasonable
      "soon lift\n",         //
      "100\n",               // a time without a step
      "100 touch 200000 5\n",
  };
  for (const char* text : bad) {
    std::vector<host::PointerStep> steps = {host::PointerStep{}};
    std::string error;
    EXPECT_FALSE(host::ParsePointerScript(std::string("0 lift\n") + text, &steps, &error)) << text;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    EXPECT_EQ(steps.size(), 1u) << "the caller's steps stay as they were";
  }
}

TEST(HostPointerScript, AScriptFileThatCannotBeUsedIsNamedWithTheReason) {
  test_support::TempFolder<> dir;
  test_support::WriteBytes(dir / "typo.txt", "# a drag\n100 touch 10 20\n200 lfit\n");
  std::filesystem::create_directory(dir / "folder.txt");
  struct Case {
    std::string path, error;
  };
  std::vector<Case> cases = {
      {dir / "missing.txt", "cannot read the pointer script " + dir / "missing.txt" + " (No such file or directory)"},
      {dir / "folder.txt", "cannot read the pointer script " + dir / "folder.txt" + " (Is a directory)"},
      {dir / "typo.txt", "pointer script " + dir / "typo.txt" +
                             ": line 3: not a pointer step (<ms> touch <x> <y>, or <ms> lift)"},
  };
  // Permissions stop everyone but the superuser.
  test_support::WriteBytes(dir / "locked.txt", "0 lift\n");
  ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0), 0);
  if (geteuid() != 0)
    cases.push_back(
        {dir / "locked.txt", "cannot read the pointer script " + dir / "locked.txt" + " (Permission denied)"});
  for (const Case& c : cases) {
    std::vector<host::PointerStep> steps = {host::PointerStep{}};
    std::string error;
    EXPECT_FALSE(host::ReadPointerScript(c.path, &steps, &error)) << c.path;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(steps.size(), 1u) << "the caller's steps stay as they were";
  }
}

TEST(HostPointerScript, AScriptFileWithoutStepsIsNoFault) {
  test_support::TempFolder<> dir;
  test_support::WriteBytes(dir / "empty.txt", "");
  test_support::WriteBytes(dir / "comments.txt", "# nothing to play yet\n\n   # really\n");
  test_support::WriteBytes(dir / "two.txt", "# a tap\n20 lift\n10 touch 3 4");  // no line end at the end
  const std::pair<std::string, std::string> cases[] = {
      {dir / "empty.txt", ""}, {dir / "comments.txt", ""}, {dir / "two.txt", "10 down 3 4;20 up 3 4;"}};
  for (const auto& [path, steps] : cases) {
    std::vector<host::PointerStep> read = {host::PointerStep{}};
    std::string error;
    EXPECT_TRUE(host::ReadPointerScript(path, &read, &error)) << error;
    EXPECT_EQ(Describe(read), steps) << path;
  }
}

TEST(HostVirtualClock, StartsAtZeroAndMovesOnlyByReadsAndSleeps) {
  const host::ClockSource system = {[] { return uint64_t{123456789}; }, [] { return uint64_t{1000}; },
                                    [] { return uint32_t{42}; }, [](uint32_t) {}};
  unsetenv("DESKTOP_HOST_VIRTUAL_CLOCK");
  EXPECT_EQ(host::ClockFromEnvironment(system).counter(), 123456789u);
  // Off by its words; any other value is said and leaves the system clock.
  const std::pair<const char*, std::string> offs[] = {
      {"0", ""}, {"false", ""}, {"no", ""}, {"maybe", "host: DESKTOP_HOST_VIRTUAL_CLOCK=maybe: "}};
  for (const auto& [value, said] : offs) {
    SCOPED_TRACE(value);
    setenv("DESKTOP_HOST_VIRTUAL_CLOCK", value, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::ClockFromEnvironment(system).ticks(), 42u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.substr(0, said.size()), said);
    EXPECT_EQ(err.empty(), said.empty()) << err;
  }
  setenv("DESKTOP_HOST_VIRTUAL_CLOCK", "true", 1);
  EXPECT_EQ(host::ClockFromEnvironment(system).frequency(), 1000000u);

  setenv("DESKTOP_HOST_VIRTUAL_CLOCK", "1", 1);
  const host::ClockSource clock = host::ClockFromEnvironment(system);
  unsetenv("DESKTOP_HOST_VIRTUAL_CLOCK");
  ASSERT_EQ(clock.frequency(), 1000000u);  // microseconds
  const uint64_t first = clock.counter();
  EXPECT_EQ(first, 10u);
  EXPECT_EQ(clock.counter(), first + 10);
  clock.sleep(16);
  EXPECT_EQ(clock.counter(), first + 10 + 16000 + 10);
  // The millisecond count is the same clock.
  EXPECT_EQ(clock.ticks(), (first + 16030) / 1000);
  for (int i = 0; i < 200; ++i) clock.counter();
  EXPECT_EQ(clock.ticks(), (first + 16030 + 2010) / 1000);
}

TEST(HostPointerScript, OnTheSystemClockStepsCountFromTheProgramsStart) {
  // This process runs on the system clock (no virtual clock was asked for
  // when it started), which counts from the machine's start.
  test_support::TempFolder<> dir;
  test_support::WriteBytes(dir / "script.txt", "0 touch 1 2\n150 touch 3 4\n600000 lift\n");
  setenv("DESKTOP_HOST_SCRIPT", (dir / "script.txt").c_str(), 1);
  ASSERT_TRUE(host::PointerScriptActive());
  unsetenv("DESKTOP_HOST_SCRIPT");
  const double started = host::ProgramClockMs();
  EXPECT_GE(started, 0);
  EXPECT_LT(started, 60000) << "the program started less than a minute ago";

  std::string taken = Describe(host::TakeDuePointerSteps());
  // The first step is due at once; the step ten minutes on is not.
  EXPECT_EQ(taken.rfind("0 down 1 2;", 0), 0u) << taken;
  while (host::ProgramClockMs() < 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  taken += Describe(host::TakeDuePointerSteps());
  EXPECT_EQ(taken, "0 down 1 2;150 down 3 4;");
  EXPECT_EQ(Describe(host::TakeDuePointerSteps()), "");
}
