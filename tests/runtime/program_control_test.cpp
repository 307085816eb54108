/*
 * Tests the runtime's program-control calls: reading data entries as text or numbers through one
 * shared read position, ending the program, calling functions by name from a table, the debugger
 * channel on standard error, the stored command line, the frame and timer clocks, running other
 * programs, and binding a console. Several tests swap global state such as CallByNameTable,
 * FrameClock and CommandLineText. Calls that end the process run inside death tests or forked
 * children, so the test process survives them. The children report back through pipes that the
 * parent reads once they have ended.
 */
#include "program_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "error_state.h"

namespace {

// ---- Data statements -------------------------------------------------------

const DataEntry kEntries[] = {
    {0.5, nullptr}, {0, "12abc"}, {0, "letters"}, {1234567.891, nullptr}, {0, "  -3.5e2x"}, {0, ""},
};

TEST(DataStatements, ReadEntriesAsTextOrNumber) {
  // The read position starts at 4, so the zero check after RestoreData shows that RestoreData
  // rewinds to the first entry rather than keeping the old position; it also returns the block it
  // was given.
  DataBlock block{kEntries, 6, 4};
  EXPECT_EQ(RestoreData(&block), &block);
  EXPECT_EQ(block.readIndex, 0);

  struct Case {
    const char* text;
    double number;
  };
  // Numeric entries read as text in their shortest form, such as 0.5 as "0.5". Text entries read
  // as numbers take only a leading number: "12abc" gives 12, "letters" gives 0, and "  -3.5e2x"
  // skips the blanks and takes the exponent, giving -350.
  const Case expected[] = {
      {"0.5", 0.5}, {"12abc", 12}, {"letters", 0}, {"1234567.891", 1234567.891}, {"  -3.5e2x", -350}, {"", 0},
  };
  for (const Case& c : expected) {
    EngineString text;
    ReadDataText(text);
    EXPECT_STREQ(text.CStr(), c.text);
  }
  // Rewinds so that the number pass reads the same six entries from the first one.
  RestoreData(&block);
  for (const Case& c : expected) {
    double number = -1;
    ReadDataNumber(number);
    EXPECT_DOUBLE_EQ(number, c.number) << c.text;
  }
  // Twelve reads were made in all, but the rewind between the passes leaves the index equal to the
  // entry count.
  EXPECT_EQ(block.readIndex, 6);
}

// One position serves both kinds of read: the number read takes entry 0, the text read takes entry
// 1 and the next number read takes entry 2.
TEST(DataStatements, TextAndNumberReadsShareOneReadIndex) {
  DataBlock block{kEntries, 6, 0};
  RestoreData(&block);
  EngineString text;
  double number = 0;
  ReadDataNumber(number);
  ReadDataText(text);
  ReadDataNumber(number);
  EXPECT_STREQ(text.CStr(), "12abc");
  // The last number came from "letters", which has no leading number, so it is 0 and not the 0.5
  // of the first read.
  EXPECT_EQ(number, 0);
  EXPECT_EQ(block.readIndex, 3);
}

// This block covers only the first two entries, so the third read in each body is the one past the
// end.
TEST(DataStatementsDeathTest, ReadingPastTheEndOrWithoutABlockEndsWithCode20) {
  static DataBlock block{kEntries, 2, 0};
  EXPECT_EXIT(
      {
        RestoreData(&block);
        EngineString t;
        ReadDataText(t);
        ReadDataText(t);
        ReadDataText(t);
      },
      ::testing::ExitedWithCode(20), "");
  EXPECT_EXIT(
      {
        RestoreData(&block);
        double n;
        ReadDataNumber(n);
        ReadDataNumber(n);
        ReadDataNumber(n);
      },
      ::testing::ExitedWithCode(20), "");
  // A null block counts as having no data, so the very first read already ends the process.
  EXPECT_EXIT(
      {
        RestoreData(nullptr);
        double n;
        ReadDataNumber(n);
      },
      ::testing::ExitedWithCode(20), "");
  static DataBlock empty{nullptr, 0, 0};
  EXPECT_EXIT(
      {
        RestoreData(&empty);
        EngineString t;
        ReadDataText(t);
      },
      ::testing::ExitedWithCode(20), "");
}

// The exit status is 0 even though error code 9 was recorded just before EndProgram.
TEST(EndProgramDeathTest, EndsWithStatusZeroWhateverWasRecordedBefore) {
  EXPECT_EXIT(
      {
        SetErrorCode(9);
        EndProgram();
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Call by name ----------------------------------------------------------

int calls[3];
// Each stub counts its calls in its own slot, so the tests can tell which table entry ran.
double First() { return ++calls[0], 0; }
double Second() { return ++calls[1], 0; }
double SecondAgain() { return ++calls[2], 0; }

// Two entries share the name "LoadMedia" to show that the first match wins. The null entry ends
// the table, so "After", which lies beyond it, is never found.
const CallByNameEntry kTable[] = {
    {First, "AddBomb"}, {Second, "LoadMedia"}, {SecondAgain, "LoadMedia"}, {nullptr, nullptr}, {First, "After"},
};

// Swaps in kTable and restores the previous table in TearDown, so other tests see the table they
// expect; the call counters start at zero for each test.
class CallByNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CallByNameTable;
    CallByNameTable = kTable;
    calls[0] = calls[1] = calls[2] = 0;
  }
  void TearDown() override { CallByNameTable = saved_; }
  const CallByNameEntry* saved_ = nullptr;
};

TEST_F(CallByNameTest, RunsTheFirstExactMatch) {
  // CALLBYNAME returns 1 on a match and accepts either an EngineString or a C string.
  EXPECT_EQ(CALLBYNAME(EngineString("LoadMedia")), 1);
  EXPECT_EQ(CALLBYNAME("AddBomb"), 1);
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(calls[2], 0);
}

TEST_F(CallByNameTest, FailsForAnyOtherNameWithoutRunningAnything) {
  // Matching is exact and case-sensitive: a case change, a trailing blank, a prefix or an empty
  // name all miss. "After" misses because it sits past the terminating entry.
  const char* misses[] = {"loadmedia", "LoadMedia ", "Load", "", "After"};
  for (const char* name : misses) EXPECT_EQ(CALLBYNAME(name), 0) << name;
  EXPECT_EQ(CALLBYNAME(EngineString()), 0);
  // With no table at all, the call still returns 0 instead of failing.
  CallByNameTable = nullptr;
  EXPECT_EQ(CALLBYNAME("AddBomb"), 0);
  EXPECT_EQ(calls[0] + calls[1] + calls[2], 0);
  // A failed lookup runs nothing and records no error code.
  EXPECT_EQ(Errors.code, 0);
}

// ---- Debugger channel ------------------------------------------------------

struct ChildRun {
  bool traced = false;  // false when tracing was asked for but not allowed
  std::string err;      // what the child wrote to its standard error
};

// Runs the action in a child process whose standard error is captured; with
// trace set the test process attaches to the child as its tracer first.
ChildRun RunInChild(bool trace, const std::function<void()>& action) {
  // errPipe carries the child's standard error. goPipe holds the child back until the parent has
  // tried to attach, so the action never runs before the tracer is in place. If any pipe cannot be
  // made, the result has traced false and no captured text.
  ChildRun result;
  int errPipe[2], goPipe[2];
  if (pipe(errPipe) != 0 || pipe(goPipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(errPipe[1], STDERR_FILENO);
    close(errPipe[0]);
    close(goPipe[1]);
    char go = 0;
    // The child runs the action only on 'y'. A refused attach, or a pipe closed early, ends it
    // with status 3.
    if (read(goPipe[0], &go, 1) != 1 || go != 'y') _exit(3);
    action();
    // _exit skips the exit handlers and static destructors that the forked copy of the test
    // process would otherwise run.
    _exit(0);
  }
  // The parent drops its copy of the write end; otherwise the read loop below would never see
  // end-of-file.
  close(errPipe[1]);
  close(goPipe[0]);
  // PTRACE_SEIZE attaches without stopping the child, and PTRACE_O_EXITKILL kills the child if the
  // tracer goes away. Without trace, attached is simply true.
  bool attached = !trace || ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_EXITKILL)) == 0;
  char go = attached ? 'y' : 'n';
  ssize_t ignored = write(goPipe[1], &go, 1);
  (void)ignored;
  close(goPipe[1]);
  int status = 0;
  // A traced child stops at each signal it receives. Every stop is resumed with that same signal
  // passed on, until waitpid reports that the child ended.
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status))
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(WSTOPSIG(status))));
  char buf[4096];
  ssize_t n;
  while ((n = read(errPipe[0], buf, sizeof buf)) > 0) result.err.append(buf, static_cast<size_t>(n));
  close(errPipe[0]);
  // Set only when tracing was asked for and the attach succeeded.
  result.traced = attached && trace;
  return result;
}

