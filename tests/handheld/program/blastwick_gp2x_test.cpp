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
// MORVANE_UPDATE_GOLDEN=1 in the environment writes the golden frames anew
// (golden_update.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/image_decoding.h"
#include "golden_update.h"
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

// An X server of the test's own, on a display number no server holds (from
// :1000, apart from the numbers the other tests start servers on or take
// for unserved), that answers each connection in turn as the case needs:
// the first is refused with a reason (said on standard error by the X
// library, as a real server's "Authorization required" is), the second is
// accepted and then the server goes away, so the X library finds the
// connection broken and ends the process with exit(1), as it does when a
// server is stopped while a program's window starts. It listens on the
// abstract socket the X library tries first, so no file is left behind;
// it speaks only the connection setup, in the client's byte order, and
// after going away it still takes what the client sends, so the client
// never writes to a closed socket (which would end it by a signal instead).
class VanishingXServer {
 public:
  static constexpr char kReason[] = "this test's server refuses the first connection";

  VanishingXServer() {
    for (int n = 1000; n < 2000 && listener_ < 0; n++) {
      struct stat st {};
      const std::string number = std::to_string(n);
      const std::string name = "/tmp/.X11-unix/X" + number;
      if (stat(name.c_str(), &st) == 0 || stat(("/tmp/.X" + number + "-lock").c_str(), &st) == 0) continue;
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0) {
        listener_ = fd;
        display_ = ":" + number;
      } else {
        close(fd);
      }
    }
    if (listener_ >= 0 && pipe2(stop_, O_CLOEXEC) == 0) serving_ = std::thread([this] { Serve(); });
  }
  ~VanishingXServer() {
    if (serving_.joinable()) {
      const char c = 0;
      if (write(stop_[1], &c, 1) != 1) ADD_FAILURE() << "the X server's thread cannot be stopped";
      serving_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]})
      if (fd >= 0) close(fd);
  }
  VanishingXServer(const VanishingXServer&) = delete;
  VanishingXServer& operator=(const VanishingXServer&) = delete;

  // The display it serves; empty when it could not listen.
  const std::string& display() const { return display_; }
  // How many connections it has answered so far.
  int Connections() const { return connections_; }

 private:
  // Reads exactly size bytes; false at the end of the connection.
  static bool ReadFully(int fd, void* into, size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
      const ssize_t n = read(fd, at, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static bool WriteFully(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

  // The X protocol's numbers, in the byte order the client chose.
  struct Writer {
    bool msbFirst;
    std::string bytes;
    void U8(unsigned v) { bytes += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) { msbFirst ? (U8(v >> 8), U8(v)) : (U8(v), U8(v >> 8)); }
    void U32(uint32_t v) { msbFirst ? (U16(v >> 16), U16(v)) : (U16(v), U16(v >> 16)); }
    void Text(const std::string& text) {
      bytes += text;
      bytes.append((4 - text.size() % 4) % 4, '\0');
    }
  };

  // Reads the client's setup request; its byte order, or false when the
  // client left.
  static bool ReadSetupRequest(int fd, bool* msbFirst) {
    unsigned char head[12];
    if (!ReadFully(fd, head, sizeof head)) return false;
    *msbFirst = head[0] == 'B';
    auto u16 = [&](int at) { return *msbFirst ? head[at] << 8 | head[at + 1] : head[at + 1] << 8 | head[at]; };
    const size_t name = static_cast<size_t>(u16(6)), data = static_cast<size_t>(u16(8));
    std::string rest((name + 3) / 4 * 4 + (data + 3) / 4 * 4, '\0');
    return rest.empty() || ReadFully(fd, rest.data(), rest.size());
  }

  static std::string Refusal(bool msbFirst) {
    const std::string reason = std::string(kReason) + "\n";
    Writer w{msbFirst, {}};
    w.U8(0);  // failed
    w.U8(static_cast<unsigned>(reason.size()));
    w.U16(11);
    w.U16(0);
    w.U16(static_cast<unsigned>((reason.size() + 3) / 4));
    w.Text(reason);
    return w.bytes;
  }

  // One screen of 640x480, one 24-bit TrueColor visual.
  static std::string Acceptance(bool msbFirst) {
    const std::string vendor = "morvane-test";
    Writer body{msbFirst, {}};
    body.U32(1);                // release
    body.U32(0x00200000);       // resource id base
    body.U32(0x001FFFFF);       // resource id mask
    body.U32(0);                // motion buffer
    body.U16(static_cast<unsigned>(vendor.size()));
    body.U16(0xFFFF);           // longest request
    body.U8(1);                 // screens
    body.U8(1);                 // pixmap formats
    body.U8(msbFirst ? 1 : 0);  // image byte order
    body.U8(msbFirst ? 1 : 0);  // bitmap bit order
    body.U8(32);                // bitmap scanline unit
    body.U8(32);                // bitmap scanline pad
    body.U8(8);                 // lowest keycode
    body.U8(255);               // highest keycode
    body.U32(0);
    body.Text(vendor);
    body.U8(24), body.U8(32), body.U8(32), body.bytes.append(5, '\0');  // format: depth, bits, pad
    body.U32(0x100), body.U32(0x20);                                     // root, colormap
    body.U32(0xFFFFFF), body.U32(0), body.U32(0);                        // white, black, input masks
    body.U16(640), body.U16(480), body.U16(169), body.U16(127);          // size in pixels and mm
    body.U16(1), body.U16(1), body.U32(0x21);                            // colormaps, root visual
    body.U8(0), body.U8(0), body.U8(24), body.U8(1);                     // backing, save-unders, depth, depths
    body.U8(24), body.U8(0), body.U16(1), body.U32(0);                   // depth 24: one visual
    body.U32(0x21), body.U8(4), body.U8(8), body.U16(256);               // TrueColor, 8 bits, 256 entries
    body.U32(0xFF0000), body.U32(0x00FF00), body.U32(0x0000FF), body.U32(0);
    Writer w{msbFirst, {}};
    w.U8(1);  // success
    w.U8(0);
    w.U16(11);
    w.U16(0);
    w.U16(static_cast<unsigned>(body.bytes.size() / 4));
    return w.bytes + body.bytes;
  }

  void Serve() {
    for (;;) {
      pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents) return;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int connection = ++connections_;
      bool msbFirst = false;
      if (connection <= 2 && ReadSetupRequest(fd, &msbFirst)) {
        if (connection == 1) {
          WriteFully(fd, Refusal(msbFirst));
        } else if (WriteFully(fd, Acceptance(msbFirst))) {
          // Gone: the client reads the end of the connection at its next
          // reply, while what it still sends is taken and dropped until it
          // has ended.
          shutdown(fd, SHUT_WR);
          char sink[512];
          while (read(fd, sink, sizeof sink) > 0) {
          }
        }
      }
      close(fd);
    }
  }

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string display_;
  std::atomic<int> connections_{0};
  std::thread serving_;
};

// Standard error is held back while each try of the window's start runs:
// the X library's own words about a server that went away during a try
// (written just before it ends the process) and a refusal an earlier try
// heard must both reach standard error, not end with the held file.
TEST(BlastwickOnTheHandheld, SaysWhatTheXLibrarySaidWhenTheServerGoesAwayDuringTheWindowStart) {
  if (std::string(BLASTWICK_GP2X_PROGRAM).empty()) GTEST_SKIP() << "no handheld program in this build";
  test_support::TempFolder<> dir;
  const VanishingXServer server;
  ASSERT_FALSE(server.display().empty()) << "no display number from :1000 to :1999 could be listened on";
  const Outcome run = RunWith({{"DISPLAY", server.display()},
                               {"XAUTHORITY", dir / "no-cookies"},
                               {"GP2X_SIM_HEADLESS", ""},
                               {"SDL_VIDEODRIVER", ""},
                               {"SDL_AUDIODRIVER", "dummy"}},
                              dir, 30);
  ASSERT_TRUE(run.ended) << "the run did not end: " << run.err;
  ASSERT_EQ(server.Connections(), 2) << "the window's start did not reach the accepting connection; it said:\n"
                                     << run.err;
  // The X library's exit, not the program's refusal.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.find("cannot open a window"), std::string::npos) << run.err;
  // The first try's refusal, once, then the X library's last words, which
  // name the display whatever its version's wording.
  const std::string reason = std::string(VanishingXServer::kReason) + "\n";
  EXPECT_EQ(run.err.rfind(reason, 0), 0u) << "the first try's refusal does not open standard error:\n" << run.err;
  EXPECT_EQ(run.err.find(reason, 1), std::string::npos) << "the refusal came twice:\n" << run.err;
  EXPECT_NE(run.err.find(server.display(), reason.size()), std::string::npos)
      << "the X library's words about the broken connection are not there:\n"
      << run.err;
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

  const bool update = test_support::UpdatingGoldens();
  std::string written;
  for (const Shot& s : kShots) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d", s.show);
    const std::string golden = std::string(BLASTWICK_GP2X_GOLDEN) + "/" + s.name + ".png";
    if (update) {
      std::filesystem::copy_file(dir / ("frames/run/" + std::string(name) + ".png"), golden,
                                 std::filesystem::copy_options::overwrite_existing);
      written += (written.empty() ? "" : ", ") + golden;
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
  if (update) GTEST_SKIP() << test_support::GoldenWritten(written);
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

// Started in a folder that was removed, the program cannot place a relative
// name: each setting that gives one is refused as a file that cannot be
// used is, in one line naming it and saying that the folder is gone, and
// nothing lands beside the program (where the name would lead from the
// folder the program moves to as it starts). A script that cannot be read
// stops the program before it starts; the other settings leave it playing.
TEST(BlastwickOnTheHandheld, RelativeNamesAreRefusedWhenTheFolderItWasStartedInIsGone) {
  const std::string program = BLASTWICK_GP2X_PROGRAM;
  if (program.empty()) GTEST_SKIP() << "no handheld program in this build";
  test_support::TempFolder<> dir;
  test_support::WriteBytes(dir / "script.txt", kShortGame);
  // Names no other run uses, so a file beside the program is this run's.
  const std::string own = std::filesystem::path(dir.Path()).filename().string();
  const std::string trace = "t-" + own + ".txt", record = "record-" + own + ".txt", frames = "frames-" + own,
                    root = "root-" + own, eeprom = "eeprom-" + own + ".bin", script = "script-" + own + ".txt";
  const std::filesystem::path programFolder = std::filesystem::path(program).parent_path();
  const std::string gone = "(the folder the program was started in is gone, so a relative name leads nowhere)";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
    int status;
    std::vector<std::string> said;  // the lines on standard error, in any order
  };
  const Case cases[] = {
      {"the files it writes and reads as it plays",
       {{"GP2X_SIM_SCRIPT", dir / "script.txt"},
        {"BLASTWICK_SCORE_TRACE", trace},
        {"GP2X_SIM_RECORD", record},
        {"GP2X_SIM_FRAMES", frames},
        {"GP2X_SIM_CAPTURE", "2"},
        {"GP2X_SIM_ROOT", root},
        {"GP2X_SIM_EEPROM", eeprom}},
       0,
       {"BLASTWICK_SCORE_TRACE=" + trace + ": cannot be opened " + gone + "; the scores are not traced",
        "gp2x-sim: GP2X_SIM_RECORD=" + record + ": cannot be written " + gone + "; the record stays in memory",
        "gp2x-sim: GP2X_SIM_FRAMES=" + frames + ": cannot make the folder " + gone + "; no frames are written",
        "gp2x-sim: GP2X_SIM_ROOT=" + root + ": " + gone.substr(1, gone.size() - 2),
        "gp2x-sim: cannot read the EEPROM file " + eeprom + " " + gone}},
      {"the input script", {{"GP2X_SIM_SCRIPT", script}}, 1,
       {"gp2x-sim: cannot read the input script " + script + " " + gone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> env = {
        {"GP2X_SIM_HEADLESS", "1"}, {"GP2X_SIM_VIRTUAL_CLOCK", "1"}, {"SDL_AUDIODRIVER", "dummy"}};
    env.insert(env.end(), c.settings.begin(), c.settings.end());
    Outcome run;
    {
      test_support::GoneFolderChange started;
      run = RunWith(env, dir, 60);
    }
    ASSERT_TRUE(run.ended) << "the run did not end: " << run.err;
    EXPECT_EQ(run.status, c.status) << run.err;
    std::vector<std::string> said;
    for (size_t at = 0, end; at < run.err.size(); at = end + 1) {
      end = run.err.find('\n', at);
      if (end == std::string::npos) end = run.err.size();
      said.push_back(run.err.substr(at, end - at));
    }
    std::vector<std::string> expected = c.said;
    std::sort(said.begin(), said.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(said, expected) << run.err;
    EXPECT_EQ(run.out.find("Init OK\n") != std::string::npos, c.status == 0) << run.out;
  }
  for (const std::string& name : {trace, record, frames}) {
    EXPECT_FALSE(std::filesystem::exists(programFolder / name)) << name << " landed beside the program";
    std::filesystem::remove_all(programFolder / name);
  }
}
