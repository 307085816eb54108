// The built desktop program, driven from outside as a user would: it starts,
// opens its window, says "Init OK", pauses while its window is inactive
// (idle, on either clock) and ends on ESC with status 0; without a display
// it says which one it could not open; a relative TMPDIR keeps its error
// log where the program was started.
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
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_lifecycle.h"
#include "program_runner.h"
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

using Environment = std::vector<std::pair<std::string, std::string>>;

// The settings every run of the program here gets: TMPDIR, a leak checker
// told about two libraries (a sanitizer build) and quiet about having used
// that list, so standard error holds only what the program says and real
// leaks, no sound device, and Mesa's software OpenGL asked for, so the
// program does not stop on its modal warning box, which nobody would click
// away.
Environment ProgramEnvironment(const std::string& tmpdir) {
  const std::string suppressions = tmpdir + "leaks.supp";
  test_support::WriteBytes(suppressions, "leak:libdbus-1.so\nleak:libGLX_mesa.so\n");
  return {{"TMPDIR", tmpdir},
          {"LSAN_OPTIONS", "suppressions=" + suppressions + ":print_suppressions=0"},
          {"SDL_AUDIODRIVER", "dummy"},
          {"LIBGL_ALWAYS_SOFTWARE", "1"}};
}

class RunningProgram {
 public:
  // The extra settings come last (an empty value removes the variable).
  explicit RunningProgram(const std::string& tmpdir, const Environment& extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    Environment env = ProgramEnvironment(tmpdir);
    env.insert(env.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      for (const auto& [name, value] : env) {
        if (value.empty())
          unsetenv(name.c_str());
        else
          setenv(name.c_str(), value.c_str(), 1);
      }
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

  // The processor time the program has used so far, in seconds; negative
  // when it cannot be read.
  double CpuSeconds() const {
    const std::string stat = test_support::ReadBytes("/proc/" + std::to_string(pid_) + "/stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return -1;
    // After the name: state, then fields 4 to 13, then user and system time.
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    for (int i = 0; i < 11; ++i) fields >> field;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return -1;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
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

// Starts the program, takes its window's focus away until it pauses, checks
// that it idles and ignores ESC while paused, gives the focus back and ends
// it with ESC.
void PauseAndEndOnEscape(const std::string& tmpdir, const Environment& env) {
  RunningProgram program(tmpdir, env);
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

  // Paused, it waits for the user without spinning: over a second of real
  // time it uses well under half a second of the processor (a busy machine
  // only gives it less).
  const double cpuBefore = program.CpuSeconds();
  const auto realBefore = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpuAfter = program.CpuSeconds();
  const double realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realBefore).count();
  ASSERT_GE(cpuBefore, 0) << "the program's processor time cannot be read";
  ASSERT_GE(cpuAfter, cpuBefore);
  ASSERT_EQ(x.Title(w), "Blastwick <pause>") << "the pause ended while it was measured";
  EXPECT_LT(cpuAfter - cpuBefore, 0.5 * realSeconds)
      << "paused, the program used " << cpuAfter - cpuBefore << " s of the processor in " << realSeconds
      << " s";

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

// On the virtual clock as on the real one: a nap of the virtual clock
// passes no real time, and a pause that napped so would spin a core.
TEST_F(ProgramTest, StartsPausesWhileInactiveAndEndsOnEscape) {
  const struct Case {
    const char* clock;
    Environment env;
  } cases[] = {{"real clock", {}}, {"virtual clock", {{"DESKTOP_HOST_VIRTUAL_CLOCK", "1"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    PauseAndEndOnEscape(tmpdir_ + "/", c.env);
    if (HasFatalFailure()) return;
  }
}

// A display number no X server holds here: no socket and no lock file.
std::string UnservedDisplay() {
  for (int n = 900; n < 1000; ++n) {
    const std::string number = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) && !std::filesystem::exists("/tmp/.X" + number + "-lock"))
      return ":" + number;
  }
  return "";
}

// Without a display that can be opened, the program says why in one line on
// standard error and in the error log, and ends with the start-up failure
// status. A display that is named but gone is named in the line: asking
// whether it is set would send the user looking in the wrong place. A video
// driver the user named is named with the setting that chose it; when it is
// X11 or Wayland, the line is about that driver's own display (not set, or
// not there), never about the other one, which works or is not set. The
// line is all there is on standard error: without a Wayland display named,
// the Wayland library is not asked, so its complaint about XDG_RUNTIME_DIR
// (unset here, as in a root shell or an ssh login) never comes before it.
// Where Wayland is named, the library is asked, and a run-time folder of its
// own keeps it quiet.
TEST_F(ProgramTest, WithoutADisplayItSaysWhichItCannotOpenAndEndsWithTheStartUpStatus) {
  const std::string unserved = UnservedDisplay();
  ASSERT_FALSE(unserved.empty()) << "every display from :900 to :999 is taken";
  const std::string working = std::getenv("DISPLAY");
  const std::string noWayland = "blastwick-no-such-wayland";
  const std::string noServer =
      "(no X server at /tmp/.X11-unix/X" + unserved.substr(1) + ": No such file or directory)\n";
  const struct Case {
    const char* what;
    Environment env;  // on top of no display, no Wayland display, no driver
    std::string err;  // all of standard error
  } cases[] = {
      {"no display set", {}, "cannot open a window: no display to show it on (is DISPLAY or WAYLAND_DISPLAY set?)\n"},
      {"a display no server serves",
       {{"DISPLAY", unserved}},
       "cannot open a window: cannot open the display " + unserved + " " + noServer},
      {"a video driver the video layer does not have",
       {{"SDL_VIDEODRIVER", "nonsense"}},
       "cannot open a window: SDL_VIDEODRIVER=nonsense: nonsense not available\n"},
      {"Wayland named, no Wayland display, a working X display",
       {{"SDL_VIDEODRIVER", "wayland"}, {"DISPLAY", working}, {"XDG_RUNTIME_DIR", tmpdir_}},
       "cannot open a window: SDL_VIDEODRIVER=wayland: the video driver cannot start here (no Wayland display: "
       "WAYLAND_DISPLAY is not set)\n"},
      {"Wayland named, a Wayland display that is not there, a working X display",
       {{"SDL_VIDEODRIVER", "wayland"}, {"WAYLAND_DISPLAY", noWayland}, {"DISPLAY", working},
        {"XDG_RUNTIME_DIR", tmpdir_}},
       "cannot open a window: SDL_VIDEODRIVER=wayland: cannot open the Wayland display " + noWayland +
           " (wayland not available)\n"},
      {"X11 named, no X display",
       {{"SDL_VIDEODRIVER", "x11"}},
       "cannot open a window: SDL_VIDEODRIVER=x11: the video driver cannot start here (no X display: DISPLAY is "
       "not set)\n"},
      {"X11 named, no X display, a Wayland display named",
       {{"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", noWayland}},
       "cannot open a window: SDL_VIDEODRIVER=x11: the video driver cannot start here (no X display: DISPLAY is "
       "not set)\n"},
      {"X11 named, a display no server serves",
       {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", unserved}},
       "cannot open a window: SDL_VIDEODRIVER=x11: cannot open the display " + unserved + " " + noServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tmpdir_ + "/ErrorLog.txt");
    Environment env = ProgramEnvironment(tmpdir_ + "/");
    env.insert(env.end(),
               {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"XDG_RUNTIME_DIR", ""}});
    env.insert(env.end(), c.env.begin(), c.env.end());
    const test_support::ProgramOutcome run = test_support::RunCapturingOutput(BLASTWICK_PROGRAM, env, tmpdir_, 30);
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.status, static_cast<int>(kStartupFailedCode)) << run.err;
    EXPECT_EQ(run.err, c.err);
    // Nothing on standard output: no "Init OK", no terminal control codes.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "terminal control codes on standard output";
    EXPECT_EQ(run.out, "");
    const std::string log = test_support::ReadBytes(tmpdir_ + "/ErrorLog.txt");
    const std::string line = c.err.substr(0, c.err.size() - 1);
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << log;
  }
}

// A relative TMPDIR counts from the folder the program was started in,
// although the program moves to its own folder during start-up: the log it
// deletes at the start is the log that gets this run's lines (they would
// otherwise go to /tmp/ErrorLog.txt, which other programs write too, so
// this log holding exactly them is the proof). A short script quits from
// the home menu (its last row), after the home picture's lines are written.
TEST_F(ProgramTest, ARelativeTmpdirKeepsTheErrorLogWhereTheProgramWasStarted) {
  const std::string start = tmpdir_ + "/start", rel = tmpdir_ + "/rel";
  std::filesystem::create_directories(start);
  std::filesystem::create_directories(rel);
  const std::filesystem::path programFolder = std::filesystem::path(BLASTWICK_PROGRAM).parent_path();
  ASSERT_FALSE(std::filesystem::exists(programFolder / ".." / "rel")) << "the program's folder has a ../rel too";
  test_support::WriteBytes(rel + "/ErrorLog.txt", "a line of the run before\r\n");
  test_support::WriteBytes(tmpdir_ + "/quit.txt", "1000 touch 160 215\n1100 lift\n");

  Environment env = ProgramEnvironment(tmpdir_ + "/");
  env.insert(env.end(), {{"TMPDIR", "../rel"},
                         {"DESKTOP_HOST_SCRIPT", tmpdir_ + "/quit.txt"},
                         {"DESKTOP_HOST_VIRTUAL_CLOCK", "1"}});
  test_support::ProgramOutcome run;
  {
    test_support::FolderChange moved(start);
    run = test_support::RunCapturingOutput(BLASTWICK_PROGRAM, env, tmpdir_, 30);
  }
  ASSERT_TRUE(run.ended) << "the script did not end the program";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Init OK\n");
  EXPECT_EQ(test_support::ReadBytes(rel + "/ErrorLog.txt"), "Loadbmp\r\nKistleing\r\nOK?\r\n")
      << "the log in the folder TMPDIR names from the starting folder holds this run's lines alone: the one"
         " deleted at start-up is the one written later";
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
