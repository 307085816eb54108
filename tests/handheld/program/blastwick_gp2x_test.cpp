// Blastwick played on the simulated console from start to end: the built
// handheld program runs headless on the virtual clock, driven by a script of
// timed touches and buttons: the home menu, a level, a bomb dragged to its
// zone, the pause menu, the game over screen and the exit through the menu
// program. Chosen frames are compared exactly (RGB565) with golden PNGs in
// golden/, the exit status must be 0 and the console's record must show the
// "sync" and the menu programs tried in order. Also the runs the simulation
// refuses to start: an input script that cannot be used (a typo, a file
// that is not there or never ends), and a window with no display to show it
// on or an X server that refuses it.
//
// MORVANE_UPDATE_GOLDEN=1 in the environment writes the golden frames anew.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/image_decoding.h"
#include "program_runner.h"
#include "temp_folder.h"

#ifndef BLASTWICK_GP2X_PROGRAM
#define BLASTWICK_GP2X_PROGRAM ""
#endif
#ifndef BLASTWICK_GP2X_GOLDEN
#define BLASTWICK_GP2X_GOLDEN ""
#endif

namespace {

// The play: the times are milliseconds of the console's (virtual) clock.
// After the game the same tap, in the bottom row, leaves the game-over
// screen and then chooses QUIT in the home menu.
std::string Script() {
  std::string s =
      "1000 touch 160 95\n1100 lift\n"        // START GAME
      "1500 touch 160 120\n1600 lift\n"       // past the level screen
      "7100 touch 137 95\n7200 touch 100 110\n7300 touch 60 120\n7400 lift\n"  // a blue bomb to its zone
      "8000 press START\n8100 release START\n"  // pause
      "9000 touch 160 75\n9100 lift\n";         // RESUME
  for (int t = 40000; t < 120000; t += 1000)
    s += std::to_string(t) + " touch 160 215\n" + std::to_string(t + 100) + " lift\n";
  return s;
}

struct Shot {
  int show;
  const char* name;
};
const Shot kShots[] = {
    {2, "loading"},    {60, "home_menu"},  {68, "level_screen"}, {420, "bomb_dropped"},
    {480, "pause_menu"}, {1440, "game_over"}, {1500, "quit_chosen"},
};

std::vector<uint16_t> ReadRaw(const std::string& path) {
  const std::string bytes = test_support::ReadBytes(path);
  std::vector<uint16_t> px(bytes.size() / 2);
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return px;
}

// A golden PNG as RGB565 (its channels carry the fields in their top bits).
std::vector<uint16_t> ReadGolden(const std::string& path) {
  ImageBuffer image;
  std::vector<uint16_t> px;
  if (!LoadImageFile(image, path.c_str(), -1)) return px;
  for (int32_t i = 0; i < image.width * image.height; ++i) {
    const uint8_t* p = image.pixels + 4 * i;
    px.push_back(static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3)));
  }
  return px;
}

using Outcome = test_support::ProgramOutcome;

// The program with the environment changed (an empty value removes the
// variable), its output kept in dir, for at most the given seconds.
Outcome RunWith(const std::vector<std::pair<std::string, std::string>>& env, const test_support::TempFolder<>& dir,
                int seconds) {
  return test_support::RunCapturingOutput(BLASTWICK_GP2X_PROGRAM, env, dir.Path(), seconds);
}

// An X display number that no server serves: neither its socket nor its
// lock file is there.
std::string UnservedDisplay() {
  for (int n = 77; n < 1000; n++) {
    struct stat st {};
    const std::string number = std::to_string(n);
    if (stat(("/tmp/.X11-unix/X" + number).c_str(), &st) != 0 && stat(("/tmp/.X" + number + "-lock").c_str(), &st) != 0)
      return ":" + number;
  }
  return "";
}

}  // namespace

