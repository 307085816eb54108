// Start-up, the frame loop and the waits on a real display: InitEngine and
// ShutdownEngine, WinMain's run, the state ShowFrame leaves for the next
// frame, the screen-mode command, ESC and Alt+F4, line input typed through
// the X server, and the pause on a lost focus (none in a scripted run).
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_lifecycle.h"
#include "frame_loop.h"
#include "host/host_script.h"
#include "host/sdl_input.h"
#include "input_device.h"
#include "net/net_session.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"
#include "runtime/error_state.h"
#include "runtime/packed_media.h"
#include "runtime/program_control.h"
#include "sound_device.h"
#include "x_display.h"
// After the test framework: X's headers define names that clash with it.
#include <SDL_syswm.h>

// WinMain runs the program's main routine; this one says so on standard
// error, where a death test's parent can match it, and returns at once.
double RunMainProgram() {
  std::fputs("main program ran\n", stderr);
  return 0;
}

// The video layer's session-bus connection and the software OpenGL driver
// keep blocks of their own until the process ends; the leak checker is told
// about those two libraries only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n";
}

namespace {

// The waits' naps go through the host clock: counted here, and at a chosen
// nap the test's input is sent, and the nap lasts until the input has
// reached the program, so the next pass has it however slow the X server.
std::atomic<int> naps{0};
int inputAtNap = -1;
std::function<void()> sendInput;
int sentEventType = 0;
bool sentInputArrived = false;

void ClearNapInput() {
  naps = 0;
  inputAtNap = -1;
  sendInput = nullptr;
  sentEventType = 0;
  sentInputArrived = false;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    if (const char* shared = std::getenv("MORVANE_TEST_TMP")) {
      tmp_ = shared;  // a death test's child writes where its parent reads
    } else {
      char pattern[] = "/tmp/morvane-engine-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      tmp_ = std::string(pattern) + "/";
      owner_ = true;
      setenv("MORVANE_TEST_TMP", tmp_.c_str(), 1);
    }
    setenv("TMPDIR", tmp_.c_str(), 1);
    ProjectSettings = ProjectSettingsRecord{};
    EscapeEnds = 1;
  }
  void TearDown() override {
    // A test that stopped at a failed assertion leaves nothing of its own
    // behind: the clock and the input hook would point at its dead objects.
    host::ResetClockSource();
    ClearNapInput();
    ShutdownEngine();
    if (owner_) {
      std::filesystem::remove_all(tmp_);
      unsetenv("MORVANE_TEST_TMP");
    }
    unsetenv("TMPDIR");
  }
  // Starts the engine with the title; the window is found through X.
  bool Start(int show = 1, const char* title = "Blastwick") {
    testing::internal::CaptureStdout();
    bool ok = InitEngine(nullptr, nullptr, "", show, title);
    startOutput_ = testing::internal::GetCapturedStdout();
    return ok;
  }
  std::string tmp_;
  bool owner_ = false;
  std::string startOutput_;
};

TEST_F(EngineTest, StartUpCreatesEveryServiceAndShutdownClearsThem) {
  const double beforeStart = ReadClockMs();
  ASSERT_TRUE(Start());
  const double afterStart = ReadClockMs();
  EXPECT_EQ(startOutput_, "Init OK\n");
  ASSERT_NE(Renderer, nullptr);
  EXPECT_EQ(MainWindow, Renderer->Window);
  EXPECT_NE(Input, nullptr);
  EXPECT_EQ(Input->Window, Renderer->Window);
  EXPECT_NE(SoundOutput, nullptr);
  EXPECT_NE(SoundSlots, nullptr);
  EXPECT_NE(Network, nullptr);
  EXPECT_NE(MediaPackRecord, nullptr);
  EXPECT_NE(MusicPackRecord, nullptr);
  EXPECT_EQ(AutoPause, 1);
  EXPECT_EQ(Paused, 0);
  EXPECT_STREQ(WindowTitle.CStr(), "Blastwick");
  EXPECT_STREQ(host::GetWindowTitle(MainWindow), "Blastwick");
  EXPECT_TRUE(host::WindowVisible(MainWindow));
  // The clock starts at the end of start-up: its zero is a reading taken
  // while Start ran.
  EXPECT_GE(ClockStartOffset, beforeStart) << "the clock starts at the end of start-up";
  EXPECT_LE(ClockStartOffset, afterStart) << "the clock starts at the end of start-up";

  ShutdownEngine();
  EXPECT_EQ(Renderer, nullptr);
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_EQ(Input, nullptr);
  EXPECT_EQ(SoundOutput, nullptr);
  EXPECT_EQ(SoundSlots, nullptr);
  EXPECT_EQ(Network, nullptr);
  EXPECT_EQ(MediaPackRecord, nullptr);
  EXPECT_EQ(MusicPackRecord, nullptr);
}