TEST(DebuggerChannel, SaysNothingWithoutADebugger) {
  // The expectation is silence, so the test itself must not be running under a debugger.
  ASSERT_FALSE(DebuggerAttached()) << "run the tests without a debugger";
  ChildRun run = RunInChild(false, [] {
    DebugOutput("hello");
    DebuggerBreak(255);
    CALLBYNAME("Missing");
  });
  EXPECT_EQ(run.err, "");
}

TEST(DebuggerChannel, SendsTextBreaksAndCallByNameFailuresToATracer) {
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* sent;
  };
  // A lambda without captures converts to the plain function pointer that a table entry holds.
  static const CallByNameEntry table[] = {{[] { return 0.0; }, "LoadMedia"}, {nullptr, nullptr}};
  const Case cases[] = {
      {"text", [] { DebugOutput(EngineString("hello")); }, "TXhello"},
      {"empty text", [] { DebugOutput(""); }, "TX"},
      {"null text", [] { DebugOutput(static_cast<const char*>(nullptr)); }, "TX"},
      {"break", [] { DebuggerBreak(255); }, "BPff"},
      {"negative break", [] { DebuggerBreak(-1); }, "BPffffffff"},
      {"fractional break", [] { DebuggerBreak(26.9); }, "BP1a"},
      {"NaN break", [] { DebuggerBreak(std::nan("")); }, "BP0"},
      {"call by name, case differs",
       [] {
         CallByNameTable = table;
         CALLBYNAME("loadmedia");
       },
       "TXCALLBYNAME \"loadmedia\" *** failed ***\n"},
      {"call by name, found",
       [] {
         CallByNameTable = table;
         CALLBYNAME("LoadMedia");
       },
       ""},
  };
  for (const Case& c : cases) {
    ChildRun run = RunInChild(true, c.action);
    // Ends the whole test at the first case if the system refuses PTRACE_SEIZE.
    if (!run.traced) GTEST_SKIP() << "this machine does not allow tracing a child process";
    EXPECT_EQ(run.err, c.sent) << c.name;
  }
}

