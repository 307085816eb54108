// The built desktop program, driven from outside as a user would: it starts,
// opens its window, says "Init OK", pauses while its window is inactive and
// ends on ESC with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "temp_folder.h"
#include "x_display.h"

// The build names the program; without one there is nothing to start.
#ifndef BLASTWICK_PROGRAM
#define BLASTWICK_PROGRAM ""
#endif

// The video layer's session-bus connection and the software OpenGL driver
// keep blocks of their own until the process ends; the leak checker is told
// about those two libraries only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n";
}

namespace {

class RunningProgram {
 public:
  // Without a display the program's standard error comes through the same
  // pipe as its output.
  explicit RunningProgram(const std::string& tmpdir, bool withoutDisplay = false) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      if (withoutDisplay) {
        dup2(fds[1], 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
      }
      close(fds[0]);
      close(fds[1]);
      setenv("TMPDIR", tmpdir.c_str(), 1);
      // A sanitizer build of the program: the same two libraries as above.
      std::string suppressions = tmpdir + "leaks.supp";
      if (FILE* f = std::fopen(suppressions.c_str(), "w")) {
        std::fputs("leak:libdbus-1.so\nleak:libGLX_mesa.so\n", f);
        std::fclose(f);
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
      }
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      // Asked for, Mesa's software OpenGL does not stop the program on its
      // modal warning box, which nobody would click away.
      setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      execl(BLASTWICK_PROGRAM, BLASTWICK_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~RunningProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Reads the program's output until it holds the text; false on timeout.
  bool WaitForOutput(const std::string& text, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(text) == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return false;
      char buffer[256];
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // The exit status once the process has ended, -1 when it has not by the
  // timeout, -2 when it ended by a signal.
  int WaitForExit(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  bool Started() const { return pid_ > 0 && out_ >= 0; }
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string output_;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    if (std::string(BLASTWICK_PROGRAM).empty()) GTEST_SKIP() << "the program is not built";
    char pattern[] = "/tmp/blastwick-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmpdir_ = pattern;
  }
  void TearDown() override {
    if (!tmpdir_.empty()) std::filesystem::remove_all(tmpdir_);
  }
  std::string tmpdir_;
};

TEST_F(ProgramTest, StartsPausesWhileInactiveAndEndsOnEscape) {
  RunningProgram program(tmpdir_ + "/");
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("Init OK\n", 30000)) << program.Output();

  XDisplay x;
  ASSERT_TRUE(x.Open());
  Window w = x.FindWindow("Blastwick");
  ASSERT_NE(w, 0u) << "no window titled Blastwick";
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x.Raw(), w, &attributes));
  EXPECT_GT(attributes.width, 0);
  EXPECT_GT(attributes.height, 0);

  // Deactivated: the program pauses and says so in its title. It counts a
  // loss of the focus only once it has taken in having it, which a busy
  // program may not have done before the loss comes: the focus is then
  // given for longer and taken again.
  bool paused = false;
  for (int hold = 200; hold <= 6400 && !paused; hold *= 2) {
    x.Focus(w);
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    x.FocusRoot();
    paused = x.WaitForTitle(w, "Blastwick <pause>", 5000);
  }
  ASSERT_TRUE(paused) << x.Title(w);

  // While paused no input is read: a tap of ESC is not seen.
  x.TypeKey(w, XK_Escape, 300);
  ASSERT_EQ(program.WaitForExit(300), -1) << "ended while paused";

  // Active again: the pause ends and ESC ends the program with status 0.
  x.Focus(w);
  ASSERT_TRUE(x.WaitForTitle(w, "Blastwick")) << x.Title(w);
  ASSERT_EQ(program.WaitForExit(300), -1) << "ended after the pause";
  x.SendKey(w, XK_Escape, true);
  int status = program.WaitForExit(30000);
  x.SendKey(w, XK_Escape, false);
  EXPECT_EQ(status, 0);
  program.WaitForOutput("never", 200);
  EXPECT_EQ(program.Output().find("Init OK"), program.Output().rfind("Init OK")) << "Init OK twice";
}

TEST_F(ProgramTest, WithoutADisplayItSaysItCannotOpenAWindowAndEndsNonZero) {
  RunningProgram program(tmpdir_ + "/", true);
  ASSERT_TRUE(program.Started());
  int status = program.WaitForExit(30000);
  program.WaitForOutput("never", 200);
  EXPECT_GT(status, 0) << program.Output();
  EXPECT_NE(program.Output().find("cannot open a window: "), std::string::npos) << program.Output();
  EXPECT_EQ(program.Output().find("Init OK"), std::string::npos) << program.Output();
  std::string log = test_support::ReadBytes(tmpdir_ + "/ErrorLog.txt");
  EXPECT_NE(log.find("cannot open a window: "), std::string::npos) << log;
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgram) {
  RunningProgram program(tmpdir_ + "/");
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("Init OK\n", 30000)) << program.Output();
  XDisplay x;
  ASSERT_TRUE(x.Open());
  Window w = x.FindWindow("Blastwick");
  ASSERT_NE(w, 0u);
  x.RequestClose(w);
  EXPECT_EQ(program.WaitForExit(30000), 0);
}

}  // namespace

// Every test of this program runs on a display of its own.
static ::testing::Environment* const privateDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);