TEST_F(EngineTest, StartUpWorksInTheProgramsFolderAndDeletesTheOldLog) {
  {
    std::ofstream old(tmp_ + "ErrorLog.txt");
    old << "previous run\r\n";
  }
  std::string before = std::filesystem::current_path();
  ASSERT_TRUE(Start());
  char self[1024] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(self).parent_path());
  EXPECT_FALSE(std::filesystem::exists(tmp_ + "ErrorLog.txt"));
  std::filesystem::current_path(before);
}

TEST_F(EngineTest, ShowFlagZeroHidesTheWindowAfterStartUp) {
  ASSERT_TRUE(Start(0));
  EXPECT_FALSE(host::WindowVisible(MainWindow));
  ShowFrame();  // the program runs on
  EXPECT_FALSE(host::WindowVisible(MainWindow));
}

TEST_F(EngineTest, DebugModeShowsTheWindowAgainAtTheNextFrame) {
  ASSERT_TRUE(Start(0));
  ASSERT_FALSE(host::WindowVisible(MainWindow));
  ProjectSettings.debugMode = 1;
  ShowFrame();
  EXPECT_TRUE(host::WindowVisible(MainWindow));
}

TEST_F(EngineTest, ShowFrameLeavesTheNextFrameIn2DStateOnTheWholeScreen) {
  ASSERT_TRUE(Start());
  glEnable(GL_BLEND);
  Renderer->Alpha = 0.25f;
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  Renderer->SetViewport(5, 5, 10, 10);
  double before = FrameClock.current;
  ShowFrame();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FLOAT_EQ(Renderer->Alpha, 1.0f);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_FLOAT_EQ(colour[3], 1.0f);
  EXPECT_EQ(Renderer->Viewport[0], 0);
  EXPECT_EQ(Renderer->Viewport[2], 640);
  EXPECT_EQ(Renderer->Viewport[3], 480);
  EXPECT_EQ(FrameClock.previous, before);
  EXPECT_GT(FrameClock.current, before);
}