// ---- Command line ----------------------------------------------------------

TEST(CommandLine, GivesACopyOfTheStoredText) {
  // GetCommandLineText hands back a copy, so changing the copy leaves the stored text as it was,
  // and an empty stored string reads as "".
  CommandLineText = "-level 3 \"my file.txt\"";
  EngineString copy = GetCommandLineText();
  EXPECT_STREQ(copy.CStr(), "-level 3 \"my file.txt\"");
  copy = "changed";
  EXPECT_STREQ(GetCommandLineText().CStr(), "-level 3 \"my file.txt\"");
  CommandLineText = EngineString();
  EXPECT_STREQ(GetCommandLineText().CStr(), "");
}

// ---- Clocks ----------------------------------------------------------------

TEST(FrameTime, IsTheFrameDifferenceWhenPositiveElseOne) {
  // The frame time is current minus previous when that difference is positive, otherwise 1. For
  // example, 116.5 - 100 gives 16.5, while 100 - 100 and 90 - 100 both give 1. At 1e9 the quarter
  // survives because a double still holds it.
  struct Case {
    double current, previous, frameTime;
  };
  const Case cases[] = {
      {0, 0, 1}, {116.5, 100, 16.5}, {100, 100, 1}, {90, 100, 1}, {1e9 + 0.25, 1e9, 0.25},
  };
  for (const Case& c : cases) {
    FrameClock.current = c.current;
    FrameClock.previous = c.previous;
    EXPECT_DOUBLE_EQ(GetFrameTime(), c.frameTime) << c.current << " - " << c.previous;
  }
}

TEST(FrameTime, StartingTheClockLeavesNoFrameDifference) {
  // Starting the clock sets current and previous to the same reading and records that reading as
  // ClockStartOffset, so right after a start the frame time is 1.
  StartEngineClock();
  EXPECT_EQ(FrameClock.current, FrameClock.previous);
  EXPECT_EQ(ClockStartOffset, FrameClock.current);
  EXPECT_EQ(GetFrameTime(), 1);
  const double started = FrameClock.current;
  SleepMs(2);
  // Advancing moves the old current value into previous and takes a fresh reading, so after at
  // least 2 ms of sleep the frame time is that gap.
  AdvanceFrameClock();
  EXPECT_EQ(FrameClock.previous, started);
  EXPECT_GE(FrameClock.current - started, 2);
  EXPECT_DOUBLE_EQ(GetFrameTime(), FrameClock.current - started);
}

