// Standard error held back while the window starts: when the process ends
// in the middle of a held section (Xlib ends it with exit() when the X
// server goes away during a try, after writing why into the held file),
// what was held reaches the real standard error, once, on the way out.
// Each case runs in a child process whose standard error is a file: the
// child ends with a status of the test's own, which nothing under test
// gives, and the file must hold exactly the case's text.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "sim/held_stderr.h"
#include "temp_folder.h"

namespace {

using gp2x::sim::HeldStderr;

// The statuses of the test's children: the end each case means to reach,
// and the ends that show the case went wrong before it.
constexpr int kEndedAsMeant = 57;
constexpr int kNotHeld = 58;
constexpr int kBodyReturned = 59;
constexpr int kForkFailed = 60;

void Say(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// Starts a section and makes sure it holds: standard error must be another
// file inside it. A section that held nothing would let what is "held" go
// straight to the real standard error, and the case pass for the wrong
// reason.
void CheckHeld(const struct stat& real) {
  struct stat now {};
  if (fstat(STDERR_FILENO, &now) == 0 && (now.st_dev != real.st_dev || now.st_ino != real.st_ino)) return;
  Say("standard error was not held\n");
  _exit(kNotHeld);
}

struct stat StderrNow() {
  struct stat st {};
  fstat(STDERR_FILENO, &st);
  return st;
}

// Said before a section, held in it, and the process ends inside it.
[[noreturn]] void EndsInsideASection() {
  Say("said before\n");
  const struct stat real = StderrNow();
  HeldStderr held;
  CheckHeld(real);
  Say("held back\n");
  std::exit(kEndedAsMeant);
}

// The section is released and its text said, as the window start does,
// before the process ends: the text comes once, not again at the end.
[[noreturn]] void EndsAfterTheSectionWasReleased() {
  const struct stat real = StderrNow();
  HeldStderr held;
  CheckHeld(real);
  Say("held back\n");
  const std::string text = held.Release();
  Say(text.c_str());
  std::exit(kEndedAsMeant);
}

// One section after another (the window start tries up to four times):
// the end inside the second still says what it held.
[[noreturn]] void EndsInsideALaterSection() {
  const struct stat real = StderrNow();
  {
    HeldStderr first;
    CheckHeld(real);
    Say("first try\n");
    const std::string text = first.Release();
    Say(text.c_str());
  }
  HeldStderr second;
  CheckHeld(real);
  Say("second try\n");
  std::exit(kEndedAsMeant);
}

// A child forked inside a section shares the held file: its own end leaves
// the section to the process that holds it, which says the whole text
// once when it ends.
[[noreturn]] void AForkedChildEndsInsideTheSectionThenTheHolder() {
  const struct stat real = StderrNow();
  HeldStderr held;
  CheckHeld(real);
  Say("held back\n");
  const pid_t child = fork();
  if (child == 0) {
    Say("from the forked child\n");
    std::exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) _exit(kForkFailed);
  std::exit(kEndedAsMeant);
}

TEST(HeldStderr, WhatIsHeldWhenTheProcessEndsReachesTheRealStandardErrorOnce) {
  test_support::TempFolder<> dir;
  const struct Case {
    const char* what;
    void (*body)();
    std::string err;  // all of the child's standard error
  } cases[] = {
      {"ends inside a section", EndsInsideASection, "said before\nheld back\n"},
      {"ends after the section was released", EndsAfterTheSectionWasReleased, "held back\n"},
      {"ends inside a later section", EndsInsideALaterSection, "first try\nsecond try\n"},
      {"a forked child ends inside the section, then the holder", AForkedChildEndsInsideTheSectionThenTheHolder,
       "held back\nfrom the forked child\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string errPath = dir / "stderr.txt";
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
      close(fd);
      c.body();
      _exit(kBodyReturned);
    }
    int status = 0;
    ASSERT_TRUE(test_support::WaitForChild(pid, 60, status)) << "the child did not end within a minute";
    const std::string err = test_support::ReadBytes(errPath);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << "; it said:\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), kEndedAsMeant) << err;
    EXPECT_EQ(err, c.err);
  }
}

}  // namespace