TEST_F(EngineTest, ScreenModeStoresTruncatedValuesAndResizesTheWindow) {
  ASSERT_TRUE(Start());
  SetScreenMode(320.9, 240.2, 0);
  EXPECT_EQ(ProjectSettings.width, 320);
  EXPECT_EQ(ProjectSettings.height, 240);
  EXPECT_EQ(ProjectSettings.fullscreen, 0);
  EXPECT_EQ(Renderer->ScreenWidth, 320);
  EXPECT_EQ(Renderer->ScreenHeight, 240);
  int w = 0, h = 0;
  host::GetWindowClientSize(MainWindow, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(Input->Window, Renderer->Window);
}

TEST_F(EngineTest, ScreenModeFollowsANewFullScreenWindow) {
  ASSERT_TRUE(Start());
  int dw = 0, dh = 0;
  host::DesktopSize(dw, dh);
  double period = Renderer->FramePeriod;
  SetScreenMode(dw, dh, 1);
  ASSERT_EQ(Renderer->Fullscreen, 1);
  EXPECT_EQ(MainWindow, Renderer->Window) << "the main window is the new one";
  EXPECT_EQ(Input->Window, Renderer->Window);
  EXPECT_STREQ(host::GetWindowTitle(MainWindow), "Blastwick");
  EXPECT_DOUBLE_EQ(Renderer->FramePeriod, period);
  SetScreenMode(640, 480, 0);
  EXPECT_EQ(Renderer->Fullscreen, 0);
  EXPECT_DOUBLE_EQ(Renderer->FramePeriod, period);
}

// The engine's key number (a PC scan code) of a key of the test's X server,
// whose key codes are the kernel's key numbers plus 8, as PC scan codes are
// for these keys.
int PcScanCode(XDisplay& x, KeySym symbol) { return XKeysymToKeycode(x.Raw(), symbol) - 8; }

// How HoldKeysAndShowFrames ends when the keys did not end the program: it
// ran on with every key read as down, or the keys never reached the engine
// (then nothing was tested, and no test may take that for "ignored").
constexpr int kRanOnWithTheKeysDown = 42;
constexpr int kKeysNeverArrived = 43;

// Holds keys down through the X server, then shows frames until one of them
// ends the program: until the engine reads every key as down (the keys
// travel through the X server; the bound only catches a hang), and a few
// frames more. Still running then, the process ends with
// kRanOnWithTheKeysDown; when the keys never arrived, with kKeysNeverArrived
// and the reason on standard error. Once the keys are sent it says so on
// standard error: an end with the engine's own status counts only after
// that line, not as an end before the keys went out.
void HoldKeysAndShowFrames(const std::vector<KeySym>& keys) {
  // A title of this process's own, so no other test window gets the keys.
  std::string title = "Morvane keys " + std::to_string(getpid());
  host::SetWindowTitle(MainWindow, title.c_str());
  Renderer->PumpMessages();  // sends the new title to the server
  XDisplay x;
  Window w = x.FindWindow(title);
  if (w == 0) {
    std::fprintf(stderr, "no window titled \"%s\" to send the keys to\n", title.c_str());
    std::exit(kKeysNeverArrived);
  }
  for (KeySym k : keys) x.SendKey(w, k, true);
  std::fputs("the keys are sent\n", stderr);
  auto allDown = [&] {
    for (KeySym k : keys)
      if (!KeyDown(PcScanCode(x, k))) return false;
    return true;
  };
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!allDown()) {
    if (std::chrono::steady_clock::now() >= giveUp) {
      std::fputs("the held keys never reached the engine\n", stderr);
      std::exit(kKeysNeverArrived);
    }
    ShowFrame();
  }
  for (int i = 0; i < 10; ++i) ShowFrame();
  std::fputs("the program ran on with the keys down\n", stderr);
  std::exit(kRanOnWithTheKeysDown);
}

TEST_F(EngineTest, EscapeEndsTheProgramWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(Start(1, "Morvane escape test"));
  EXPECT_EXIT(HoldKeysAndShowFrames({XK_Escape}), ::testing::ExitedWithCode(0), "the keys are sent");
}

TEST_F(EngineTest, WithEscapeOffOnlyAltF4Ends) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(Start(1, "Morvane alt test"));
  SetEscapeEnds(0);
  // Running on counts only with ESC read as down: keys that never arrived
  // end with a status of their own, and say so.
  EXPECT_EXIT(HoldKeysAndShowFrames({XK_Escape}), ::testing::ExitedWithCode(kRanOnWithTheKeysDown),
              "ran on with the keys down")
      << "ESC must be read as down and then ignored";
  EXPECT_EXIT(HoldKeysAndShowFrames({XK_Escape, XK_Alt_L, XK_F4}), ::testing::ExitedWithCode(0),
              "the keys are sent");
}