TEST(TimerMs, CountsFromTheStartOfTheClock) {
  // GetTimerMs counts from the last StartEngineClock.
  StartEngineClock();
  double t0 = GetTimerMs();
  EXPECT_GE(t0, 0);
  SleepMs(20.9);  // truncated to 20
  double t1 = GetTimerMs();
  EXPECT_GE(t1 - t0, 20);
  // A later start moves the zero point to that start: the timer then
  // counts no more than the time since a reading taken just before it.
  const double beforeRestart = ReadClockMs();
  StartEngineClock();
  const double sinceRestart = GetTimerMs();
  const double elapsed = ReadClockMs() - beforeRestart;
  EXPECT_GE(sinceRestart, 0);
  EXPECT_LE(sinceRestart, elapsed);
}

// 0.9 is truncated to zero, just as 20.9 becomes 20 in the timer test. Negative values, NaN and
// negative infinity must also return at once.
TEST(SleepMs, ZeroNegativeAndNaNReturnAtOnce) {
  const double durations[] = {0, 0.9, -1, -1e12, std::nan(""), -std::numeric_limits<double>::infinity()};
  for (double d : durations) {
    auto before = std::chrono::steady_clock::now();
    SleepMs(d);
    // Generous: only a sleep of the wrapped-around value would take this long.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30)) << d;
  }
}

// ---- Other programs --------------------------------------------------------

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
  // Blanks and tabs separate arguments. Quotes group text, even in the middle of a word, and ""
  // gives an empty argument; an unterminated quote runs to the end. Before a quote, each pair of
  // backslashes gives one backslash and an odd one escapes the quote: a\\"b c" gives a\b c.
  // Backslashes not before a quote stay as written. A ';' is plain text, and a null text gives no
  // arguments.
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a\tb  ", {"prog", "a", "b"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"\"", {"prog", ""}},
      {"prog \"unterminated text", {"prog", "unterminated text"}},
      {"prog a\\\"b", {"prog", "a\"b"}},
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
      {"C:\\games\\tool.exe \\\\server\\share", {"C:\\games\\tool.exe", "\\\\server\\share"}},
      {"echo hi; rm -rf x", {"echo", "hi;", "rm", "-rf", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
  EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

// Each test gets a fresh temporary folder. TearDown removes the two files the tests may create,
// because rmdir removes only an empty folder.
class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/run_program_test_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder_ = templ;
  }
  void TearDown() override {
    unlink((folder_ + "/made").c_str());
    unlink((folder_ + "/x;").c_str());
    rmdir(folder_.c_str());
  }
  bool Exists(const std::string& name) const {
    struct stat st;
    return stat((folder_ + "/" + name).c_str(), &st) == 0;
  }
  std::string folder_;
};

// With the second argument 1, RunProgram returns 1 and fills exitCode with the program's status. A
// program killed by signal 9 reports 128 + 9.
TEST_F(RunProgramTest, WaitingFillsTheExitStatus) {
  struct Case {
    const char* command;
    double exitCode;
  };
  const Case cases[] = {
      {"true", 0},
      {"false", 1},
      {"sh -c \"exit 7\"", 7},
      {"sh -c \"exit 255\"", 255},
      // The quoted argument arrives whole, blank included.
      {"sh -c \"test \\\"$1\\\" = 'a b'\" x \"a b\"", 0},
      {"sh -c \"test \\\"$1\\\" = 'a b'\" x \"a c\"", 1},
      {"sh -c \"kill -9 $$\"", 128 + 9},
  };
  for (const Case& c : cases) {
    double exitCode = -5;
    EXPECT_EQ(RunProgram(EngineString(c.command), 1, 1, exitCode), 1) << c.command;
    EXPECT_EQ(exitCode, c.exitCode) << c.command;
  }
}

TEST_F(RunProgramTest, AProgramThatCannotStartGivesZeroAndStatusZero) {
  // Covers an empty command, blanks only, a missing path, an unknown program, and "", which splits
  // into a single empty argument.
  const char* commands[] = {"", "   ", "/no/such/program", "no-such-program-anywhere arg", "\"\""};
  for (const char* command : commands) {
    double exitCode = 42;
    EXPECT_EQ(RunProgram(EngineString(command), 1, 0, exitCode), 0) << command;
    // The 42 put in beforehand is overwritten with 0 when the start fails.
    EXPECT_EQ(exitCode, 0) << command;
  }
}