TEST(BlastwickOnTheHandheld, DoesNotStartWithAnInputScriptThatCannotBeUsed) {
  if (std::string(BLASTWICK_GP2X_PROGRAM).empty()) GTEST_SKIP() << "no handheld program in this build";
  test_support::TempFolder<> dir;
  test_support::WriteBytes(dir / "typo.txt", "1000 touch 160 95\n1100 lfit\n");
  mkdir((dir / "folder").c_str(), 0700);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::string cannotRead = "gp2x-sim: cannot read the input script ";
  // Settings files that never end (a device, a pipe without a writer) are
  // refused before a byte is read: the run must not hang on them.
  const std::pair<std::string, std::string> cases[] = {
      {dir / "typo.txt",
       "gp2x-sim: input script " + dir / "typo.txt" + ": line 2: \"lfit\" is not press, release, touch or lift\n"},
      {dir / "missing.txt", cannotRead + dir / "missing.txt" + " (" + std::strerror(ENOENT) + ")\n"},
      {dir / "folder", cannotRead + dir / "folder" + " (" + std::strerror(EISDIR) + ")\n"},
      {"/dev/zero", cannotRead + "/dev/zero (not a regular file)\n"},
      {dir / "pipe", cannotRead + dir / "pipe" + " (not a regular file)\n"},
  };
  for (const auto& [script, message] : cases) {
    SCOPED_TRACE(script);
    // Headless, a run without input would never end.
    const Outcome run = RunWith({{"GP2X_SIM_HEADLESS", "1"},
                                 {"GP2X_SIM_VIRTUAL_CLOCK", "1"},
                                 {"GP2X_SIM_SCRIPT", script},
                                 {"SDL_AUDIODRIVER", "dummy"}},
                                dir, 30);
    ASSERT_TRUE(run.ended) << "the run did not end: " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out.find("Init OK"), std::string::npos) << run.out;
  }
}