// Repeats the step until it holds; the bound only catches a hang.
bool Eventually(const std::function<bool()>& step) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (step()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool KeyIsDown(int code) {
  Input->UpdateKeyboard();
  return (Input->KeyState[code] & 0x80) != 0;
}

// The program's own connection to the X server (SDL's).
::Display* ProgramDisplay() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* window = SDL_GetWindowFromID(host::WindowId(MainWindow));
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// Waits until an event of the type has come in on the program's connection
// (read into its queue, where the program's next pump finds it), taking no
// event out. False when none came (the bound only catches a hang).
bool EventReachedTheProgram(int type) {
  ::Display* display = ProgramDisplay();
  if (!display) return false;
  struct Search {
    int type;
    bool found;
  } search{type, false};
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    XEvent event;
    // Looks at every queued event after reading what has arrived, and
    // takes none.
    XCheckIfEvent(
        display, &event,
        [](::Display*, XEvent* queued, XPointer arg) -> Bool {
          auto* s = reinterpret_cast<Search*>(arg);
          if (queued->type == s->type) s->found = true;
          return False;
        },
        reinterpret_cast<XPointer>(&search));
    if (search.found) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

uint64_t RealCounter() { return SDL_GetPerformanceCounter(); }
uint64_t RealFrequency() { return SDL_GetPerformanceFrequency(); }
uint32_t RealTicks() { return SDL_GetTicks(); }
void CountedNap(uint32_t ms) {
  if (++naps == inputAtNap && sendInput) {
    sendInput();
    sentInputArrived = EventReachedTheProgram(sentEventType);
  }
  SDL_Delay(ms);
}

TEST_F(EngineTest, WaitForInputEndsOnInputAndNotBeforeElseAfterFifteenQuietPasses) {
  std::string title = "Morvane wait test " + std::to_string(getpid());
  ASSERT_TRUE(Start(1, title.c_str()));
  Renderer->PumpMessages();  // sends the title to the server
  XDisplay x;
  Window w = x.FindWindow(title);
  ASSERT_NE(w, 0u);
  host::SetClockSource({RealCounter, RealFrequency, RealTicks, CountedNap});
  struct Case {
    const char* what;
    int at;  // the nap at which the input is sent; 0: before the wait
    std::function<void()> send, undo;
    int eventType;
    int minNaps, maxNaps;
  };
  const Case cases[] = {
      {"no input", -1, nullptr, nullptr, 0, 15, 15},
      {"a key already down", 0, [&] { x.SendKey(w, XK_a, true); }, [&] { x.SendKey(w, XK_a, false); }, KeyPress, 0,
       0},
      {"a key pressed during the wait", 3, [&] { x.SendKey(w, XK_a, true); }, [&] { x.SendKey(w, XK_a, false); },
       KeyPress, 3, 14},
      {"a button pressed during the wait", 3, [&] { x.SendButton(w, Button1, true); },
       [&] { x.SendButton(w, Button1, false); }, ButtonPress, 3, 14},
  };
  for (const Case& c : cases) {
    naps = 0;
    inputAtNap = c.at;
    sendInput = c.send;
    sentEventType = c.eventType;
    sentInputArrived = false;
    if (c.at == 0) {
      c.send();
      ASSERT_TRUE(Eventually([] { return KeyIsDown(30); }));
    }
    WaitForInput();
    if (c.at > 0) {
      EXPECT_TRUE(sentInputArrived) << c.what << ": the input never reached the program";
    }
    EXPECT_GE(naps, c.minNaps) << c.what << ": ended before its input";
    EXPECT_LE(naps, c.maxNaps) << c.what << ": input not seen";
    if (c.undo) c.undo();
    // The next case starts with nothing held.
    ASSERT_TRUE(Eventually([] {
      ShowFrame();
      return !KeyIsDown(30) && Input->AnyMouseButton() == 0;
    })) << c.what << ": the release never arrived";
  }
}

// The engine's key state as its last read left it, copied on the engine's
// own thread at every reading of the clock and every nap (the frame limiter
// and the waits make them), so a typist on another thread can tell which of
// its keys the program has taken in.
std::mutex seenLock;
uint8_t seenKeys[256] = {};

void NoteKeys() {
  if (!Input) return;
  std::lock_guard<std::mutex> guard(seenLock);
  std::memcpy(seenKeys, Input->KeyState, sizeof seenKeys);
}
uint64_t NotingCounter() {
  NoteKeys();
  return SDL_GetPerformanceCounter();
}
void NotingNap(uint32_t ms) {
  NoteKeys();
  SDL_Delay(ms);
}

// Types the keys into the window from another connection while the main
// thread waits in InputLine or WaitForKey. A key goes down only once the
// engine has read it up (after the typist started: a key the last wait
// ended on may still be down for the engine), and goes up only once the
// engine has read it down, so no press is lost or merged with the next
// however slowly the program runs. The last key, which ends the wait, is
// tapped. With watchLine set, it waits before the last key until the
// window's top-left corner, where the line is shown, has lit pixels, and
// counts them. A key the program never takes in fails the test at once,
// naming the key; the typist then stops.
class Typist {
 public:
  Typist(const char* title, std::vector<KeySym> keys, bool watchLine = false) {
    {
      std::lock_guard<std::mutex> guard(seenLock);
      std::memset(seenKeys, 0xFF, sizeof seenKeys);  // nothing read yet
    }
    host::SetClockSource({NotingCounter, RealFrequency, RealTicks, NotingNap});
    thread_ = std::thread([this, title, keys, watchLine] {
      XDisplay x;
      Window w = x.FindWindow(title);
      if (w == 0) {
        ADD_FAILURE() << "typist: no window titled \"" << title << "\"";
        return;
      }
      for (size_t i = 0; i < keys.size(); ++i) {
        const KeySym key = keys[i];
        const int code = PcScanCode(x, key);
        if (!WaitUntilSeen(code, false)) {
          ADD_FAILURE() << "typist: the program never read " << XKeysymToString(key) << " (key " << i
                        << ") as up";
          break;
        }
        if (i + 1 == keys.size()) {
          if (watchLine && !WaitForLitLine(x, w)) ADD_FAILURE() << "typist: the line was never shown";
          x.TypeKey(w, key, 70);
          break;
        }
        x.SendKey(w, key, true);
        if (!WaitUntilSeen(code, true)) {
          ADD_FAILURE() << "typist: the program never read " << XKeysymToString(key) << " (key " << i
                        << ") as down";
          break;
        }
        x.SendKey(w, key, false);
      }
    });
  }
  ~Typist() {
    thread_.join();
    host::ResetClockSource();
  }
  std::atomic<int> litPixels{0};

 private:
  // The bound only catches a program that stopped reading keys.
  static bool WaitUntilSeen(int code, bool down) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp) {
      {
        std::lock_guard<std::mutex> guard(seenLock);
        if (((seenKeys[code & 0xFF] & 0x80) != 0) == down) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  bool WaitForLitLine(XDisplay& x, Window w) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      XSync(x.Raw(), False);
      if (XImage* image = XGetImage(x.Raw(), w, 0, 0, 80, 40, AllPlanes, ZPixmap)) {
        int lit = 0;
        for (int py = 0; py < 40; ++py)
          for (int px = 0; px < 80; ++px)
            if ((XGetPixel(image, px, py) & 0xFFFFFF) != 0) ++lit;
        XDestroyImage(image);
        litPixels = lit;
      }
      if (litPixels > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < giveUp);
    return false;
  }
  std::thread thread_;
};

TEST_F(EngineTest, InputLineEditsWithBackspaceAndEndsOnEnter) {
  ASSERT_TRUE(Start(1, "Morvane line test"));
  EngineString text("ab");
  int lit = 0;
  {
    // Three backspaces on two letters: the third finds nothing to remove.
    Typist typist("Morvane line test",
                  {XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_1, XK_2, XK_c, XK_Return}, true);
    InputLine(text, 10, 10);
    lit = typist.litPixels;
  }
  EXPECT_STREQ(text.CStr(), "12c");
  EXPECT_GT(lit, 0) << "the line is shown while it is typed";
}

TEST_F(EngineTest, InputNumberReadsTheLeadingNumber) {
  ASSERT_TRUE(Start(1, "Morvane number test"));
  double number = -1;
  {
    Typist typist("Morvane number test", {XK_1, XK_2, XK_a, XK_b, XK_Return});
    InputNumber(number, 0, 0);
  }
  EXPECT_EQ(number, 12);
  {
    Typist typist("Morvane number test", {XK_Return});
    InputNumber(number, 0, 0);
  }
  EXPECT_EQ(number, 0);
}

TEST_F(EngineTest, WaitForKeyReturnsAfterAKeyIsPressedAndReleased) {
  ASSERT_TRUE(Start(1, "Morvane key test"));
  Typist typist("Morvane key test", {XK_k});
  WaitForKey();
  EXPECT_FALSE(Input->AnyKey());
}

TEST_F(EngineTest, WaitForMouseWaitsForAButtonToGoDownAfterAllWereUp) {
  ASSERT_TRUE(Start(1, "Morvane mouse test"));
  // Held when the wait starts: that press does not count; the wait ends at
  // the next press, after the release.
  std::atomic<int> step{0};
  XDisplay x;
  Window w = x.FindWindow("Morvane mouse test");
  ASSERT_NE(w, 0u);
  x.SendButton(w, Button1, true);
  ASSERT_TRUE(Eventually([] { return Input->AnyMouseButton() != 0; }));
  // The wait naps only once it has seen every button up and waits for the
  // next press: the second press is sent after the first nap, whatever the
  // time the program took to see the release.
  naps = 0;
  inputAtNap = -1;
  sendInput = nullptr;
  host::SetClockSource({RealCounter, RealFrequency, RealTicks, CountedNap});
  // Set when the second press went out with the wait napping, as the test
  // means; a wait that never napped gets the press all the same, so that it
  // ends, and the test fails.
  std::atomic<bool> pressedWhileWaiting{false};
  std::thread clicker([&step, &pressedWhileWaiting, w] {
    XDisplay x;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    step = 1;
    x.SendButton(w, Button1, false);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (naps == 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pressedWhileWaiting = naps > 0;
    step = 2;
    x.SendButton(w, Button1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.SendButton(w, Button1, false);
  });
  WaitForMouse();
  const int endedAt = step;
  clicker.join();
  host::ResetClockSource();
  EXPECT_EQ(endedAt, 2) << "the wait ended before the second press";
  EXPECT_TRUE(pressedWhileWaiting) << "the wait never napped: it did not wait for the release and a new press";
}

// A run whose window loses the focus, in a death test's child (the pointer
// script is read once per process, so each run needs a fresh one). Scripted,
// it must run on and take the script's step; unscripted, it must pause as
// always and wait for the focus to come back. Ends with kFocusChecksHeld
// when all of that held, else with kFocusCheckFailed and the reason on
// standard error. Neither is a status the engine ends with, so a run the
// engine ended half-way (a focus change taken as a close, a pause that ends
// the program) cannot pass for one whose checks all ran.
constexpr int kFocusChecksHeld = 44;
constexpr int kFocusCheckFailed = 3;

[[noreturn]] void FocusCheckFailed(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(kFocusCheckFailed);
}

// Pumps the window's messages until the condition holds; false when it
// never did (the bound only catches a hang).
bool PumpMessagesUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    Renderer->PumpMessages();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void RealNap(uint32_t ms) { SDL_Delay(ms); }

void LoseTheFocusAndRunOn(bool scripted, const std::string& folder) {
  // A pause that never ends fails the run instead of holding the test.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::fputs("the run hung\n", stderr);
    std::_Exit(kFocusCheckFailed);
  }).detach();
  // One step, due a virtual minute after the start: the focus changes show
  // no frames and take the clock nowhere near it, so it comes due only
  // after the focus is gone, once the test moves the clock there.
  constexpr int kStepX = 50, kStepY = 60;
  if (scripted) {
    const std::string script = folder + "focus-script.txt";
    std::ofstream(script) << "60000 touch " << kStepX << " " << kStepY << "\n";
    setenv("DESKTOP_HOST_SCRIPT", script.c_str(), 1);
  }
  setenv("DESKTOP_HOST_VIRTUAL_CLOCK", "1", 1);
  host::SetClockSource(host::ClockFromEnvironment({RealCounter, RealFrequency, RealTicks, RealNap}));
  const std::string title = "Morvane focus " + std::to_string(getpid());
  if (!InitEngine(nullptr, nullptr, "", 1, title.c_str())) FocusCheckFailed("the engine did not start");
  if (host::PointerScriptActive() != scripted) FocusCheckFailed("the script was not taken as asked");
  Renderer->PumpMessages();  // sends the title to the server
  XDisplay x;
  const Window w = x.FindWindow(title);
  if (w == 0) FocusCheckFailed("no window titled " + title);

  // A loss of the focus counts only once the program has taken in having it.
  x.Focus(w);
  if (!PumpMessagesUntil([] { return SDL_GetKeyboardFocus() != nullptr; }))
    FocusCheckFailed("the window never got the focus");
  x.FocusRoot();
  if (!PumpMessagesUntil([] { return SDL_GetKeyboardFocus() == nullptr; }))
    FocusCheckFailed("the window never lost the focus");
  Renderer->PumpMessages();  // the loss has reached the window procedure
  const std::string shown = host::GetWindowTitle(MainWindow);

  if (scripted) {
    if (Paused) FocusCheckFailed("the loss of the focus paused a scripted run");
    if (shown != title) FocusCheckFailed("a scripted run's title became \"" + shown + "\"");
    host::SleepMilliseconds(60000);  // the step is due
    bool down[3] = {};
    int px = -1, py = -1;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      ShowFrame();
      host::PointerButtons(down);
      host::PointerPosition(px, py);
    } while (!(down[0] && px == kStepX && py == kStepY) && std::chrono::steady_clock::now() < giveUp);
    if (!(down[0] && px == kStepX && py == kStepY))
      FocusCheckFailed("the script's touch never arrived (button " + std::to_string(down[0]) + " at " +
                       std::to_string(px) + ", " + std::to_string(py) + ")");
  } else {
    if (!Paused) FocusCheckFailed("an unscripted run did not pause when its window lost the focus");
    if (shown != title + " <pause>") FocusCheckFailed("a paused run's title is \"" + shown + "\"");
    // The next frame waits until the window is active again: the focus
    // comes back only after the frame has started waiting.
    std::atomic<bool> focusBack{false};
    std::thread giver([w, &focusBack] {
      XDisplay other;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      focusBack = true;
      other.Focus(w);
    });
    ShowFrame();
    const bool returnedAfterTheFocus = focusBack;
    giver.join();
    if (!returnedAfterTheFocus) FocusCheckFailed("the paused frame ended before the focus came back");
    if (Paused) FocusCheckFailed("still paused with the focus back");
    if (std::string(host::GetWindowTitle(MainWindow)) != title)
      FocusCheckFailed(std::string("the title stayed \"") + host::GetWindowTitle(MainWindow) + "\"");
  }
  std::fputs("every focus check held\n", stderr);
  std::exit(kFocusChecksHeld);
}

TEST_F(EngineTest, LosingTheFocusPausesAnUnscriptedRunButNotAScriptedOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct Case {
    const char* what;
    bool scripted;
  } cases[] = {{"scripted", true}, {"unscripted", false}};
  for (const Case& c : cases)
    EXPECT_EXIT(LoseTheFocusAndRunOn(c.scripted, tmp_), ::testing::ExitedWithCode(kFocusChecksHeld),
                "every focus check held")
        << c.what;
}

TEST_F(EngineTest, WinMainRunsTheMainProgramAndEndsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ShutdownEngine();
        WinMain(nullptr, nullptr, "-level 3", 1);
      },
      ::testing::ExitedWithCode(0), "main program ran");
}

TEST_F(EngineTest, WinMainWithoutAWindowEndsThroughTheExitPathNonZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A video driver without OpenGL: no window can be made.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        WinMain(nullptr, nullptr, "", 1);
      },
      ::testing::ExitedWithCode(static_cast<int>(kStartupFailedCode)), "cannot open a window: ");
  std::ifstream in(tmp_ + "ErrorLog.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("cannot open a window: "), std::string::npos) << s.str();
}

TEST_F(EngineTest, LeavingThroughExitAfterStartUpStillShutsDownOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(Start());
  std::string log = tmp_ + "ErrorLog.txt";
  EXPECT_EXIT(
      {
        ProjectSettings.debugMode = 1;
        std::exit(0);  // not through ExitProgram: the exit handler runs it
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(log, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "-End On Line\r\n0\r\n-1\r\n0\r\n0\r\n");
}

}  // namespace

// Every test of this program runs on a display of its own.
static ::testing::Environment* const privateDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);