// Without waiting, the call returns 1 at once and exitCode becomes 0 rather than the program's 3.
// The touched file shows that the program really ran; polling allows up to 3000 × 10 ms.
TEST_F(RunProgramTest, WithoutWaitingReturnsAtOnceAndLeavesStatusZero) {
  double exitCode = 42;
  std::string command = "sh -c \"exit 3\"";
  EXPECT_EQ(RunProgram(EngineString(command.c_str()), 0, 0, exitCode), 1);
  EXPECT_EQ(exitCode, 0);
  command = "touch " + folder_ + "/made";
  EXPECT_EQ(RunProgram(EngineString(command.c_str()), 0, 0, exitCode), 1);
  // The program runs on its own; the bound only catches one that never ran.
  for (int i = 0; i < 3000 && !Exists("made"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Exists("made"));
}

TEST_F(RunProgramTest, NoShellReadsTheCommandText) {
  // Through a shell this would create two files; here touch gets three plain
  // arguments, one of them "x;", and ';' is part of a file name.
  std::string command = "touch " + folder_ + "/x; " + folder_ + "/made";
  double exitCode = -1;
  EXPECT_EQ(RunProgram(EngineString(command.c_str()), 1, 1, exitCode), 1);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(Exists("x;"));
  EXPECT_TRUE(Exists("made"));

  // No shell expands $(...), so true gets it as literal text and no file is made; the earlier file
  // is removed first so that its absence proves this.
  command = "true $(touch " + folder_ + "/made)";
  unlink((folder_ + "/made").c_str());
  EXPECT_EQ(RunProgram(EngineString(command.c_str()), 1, 1, exitCode), 1);
  EXPECT_FALSE(Exists("made"));
}

// The descriptor is opened without close-on-exec. The shell then checks its own /proc entries:
// exit status 0 means that descriptor was closed in the new program while standard error stayed
// open.
TEST_F(RunProgramTest, TheNewProgramGetsOnlyTheStandardStreams) {
  int fd = open("/dev/null", O_RDONLY);  // inheritable: no close-on-exec
  ASSERT_GE(fd, 3);
  std::string command = "sh -c \"test ! -e /proc/$$/fd/" + std::to_string(fd) + " && test -e /proc/$$/fd/2\"";
  double exitCode = -1;
  EXPECT_EQ(RunProgram(EngineString(command.c_str()), 1, 1, exitCode), 1);
  EXPECT_EQ(exitCode, 0);
  close(fd);
}

// ---- Console and window ----------------------------------------------------

// In a child process of its own session, with standard output on a pipe:
// makes the pseudo-terminal's far side the controlling terminal when asked,
// calls OpenConsole and writes a line to standard output.
struct ConsoleRun {
  std::string onPipe;
  std::string onTerminal;
};

ConsoleRun RunOpenConsole(bool withTerminal) {
  ConsoleRun result;
  // O_NOCTTY keeps the test process from taking this terminal as its own. grantpt and unlockpt
  // make the far side openable for the child.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  std::string slave = ptsname(master);
  int out[2];
  if (pipe(out) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    // A new session starts with no controlling terminal, so only the open below can give it one.
    setsid();
    if (withTerminal) {
      int t = open(slave.c_str(), O_RDWR);  // the first terminal a session leader opens becomes its own
      if (t < 0) _exit(2);
    }
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    OpenConsole();
    std::printf("console line\n");
    std::fflush(stdout);
    _exit(0);
  }
  close(out[1]);
  int status = 0;
  // The child has ended before either side is read, so the pipe read runs to end-of-file.
  waitpid(pid, &status, 0);
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) result.onPipe.append(buf, static_cast<size_t>(n));
  close(out[0]);
  // Output written to the terminal stays queued on this side. Non-blocking reads stop once it is
  // drained, instead of waiting for more.
  fcntl(master, F_SETFL, O_NONBLOCK);
  while ((n = read(master, buf, sizeof buf)) > 0) result.onTerminal.append(buf, static_cast<size_t>(n));
  close(master);
  return result;
}

// With a controlling terminal, OpenConsole moves standard output onto it, so the pipe stays empty.
TEST(OpenConsole, BindsStandardOutputToTheTerminal) {
  ConsoleRun run = RunOpenConsole(true);
  EXPECT_EQ(run.onPipe, "");
  EXPECT_NE(run.onTerminal.find("console line"), std::string::npos) << run.onTerminal;
}

TEST(OpenConsole, WithoutATerminalTheStreamsStayAsTheyWere) {
  ConsoleRun run = RunOpenConsole(false);
  EXPECT_EQ(run.onPipe, "console line\n");
  EXPECT_EQ(run.onTerminal, "");
}

// GetMainWindow gives 0 when no window has been made.
TEST(MainWindow, IsZeroWithoutAWindow) { EXPECT_EQ(GetMainWindow(), 0u); }

}  // namespace