TEST(BlastwickOnTheHandheld, DoesNotStartWithoutADisplayForItsWindow) {
  if (std::string(BLASTWICK_GP2X_PROGRAM).empty()) GTEST_SKIP() << "no handheld program in this build";
  test_support::TempFolder<> dir;
  const std::string unserved = UnservedDisplay();
  ASSERT_FALSE(unserved.empty()) << "every display number from :77 to :999 is taken";
  const std::string headless = "GP2X_SIM_HEADLESS=1 runs without a window)\n";
  // Why no server serves the display, in the system's words.
  const std::string noServer = "no X server at /tmp/.X11-unix/X" + unserved.substr(1) + ": No such file or directory; ";
  struct Case {
    const char* what;
    std::string display, driver, said;
    // Whether SDL may write to the terminal (here: the output file): a
    // text-mode driver the user asks for does so before it is refused.
    bool terminalWritten;
  } cases[] = {
      // No display and no driver asked for: no driver may be tried at all.
      {"no display", "", "", "cannot open a window: no display to show it on (DISPLAY is not set; " + headless,
       false},
      // A display left over (an ended ssh session, a stopped X server): only
      // the X11 driver is tried, never SDL's text-mode drivers after it, and
      // the refusal says why the display cannot be opened.
      {"a display no server serves", unserved, "",
       "cannot open a window: the X display " + unserved + " cannot be opened (" + noServer + headless, false},
      // SDL's drivers that show nothing, or show the frames as characters in
      // the terminal, asked for by name.
      {"the dummy driver", "", "dummy",
       "cannot open a window: no display to show it on (SDL_VIDEODRIVER=dummy shows none; " + headless, false},
      {"the caca driver", "", "caca",
       "cannot open a window: no display to show it on (SDL_VIDEODRIVER=caca shows none; " + headless, true},
      // A driver asked for by name that cannot start: the refusal names the
      // variable that chose it, and a name SDL has no driver for is said to
      // be one. The X11 driver says why it cannot start: no display set, or
      // none served.
      {"a driver SDL does not have", "", "nonsense",
       "cannot open a window: SDL_VIDEODRIVER=nonsense: no such video driver (unset it for the X11 window; " +
           headless,
       false},
      {"the X11 driver without a display", "", "x11",
       "cannot open a window: SDL_VIDEODRIVER=x11: the video driver cannot start here (no X display: DISPLAY is "
       "not set; " + headless,
       false},
      {"the X11 driver with a display no server serves", unserved, "x11",
       "cannot open a window: SDL_VIDEODRIVER=x11: the video driver cannot start here (" + noServer + headless,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = RunWith({{"DISPLAY", c.display},
                                 {"GP2X_SIM_HEADLESS", ""},
                                 {"SDL_VIDEODRIVER", c.driver},
                                 {"TERM", "xterm"},
                                 {"SDL_AUDIODRIVER", "dummy"}},
                                dir, 30);
    ASSERT_TRUE(run.ended) << "the run did not end: " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(run.out.find("Init OK"), std::string::npos) << run.out;
    if (!c.terminalWritten) {
      EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "a control sequence on standard output:\n" << run.out;
    }
  }
}

// An X server of the test's own that refuses every client without its
// cookie: started with an authority file holding one cookie, which the
// program is never given.
class RefusingXServer {
 public:
  explicit RefusingXServer(const test_support::TempFolder<>& dir) {
    // One entry: any address, any display, a MIT-MAGIC-COOKIE-1 of 16 bytes.
    auto counted = [](const std::string& field) {
      return std::string{static_cast<char>(field.size() >> 8), static_cast<char>(field.size() & 0xFF)} + field;
    };
    const std::string authority = dir / "server-authority";
    test_support::WriteBytes(authority, std::string("\xFF\xFF") + counted("") + counted("") +
                                            counted("MIT-MAGIC-COOKIE-1") + counted("0123456789abcdef"));
    log_ = dir / "xvfb.log";
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // -displayfd writes the number of the display it chose to that pipe.
      if (dup2(ends[1], 3) != 3 || fcntl(3, F_SETFD, 0) != 0) _exit(126);
      if (!std::freopen(log_.c_str(), "w", stdout) || dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(126);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-auth", authority.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
             "0", "640x480x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    // A server starting on a busy machine may take a while: a minute is
    // far beyond any start seen, and a server that never says its display
    // fails the test rather than passing it.
    std::string number;
    pollfd p{ends[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && poll(&p, 1, 60000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    if (c == '\n' && !number.empty()) display_ = ":" + number;
  }
  ~RefusingXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    if (!test_support::WaitForChild(pid_, 30, status)) ADD_FAILURE() << "the X server did not end";
  }
  RefusingXServer(const RefusingXServer&) = delete;
  RefusingXServer& operator=(const RefusingXServer&) = delete;
  // The display it serves; empty when it did not start.
  const std::string& display() const { return display_; }
  std::string Log() const { return test_support::ReadBytes(log_); }

 private:
  pid_t pid_ = -1;
  std::string display_, log_;
};

// Xlib says why a server refused the program on standard error itself, at
// each try of the window's start (tried again for a server that is starting
// afresh): its words come once, then the refusal.
TEST(BlastwickOnTheHandheld, SaysOnceWhyTheXServerRefusedIt) {
  if (std::string(BLASTWICK_GP2X_PROGRAM).empty()) GTEST_SKIP() << "no handheld program in this build";
  test_support::TempFolder<> dir;
  const RefusingXServer server(dir);
  ASSERT_FALSE(server.display().empty()) << "the X server did not start: " << server.Log();
  const Outcome run = RunWith({{"DISPLAY", server.display()},
                               {"XAUTHORITY", dir / "no-cookies"},
                               {"GP2X_SIM_HEADLESS", ""},
                               {"SDL_VIDEODRIVER", ""},
                               {"SDL_AUDIODRIVER", "dummy"}},
                              dir, 30);
  ASSERT_TRUE(run.ended) << "the run did not end: " << run.err;
  EXPECT_EQ(run.status, 1);
  const std::string refusal = "cannot open a window: the X display " + server.display() +
                              " cannot be opened (GP2X_SIM_HEADLESS=1 runs without a window)\n";
  ASSERT_GE(run.err.size(), refusal.size()) << run.err;
  const size_t refusalAt = run.err.size() - refusal.size();
  EXPECT_EQ(run.err.substr(refusalAt), refusal) << run.err;
  // Before the refusal, no line (whatever this Xlib's words are) twice.
  std::vector<std::string> lines;
  std::string repeated;
  for (size_t at = 0, end; at < refusalAt; at = end + 1) {
    end = std::min(run.err.find('\n', at), refusalAt);
    const std::string line = run.err.substr(at, end - at);
    if (!line.empty() && std::count(lines.begin(), lines.end(), line) == 1) repeated += line + "\n";
    lines.push_back(line);
  }
  EXPECT_EQ(repeated, "") << "said more than once before the refusal, in:\n" << run.err;
}

TEST(BlastwickOnTheHandheld, PlaysFromTheHomeMenuToTheMenuProgram) {
  const std::string program = BLASTWICK_GP2X_PROGRAM;
  if (program.empty()) GTEST_SKIP() << "no handheld program in this build";
  test_support::TempFolder<> dir;
  test_support::WriteBytes(dir / "script.txt", Script());
  std::string capture;
  for (const Shot& s : kShots) {
    if (!capture.empty()) capture += ',';
    capture += std::to_string(s.show);
  }

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("GP2X_SIM_HEADLESS", "1", 1);
    setenv("GP2X_SIM_VIRTUAL_CLOCK", "1", 1);
    // The folder for the frames is made (with its parents) by the run.
    setenv("GP2X_SIM_FRAMES", (dir / "frames/run").c_str(), 1);
    setenv("GP2X_SIM_CAPTURE", capture.c_str(), 1);
    setenv("GP2X_SIM_SCRIPT", (dir / "script.txt").c_str(), 1);
    setenv("GP2X_SIM_RECORD", (dir / "record.txt").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!std::freopen((dir / "stdout.txt").c_str(), "w", stdout)) _exit(126);
    test_support::ExecProgram(program);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string out = test_support::ReadBytes(dir / "stdout.txt");
  EXPECT_NE(out.find("Init OK\n"), std::string::npos);
  EXPECT_NE(out.find("chdir(\"/usr/gp2x\") = "), std::string::npos);
  const size_t menuFolder = out.find("chdir(\"/usr/gp2x\") = ");
  EXPECT_NE(out.find("exit\n", menuFolder), std::string::npos) << out;
  EXPECT_NE(out.find("shutdown\nget pid\n"), std::string::npos) << out;
  // The frames are the simulation's own files: the program's output, what
  // the console would print, says nothing of them.
  EXPECT_EQ(out.find("frame-"), std::string::npos) << out;
  EXPECT_EQ(out.find("simply fopen"), std::string::npos) << out;

  // The console handed back: sync first, then each menu program in order.
  const std::string record = test_support::ReadBytes(dir / "record.txt");
  const char* steps[] = {"sync\n", "exec gp2xmenu.pge gp2xmenu.gpe\n", "exec gp2xmenu.pgu gp2xmenu.gpu\n",
                         "exec gp2xmenu gp2xmenu\n", "exec gp2xmenu gp2xmenu\n"};
  size_t at = 0;
  for (const char* step : steps) {
    size_t found = record.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << " after offset " << at << " in\n" << record;
    at = found + 1;
  }

  const bool update = std::getenv("MORVANE_UPDATE_GOLDEN") != nullptr;
  for (const Shot& s : kShots) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d", s.show);
    const std::string golden = std::string(BLASTWICK_GP2X_GOLDEN) + "/" + s.name + ".png";
    if (update) {
      std::filesystem::copy_file(dir / ("frames/run/" + std::string(name) + ".png"), golden,
                                 std::filesystem::copy_options::overwrite_existing);
      continue;
    }
    const std::vector<uint16_t> shown = ReadRaw(dir / ("frames/run/" + std::string(name) + ".rgb565"));
    const std::vector<uint16_t> expected = ReadGolden(golden);
    ASSERT_EQ(shown.size(), 320u * 240u) << s.name;
    ASSERT_EQ(expected.size(), shown.size()) << golden;
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != expected[i];
    EXPECT_EQ(differing, 0u) << s.name << " (show " << s.show << ")";
  }
}

namespace {

// A short game: START GAME, past the level screen (the new game's score 0
// is traced), then both volume buttons end the program.
constexpr const char* kShortGame =
    "1000 touch 160 95\n1100 lift\n1500 touch 160 120\n1600 lift\n3000 press VOLUP VOLDOWN\n";

}  // namespace

// Every setting that names a file counts a relative name from the folder
// the program was started in, although the program moves to its own folder
// as it starts: the script is read, and the trace, the record and the
// frames are written, in the starting folder, and nothing lands beside the
// program.
TEST(BlastwickOnTheHandheld, RelativeNamesCountFromTheFolderItWasStartedIn) {
  const std::string program = BLASTWICK_GP2X_PROGRAM;
  if (program.empty()) GTEST_SKIP() << "no handheld program in this build";
  test_support::TempFolder<> dir;
  std::filesystem::create_directory(dir / "in");
  test_support::WriteBytes(dir / "in/script.txt", kShortGame);
  // Names no other run uses, so a file beside the program is this run's.
  const std::string own = std::filesystem::path(dir.Path()).filename().string();
  const std::string trace = "scores-" + own + ".txt", record = "record-" + own + ".txt", frames = "frames-" + own;
  const std::filesystem::path programFolder = std::filesystem::path(program).parent_path();
  Outcome run;
  {
    test_support::FolderChange started(dir.Path());
    run = RunWith({{"GP2X_SIM_HEADLESS", "1"},
                   {"GP2X_SIM_VIRTUAL_CLOCK", "1"},
                   {"GP2X_SIM_SCRIPT", "in/script.txt"},
                   {"BLASTWICK_SCORE_TRACE", trace},
                   {"GP2X_SIM_RECORD", record},
                   {"GP2X_SIM_FRAMES", frames},
                   {"GP2X_SIM_CAPTURE", "2"},
                   {"MORVANE_RANDOM_SEED", "20261214"},
                   {"SDL_AUDIODRIVER", "dummy"}},
                  dir, 60);
  }
  ASSERT_TRUE(run.ended) << "the run did not end: " << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(test_support::ReadBytes(dir / trace), "0\n");
  EXPECT_EQ(test_support::ReadBytes(dir / record).rfind("run /sbin/insmod mmuhack.o\nopen /dev/mem\n", 0), 0u)
      << test_support::ReadBytes(dir / record);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / (frames + "/frame-000002.png")));
  for (const std::string& name : {trace, record, frames}) {
    EXPECT_FALSE(std::filesystem::exists(programFolder / name)) << name << " landed beside the program";
    std::filesystem::remove_all(programFolder / name);
  }
}

// A file a setting names that takes no line (a full disk; /dev/full always
// is) is said in one line naming the file and the reason, once however
// many lines are lost; the program plays on and ends as it would.
TEST(BlastwickOnTheHandheld, AFileThatCannotBeWrittenIsSaidOnce) {
  if (std::string(BLASTWICK_GP2X_PROGRAM).empty()) GTEST_SKIP() << "no handheld program in this build";
  test_support::TempFolder<> dir;
  test_support::WriteBytes(dir / "script.txt", kShortGame);
  const std::pair<std::string, std::string> cases[] = {
      {"BLASTWICK_SCORE_TRACE",
       "cannot write the score trace /dev/full (No space left on device); no further scores are written\n"},
      {"GP2X_SIM_RECORD",
       "gp2x-sim: cannot write the record /dev/full (No space left on device); no further steps are written to it\n"},
  };
  for (const auto& [setting, said] : cases) {
    SCOPED_TRACE(setting);
    const Outcome run = RunWith({{"GP2X_SIM_HEADLESS", "1"},
                                 {"GP2X_SIM_VIRTUAL_CLOCK", "1"},
                                 {"GP2X_SIM_SCRIPT", dir / "script.txt"},
                                 {setting, "/dev/full"},
                                 {"SDL_AUDIODRIVER", "dummy"}},
                                dir, 60);
    ASSERT_TRUE(run.ended) << "the run did not end: " << run.err;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, said);
    EXPECT_NE(run.out.find("Init OK\n"), std::string::npos) << run.out;
  }
}
