// The input object and the input commands, driven by events pushed into SDL
// and by SDL's virtual joystick, without a display (SDL's dummy video).
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl_input.h"
#include "input_commands.h"
#include "input_device.h"
#include "opengl_prismel.h"

// SDL's video layer keeps its session-bus connection until the process
// ends; the leak checker is told about that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// An ASSERT in a helper returns only from the helper, so the calling test carries on after a
// failed push and reports it there.
void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

// When text is given, an SDL_TEXTINPUT event follows the press, as a key that typed something
// produces. strncpy leaves the zeroed event's last byte as the terminator.
void Key(SDL_Scancode sc, bool down, const char* text = nullptr) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  Push(e);
  if (down && text) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::strncpy(t.text.text, text, sizeof t.text.text - 1);
    Push(t);
  }
}

// Carries both the window position and the relative motion. The held mouse reads the relative
// values and the shown pointer reads the position, as the mouse tests show.
void Motion(int x, int y, int xrel, int yrel) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  Push(e);
}

void Button(Uint8 button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  Push(e);
}

// A tap of the left button read twice: the first read after a tap always
// shows it, the second only while the tap's time (from the first read) has
// not run out. That time runs on the system clock, so a try counts only when
// the clock, read around both reads, says the second came within it; a try
// held up in between lets its tap run out and taps again, for up to half a
// minute (a bound only a machine that never gives the test the tap's time in
// one piece reaches).
struct TapReads {
  // The last try's values, 1.0 when a read saw the left button.
  double first = 0, second = 0;
  bool firstAlwaysShown = true;  // on every try, not only the one that counted
  // True once the two reads of one try fit inside host::kTapShownMs measured around both.
  bool inTime = false;
  int tries = 0;
};
TapReads TapAndReadTwice() {
  TapReads r;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!r.inTime && std::chrono::steady_clock::now() < giveUp) {
    ++r.tries;
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_LEFT, false);
    const auto before = std::chrono::steady_clock::now();
    r.first = ReadMouseAxis(3);
    r.second = ReadMouseAxis(3);
    // The time is measured from before the first read to after the second, so a try counts only if
    // the whole pair fits in the tap's time.
    r.inTime = std::chrono::steady_clock::now() - before < std::chrono::milliseconds(host::kTapShownMs);
    r.firstAlwaysShown = r.firstAlwaysShown && r.first == 1.0;
    // Waiting past the tap's time makes the next try start with the old tap run out.
    if (!r.inTime) SDL_Delay(host::kTapShownMs + 10);
  }
  return r;
}

// A flipped direction turns the sign, so 2 flipped steps read -1.
void Wheel(int y, bool flipped = false) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  Push(e);
}

// One typed character as a string, empty when nothing new was typed.
std::string Typed() { return ReadTypedChar().CStr(); }

class InputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The dummy video driver must be chosen before the video subsystem starts, so no display is
    // needed.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Keeps SDL from installing its own signal handlers in the test process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  // 1 opens with a held mouse and 0 without one, as the held-mouse and no-held-mouse tests show.
  // The input commands read the global Input set here.
  void Open(int exclusive) {
    device = new InputDevice;
    device->Open(nullptr, nullptr, exclusive);
    Input = device;
  }
  // Input must go back to null after each test, or the test of commands without an input object
  // finds one still set.
  void TearDown() override {
    delete device;
    Input = nullptr;
  }

  InputDevice* device = nullptr;
};

// ---- Keyboard ------------------------------------------------------------------

TEST(ScanCodeTable, NamedKeysMapToTheirSdlScancodes) {
  struct Case {
    int code;
    SDL_Scancode sdl;
  };
  const Case cases[] = {
      {1, SDL_SCANCODE_ESCAPE},   {2, SDL_SCANCODE_1},        {11, SDL_SCANCODE_0},
      {14, SDL_SCANCODE_BACKSPACE}, {16, SDL_SCANCODE_Q},     {28, SDL_SCANCODE_RETURN},
      {29, SDL_SCANCODE_LCTRL},   {30, SDL_SCANCODE_A},       {42, SDL_SCANCODE_LSHIFT},
      {44, SDL_SCANCODE_Z},       {54, SDL_SCANCODE_RSHIFT},  {56, SDL_SCANCODE_LALT},
      {57, SDL_SCANCODE_SPACE},   {59, SDL_SCANCODE_F1},      {62, SDL_SCANCODE_F4},
      {71, SDL_SCANCODE_KP_7},    {82, SDL_SCANCODE_KP_0},    {87, SDL_SCANCODE_F11},
      {156, SDL_SCANCODE_KP_ENTER}, {157, SDL_SCANCODE_RCTRL}, {181, SDL_SCANCODE_KP_DIVIDE},
      {184, SDL_SCANCODE_RALT},   {199, SDL_SCANCODE_HOME},   {200, SDL_SCANCODE_UP},
      {201, SDL_SCANCODE_PAGEUP}, {203, SDL_SCANCODE_LEFT},   {205, SDL_SCANCODE_RIGHT},
      {208, SDL_SCANCODE_DOWN},   {209, SDL_SCANCODE_PAGEDOWN}, {211, SDL_SCANCODE_DELETE},
  };
  // Each pair must map both ways.
  for (const Case& c : cases) {
    EXPECT_EQ(host::SdlScancodeForKey(c.code), c.sdl) << "scan code " << c.code;
    EXPECT_EQ(host::KeyForSdlScancode(c.sdl), c.code) << "scan code " << c.code;
  }
  // Both codes of the ISO key beside Enter give one scan code.
  EXPECT_EQ(host::KeyForSdlScancode(SDL_SCANCODE_NONUSHASH), 43);
  // Code 129 has no key. -1 and 256 lie outside the 0–255 table.
  EXPECT_EQ(host::SdlScancodeForKey(129), 0);
  EXPECT_EQ(host::SdlScancodeForKey(-1), 0);
  EXPECT_EQ(host::SdlScancodeForKey(256), 0);
}

TEST(ScanCodeTable, EveryMappedKeyComesBackToItself) {
  int mapped = 0;
  // Codes that map to SDL scancode 0 count as unmapped and are skipped.
  for (int code = 0; code < 256; ++code) {
    int sc = host::SdlScancodeForKey(code);
    if (sc == 0) continue;
    ++mapped;
    EXPECT_EQ(host::KeyForSdlScancode(sc), code) << "scan code " << code;
  }
  EXPECT_GT(mapped, 100);
}

TEST_F(InputTest, KeysReadDownWhilePressedByTheirLowEightBits) {
  Open(1);
  EXPECT_EQ(ReadKey(1), 0.0);
  Key(SDL_SCANCODE_ESCAPE, true);
  Key(SDL_SCANCODE_UP, true);
  // Only the low eight bits count after truncation: 257, 1.9 and -255 all read key 1.
  for (double code : {1.0, 257.0, 1.9, -255.0}) EXPECT_EQ(ReadKey(code), 1.0) << code;
  EXPECT_EQ(ReadKey(200), 1.0);
  // A pressed key's state byte is 0x80.
  EXPECT_EQ(device->KeyState[200], 0x80);
  EXPECT_EQ(ReadKey(208), 0.0);
  Key(SDL_SCANCODE_ESCAPE, false);
  // Releasing Escape leaves Up, which is still held, reading down.
  EXPECT_EQ(ReadKey(1), 0.0);
  EXPECT_EQ(ReadKey(200), 1.0);
  Key(SDL_SCANCODE_UP, false);
  EXPECT_EQ(ReadKey(200), 0.0);
}

TEST_F(InputTest, KeyPushedFromAnotherThreadEndsATightReadLoop) {
  Open(1);
  // The presser waits for this flag, so its 30 ms delay starts only once the read loop is about to
  // run.
  std::atomic<bool> started{false};
  std::thread presser([&] {
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Key(SDL_SCANCODE_SPACE, true);
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  started = true;
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < giveUp) seen = ReadKey(57) != 0.0;
  presser.join();
  EXPECT_TRUE(seen);
  Key(SDL_SCANCODE_SPACE, false);
}

TEST_F(InputTest, InputEventsDoNotPileUpAndWindowEventsReachTheHook) {
  Open(1);
  // 200 alternating presses and releases of A.
  for (int i = 0; i < 200; ++i) Key(SDL_SCANCODE_A, i % 2 == 0);
  // The hook lambda captures nothing, so the list it fills is static.
  static std::vector<Uint32> seen;
  seen.clear();

  // Without a hook, window events stay queued for the window layer.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  ReadKey(30);
  // One read empties every event type from key-down through wheel, while the quit event stays
  // queued.
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL), 0);
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);

  host::SetWindowEventHook([](const SDL_Event& e) { seen.push_back(e.type); });
  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  window.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(window);
  MouseState state{};
  device->ReadMouse(state);
  host::SetWindowEventHook(nullptr);
  // Drops any other event types the hook may also see, keeping only the quit and window events.
  std::erase_if(seen, [](Uint32 type) { return type != SDL_QUIT && type != SDL_WINDOWEVENT; });
  EXPECT_EQ(seen, (std::vector<Uint32>{SDL_QUIT, SDL_WINDOWEVENT}));
  // With the hook set, the quit and window events are taken from the queue, not left behind.
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_SYSWMEVENT), 0);
}

TEST(KeyMap, IdentityWithTheKeyboardElseTheFallbackLayout) {
  InputDevice device;
  // With 1 each code maps to itself. With 0 the fallback table below is used.
  device.BuildKeyMap(1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(device.KeyMap[i], i);
  device.BuildKeyMap(0);
  const std::pair<int, int> cases[] = {
      {0, 13},   {1, 27},   {2, 49},   {10, 57},  {11, 48},  {14, 8},    {16, 81},
      {21, 90},  {25, 80},  {30, 65},  {38, 76},  {44, 89},  {50, 77},   {54, 16},
      {57, 32},  {58, 0},   {59, 112}, {68, 121}, {83, 110}, {84, 255},  {86, 226},
      {88, 123}, {156, 28}, {181, 111}, {200, 38}, {211, 46}, {221, 93}, {255, 255},
  };
  for (auto [code, vk] : cases) EXPECT_EQ(device.KeyMap[code], vk) << "scan code " << code;
}

// ---- Typed characters -------------------------------------------------------------

TEST_F(InputTest, ScanCodesTranslateToCharacters) {
  Open(1);
  // Backspace gives 8 and both Enters give 10. Modifiers, Escape, Tab, Delete and F1 give 0, as do
  // codes outside the table.
  const std::pair<int, int> cases[] = {
      {14, 8},  {28, 10}, {156, 10}, {29, 0},   {42, 0},  {54, 0},  {56, 0},
      {58, 0},  {69, 0},  {221, 0},  {1, 0},    {15, 0},  {211, 0}, {59, 0},
      {30, 'a'}, {2, '1'}, {57, ' '}, {12, '-'}, {-1, 0},  {300, 0},
  };
  for (auto [code, ch] : cases) EXPECT_EQ(device->ScanCodeToChar(code), ch) << "scan code " << code;
}

TEST_F(InputTest, AHeldKeyTypesItsCharacterOnce) {
  Open(1);
  EXPECT_EQ(Typed(), "");
  Key(SDL_SCANCODE_A, true);
  EXPECT_EQ(Typed(), "a");
  EXPECT_EQ(Typed(), "");
  EXPECT_EQ(Typed(), "");
  Key(SDL_SCANCODE_A, false);
  EXPECT_EQ(Typed(), "");
  Key(SDL_SCANCODE_A, true);
  // The held A's press types again after the release, since all keys were up in between.
  EXPECT_EQ(Typed(), "a");
  // A second key while the first is held: the lower scan code still wins.
  Key(SDL_SCANCODE_Q, true);
  // Q (scan code 16) is below A (30), so Q's character is the one typed.
  EXPECT_EQ(Typed(), "q");
  Key(SDL_SCANCODE_Q, false);
  // Once Q is up, the still-held A is typed again.
  EXPECT_EQ(Typed(), "a");
  Key(SDL_SCANCODE_A, false);
}

TEST_F(InputTest, TypedCharactersFollowTheTextTheKeyTyped) {
  Open(1);
  struct Case {
    const char* name;
    std::vector<SDL_Scancode> modifiers;
    SDL_Scancode key;
    const char* text;  // what the host reports the press typed (null: nothing)
    std::string expected;
  };
  // Without text a letter follows the shift keys. Text that came with the press takes precedence
  // over the scan code, so the Y key with text z types z.
  const Case cases[] = {
      {"plain letter", {}, SDL_SCANCODE_B, nullptr, "b"},
      {"left shift capitalises", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_B, nullptr, "B"},
      {"right shift capitalises", {SDL_SCANCODE_RSHIFT}, SDL_SCANCODE_Z, nullptr, "Z"},
      {"shifted symbol from text", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_1, "!", "!"},
      {"layout letter from text", {}, SDL_SCANCODE_Y, "z", "z"},
      {"latin-1 letter", {}, SDL_SCANCODE_APOSTROPHE, "\xC3\xA4", "\xE4"},
      {"character wider than a byte", {}, SDL_SCANCODE_E, "\xE2\x82\xAC", ""},
      {"keypad digit with text", {}, SDL_SCANCODE_KP_7, "7", "7"},
      {"keypad digit without text", {}, SDL_SCANCODE_KP_7, nullptr, ""},
      {"enter", {}, SDL_SCANCODE_RETURN, nullptr, "\n"},
      {"keypad enter", {}, SDL_SCANCODE_KP_ENTER, nullptr, "\n"},
      {"backspace", {}, SDL_SCANCODE_BACKSPACE, nullptr, "\b"},
      {"escape types nothing", {}, SDL_SCANCODE_ESCAPE, nullptr, ""},
      {"shift alone types nothing", {}, SDL_SCANCODE_LSHIFT, nullptr, ""},
  };
  for (const Case& c : cases) {
    for (SDL_Scancode m : c.modifiers) Key(m, true);
    Key(c.key, true, c.text);
    EXPECT_EQ(Typed(), c.expected) << c.name;
    Key(c.key, false);
    for (SDL_Scancode m : c.modifiers) Key(m, false);
    EXPECT_EQ(Typed(), "") << c.name;  // all keys up: the memory is reset
  }
}

TEST_F(InputTest, AnyKeySharesTheMemoryOfTypedCharacters) {
  Open(1);
  EXPECT_EQ(device->AnyKey(), 0);
  Key(SDL_SCANCODE_C, true);
  // The press is reported once. A second call without a new press reads 0.
  EXPECT_EQ(device->AnyKey(), 1);
  EXPECT_EQ(device->AnyKey(), 0);
  // AnyKey already took this press, so no character is left to type.
  EXPECT_EQ(Typed(), "");
  Key(SDL_SCANCODE_C, false);
  EXPECT_EQ(device->AnyKey(), 0);
  Key(SDL_SCANCODE_C, true);
  EXPECT_EQ(Typed(), "c");
  // Typed took the press, so AnyKey has nothing new to report.
  EXPECT_EQ(device->AnyKey(), 0);
  Key(SDL_SCANCODE_C, false);
  // Keys that type nothing are no key for AnyKey.
  Key(SDL_SCANCODE_LCTRL, true);
  EXPECT_EQ(device->AnyKey(), 0);
  Key(SDL_SCANCODE_LCTRL, false);
}

// ---- Mouse ---------------------------------------------------------------------------

class MouseTest : public InputTest {
 protected:
  void SetUp() override {
    renderer = new OpenGLPrismel;
    // The 320×240 screen sets the range the pointer is clamped to.
    renderer->ScreenWidth = 320;
    renderer->ScreenHeight = 240;
    Renderer = renderer;
  }
  void TearDown() override {
    // The global is cleared before the renderer is deleted, so no command sees a deleted object.
    Renderer = nullptr;
    delete renderer;
    InputTest::TearDown();
  }
  // Movement queued since the last frame is taken only when this flag is set. Until then, reads
  // repeat the last frame's movement.
  void NextFrame() { device->MouseRefresh = 1; }
  OpenGLPrismel* renderer = nullptr;
};

TEST_F(MouseTest, HeldMouseMovesThePointerByRelativeMotionOncePerFrame) {
  Open(1);
  EXPECT_EQ(device->PointerVisible, 0);
  EXPECT_EQ(device->MouseCooperativeLevel, kMouseExclusive);
  SetMousePosition(50.7, 60.2);
  // The position is truncated to whole pixels: 50.7 becomes 50 and 60.2 becomes 60.
  EXPECT_EQ(device->MouseX, 50);
  EXPECT_EQ(device->MouseY, 60);
  Motion(0, 0, 5, -3);
  Motion(0, 0, 4, 1);
  NextFrame();
  // The two motions add up: 5 + 4 = 9 across, -3 + 1 = -2 down.
  EXPECT_EQ(ReadMouseAxis(0), 9.0);
  // Later reads in the same frame repeat the movement.
  EXPECT_EQ(ReadMouseAxis(1), -2.0);
  EXPECT_EQ(ReadMouseAxis(0), 9.0);
  double x, y, left, right;
  ReadMouse(x, y, left, right);
  // The pointer moves by this frame's movement: 50 + 9 = 59 and 60 − 2 = 58.
  EXPECT_EQ(x, 59.0);
  EXPECT_EQ(y, 58.0);
  // Movement between frames waits for the next frame.
  Motion(0, 0, 1, 1);
  EXPECT_EQ(ReadMouseAxis(0), 9.0);
  NextFrame();
  EXPECT_EQ(ReadMouseAxis(0), 1.0);
  NextFrame();
  // A frame with no motion reads 0 on both axes.
  EXPECT_EQ(ReadMouseAxis(0), 0.0);
  EXPECT_EQ(ReadMouseAxis(1), 0.0);
}

TEST_F(MouseTest, PointerIsClampedToTheScreenAndStoredBack) {
  Open(1);
  const struct {
    double x, y, ex, ey;
  } cases[] = {
      {10, 20, 10, 20}, {1000, 20, 319, 20}, {-5, 20, 0, 20}, {10, 240, 10, 239}, {-9, -9, 0, 0},
  };
  for (auto c : cases) {
    SetMousePosition(c.x, c.y);
    double x, y, left, right;
    ReadMouse(x, y, left, right);
    EXPECT_EQ(x, c.ex) << c.x;
    EXPECT_EQ(y, c.ey) << c.y;
    EXPECT_EQ(device->MouseX, c.ex);
    EXPECT_EQ(device->MouseY, c.ey);
  }
}

TEST_F(MouseTest, ButtonsAndWheel) {
  Open(1);
  struct Case {
    Uint8 button;
    int axis;
  } cases[] = {{SDL_BUTTON_LEFT, 3}, {SDL_BUTTON_RIGHT, 4}, {SDL_BUTTON_MIDDLE, 5}};
  for (auto c : cases) {
    Button(c.button, true);
    for (int axis = 3; axis <= 5; ++axis) EXPECT_EQ(ReadMouseAxis(axis), axis == c.axis ? 1.0 : 0.0);
    EXPECT_EQ(device->AnyMouseButton(), 1);
    Button(c.button, false);
    EXPECT_EQ(ReadMouseAxis(c.axis), 0.0);
    EXPECT_EQ(device->AnyMouseButton(), 0);
  }
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_RIGHT, true);
  double x, y, left, right;
  ReadMouse(x, y, left, right);
  EXPECT_EQ(left, 1.0);
  EXPECT_EQ(right, 1.0);
  Button(SDL_BUTTON_LEFT, false);
  Button(SDL_BUTTON_RIGHT, false);
  // A click between two reads counts for the reads right after it, then is gone.
  const TapReads tap = TapAndReadTwice();
  EXPECT_TRUE(tap.firstAlwaysShown) << "the first read after a tap shows it";
  ASSERT_TRUE(tap.inTime) << "none of " << tap.tries << " tries in half a minute read the tap twice within "
                          << host::kTapShownMs << " ms";
  EXPECT_EQ(tap.second, 1.0) << "a read within the tap's time sees it too";
  // The tap was on the left button only.
  EXPECT_EQ(ReadMouseAxis(4), 0.0);
  SDL_Delay(host::kTapShownMs + 10);
  EXPECT_EQ(ReadMouseAxis(3), 0.0);

  const struct {
    int steps;
    bool flipped;
    double expected;
  } wheels[] = {{3, false, 1}, {-2, false, -1}, {2, true, -1}, {0, false, 0}};
  for (auto w : wheels) {
    if (w.steps) Wheel(w.steps, w.flipped);
    NextFrame();
    EXPECT_EQ(ReadMouseAxis(2), w.expected) << w.steps;
  }
  // Axes outside 0 to 5 read 0, however large.
  for (double axis : {-1.0, 6.0, 1e12}) EXPECT_EQ(ReadMouseAxis(axis), 0.0);
}

TEST_F(MouseTest, ShownPointerIsReadInWindowPixels) {
  Open(1);
  ShowPointer(1);
  EXPECT_EQ(device->PointerVisible, 1);
  EXPECT_EQ(device->MouseCooperativeLevel, kMouseShared);
  SetMousePosition(100, 100);
  // A shown pointer reads the window position: 130 − 100 = 30 and 90 − 100 = -10. The relative
  // 999s are ignored.
  Motion(130, 90, 999, 999);
  NextFrame();
  EXPECT_EQ(ReadMouseAxis(0), 30.0);
  EXPECT_EQ(ReadMouseAxis(1), -10.0);
  double x, y, left, right;
  ReadMouse(x, y, left, right);
  EXPECT_EQ(x, 130.0);
  EXPECT_EQ(y, 90.0);
  // Wheel steps are read with the shown pointer too.
  Wheel(1);
  NextFrame();
  EXPECT_EQ(ReadMouseAxis(2), 1.0);

  ShowPointer(0.0);
  EXPECT_EQ(device->PointerVisible, 0);
  EXPECT_EQ(device->MouseCooperativeLevel, kMouseExclusive);
  // Any non-zero argument shows the pointer.
  ShowPointer(0.5);
  EXPECT_EQ(device->PointerVisible, 1);
}

TEST_F(MouseTest, WithoutAHeldMouseAClickBetweenReadsStillCounts) {
  Open(0);
  EXPECT_FALSE(device->MouseDevice);
  EXPECT_EQ(device->PointerVisible, 1);
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_LEFT, false);
  // Without a held mouse, a click between reads is still seen by the next read.
  EXPECT_EQ(ReadMouseAxis(3), 1.0);
  SDL_Delay(host::kTapShownMs + 10);
  EXPECT_EQ(ReadMouseAxis(3), 0.0);
  // The wheel belongs to the held mouse only.
  Wheel(2);
  NextFrame();
  EXPECT_EQ(ReadMouseAxis(2), 0.0);
  // Hiding the pointer does not create a held mouse.
  ShowPointer(0);
  EXPECT_EQ(device->PointerVisible, 0);
  EXPECT_FALSE(device->MouseDevice);
  EXPECT_EQ(device->MouseCooperativeLevel, kMouseExclusive);
}

// A click the window system made while another window had the focus is
// dropped when the focus comes back; a script's click is kept, since focus
// changes must not alter a replay. The script is read once per process, so
// each row runs in a fresh one.
TEST_F(MouseTest, AFocusGainDropsRealClicksButNotAScriptsClicks) {
  // In the threadsafe style each EXPECT_EXIT child starts the test binary anew. SDL state and the
  // environment are set up again in that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string script = ::testing::TempDir() + "focus-tap-script.txt";
  {
    // The block closes the stream, so the file is complete before any child reads it.
    std::ofstream out(script);
    out << "0 touch 10 20\n0 lift\n";
  }
  struct Case {
    const char* name;
    bool scripted;
    double seen;
  } cases[] = {{"a real click", false, 0.0}, {"a script's click", true, 1.0}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          if (c.scripted) setenv("DESKTOP_HOST_SCRIPT", script.c_str(), 1);
          else unsetenv("DESKTOP_HOST_SCRIPT");
          Open(0);
          if (c.scripted) {
            host::PumpInputEvents();  // hands the due touch and lift to SDL
          } else {
            Button(SDL_BUTTON_LEFT, true);
            Button(SDL_BUTTON_LEFT, false);
          }
          SDL_Event focus{};
          focus.type = SDL_WINDOWEVENT;
          focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
          Push(focus);
          const double seen = ReadMouseAxis(3);
          std::fprintf(stderr, "left button read %g\n", seen);
          std::exit(seen == c.seen ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name << ": the left button must read " << c.seen << " after the focus came back";
  }
  // The script is removed only in the parent, after both children have run.
  std::remove(script.c_str());
}

TEST_F(MouseTest, CloseShowsThePointerAgain) {
  Open(1);
  // Close leaves a shared, shown pointer with no held mouse.
  device->Close();
  EXPECT_EQ(device->PointerVisible, 1);
  EXPECT_FALSE(device->MouseDevice);
  EXPECT_EQ(device->MouseCooperativeLevel, kMouseShared);
  device->Close();  // a second close (the destructor's) does nothing more
  // After closing, reads answer 0.
  EXPECT_EQ(ReadMouseAxis(3), 0.0);
  EXPECT_EQ(ReadKey(1), 0.0);
}

// ---- Joysticks -----------------------------------------------------------------------

class JoystickTest : public InputTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Eight axes (six plus two sliders), 34 buttons, more than the 32 the state holds, and 2 hats.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 34, 2);
    ASSERT_GE(index, 0) << SDL_GetError();
    stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    name = SDL_JoystickName(stick);
    Open(1);
  }
  void TearDown() override {
    InputTest::TearDown();
    SDL_JoystickClose(stick);
    // The virtual device is attached at index 0, and the next test attaches a fresh one.
    SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  SDL_Joystick* stick = nullptr;
  std::string name;
};

TEST_F(JoystickTest, CountAndNames) {
  EXPECT_EQ(GetJoystickCount(), 1.0);
  // Joystick 0's name is the device name given twice, separated by a comma.
  EXPECT_EQ(std::string(GetJoystickName(0).CStr()), name + ", " + name);
  for (double n : {1.0, -1.0, 10.0}) EXPECT_STREQ(GetJoystickName(n).CStr(), "") << n;
}

TEST_F(JoystickTest, AxesAreScaledAndClamped) {
  const Sint16 values[8] = {32767, -32768, 16384, -16384, 0, 1000, 123, -456};
  for (int a = 0; a < 8; ++a) SDL_JoystickSetVirtualAxis(stick, a, values[a]);
  // Axes are divided by 32767 and kept within -1 to 1, so -32768 reads exactly -1.
  EXPECT_DOUBLE_EQ(ReadJoystickX(0), 1.0);
  EXPECT_DOUBLE_EQ(ReadJoystickY(0), -1.0);
  EXPECT_DOUBLE_EQ(ReadJoystickZ(0), 16384 / 32767.0);
  EXPECT_DOUBLE_EQ(ReadJoystickRX(0), -16384 / 32767.0);
  EXPECT_DOUBLE_EQ(ReadJoystickRY(0), 0.0);
  EXPECT_DOUBLE_EQ(ReadJoystickRZ(0), 1000 / 32767.0);
  JoystickState state = NeutralJoystickState();
  ASSERT_EQ(device->ReadJoystick(state, 0), 1);
  // The seventh and eighth axes land in the two sliders, unscaled.
  EXPECT_EQ(state.sliders[0], 123);
  EXPECT_EQ(state.sliders[1], -456);

  double x, y, b0, b1;
  ReadJoystick(x, y, b0, b1);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, -1.0);
  SDL_JoystickSetVirtualAxis(stick, 0, 29999);
  SDL_JoystickSetVirtualAxis(stick, 1, -29999);
  ReadJoystick(x, y, b0, b1);
  // The four-value read gives ±1 at full deflection but 0 at ±29999.
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
}

TEST_F(JoystickTest, PointOfViewGivesHatDirections) {
  const struct {
    Uint8 hat;
    uint32_t pov;
    double hx, hy;
  } cases[] = {
      {SDL_HAT_CENTERED, kPovCentred, 0, 0}, {SDL_HAT_UP, 0, 0, -1},
      {SDL_HAT_RIGHT, 9000, 1, 0},            {SDL_HAT_DOWN, 18000, 0, 1},
      {SDL_HAT_LEFT, 27000, -1, 0},           {SDL_HAT_RIGHTUP, 4500, 0, 0},
      {SDL_HAT_RIGHTDOWN, 13500, 0, 0},       {SDL_HAT_LEFTDOWN, 22500, 0, 0},
      {SDL_HAT_LEFTUP, 31500, 0, 0},
  };
  for (auto c : cases) {
    SDL_JoystickSetVirtualHat(stick, 0, c.hat);
    // The second hat held up reads 0 on every row, independent of the first.
    SDL_JoystickSetVirtualHat(stick, 1, SDL_HAT_UP);
    JoystickState state = NeutralJoystickState();
    ASSERT_EQ(device->ReadJoystick(state, 0), 1);
    EXPECT_EQ(state.pov[0], c.pov);
    EXPECT_EQ(state.pov[1], 0u);
    EXPECT_EQ(state.pov[2], kPovCentred);  // the device has no third hat
    EXPECT_EQ(ReadJoystickHatX(0), c.hx) << c.pov;
    EXPECT_EQ(ReadJoystickHatY(0), c.hy) << c.pov;
  }
}

TEST_F(JoystickTest, ButtonsReadAsBytes) {
  SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(stick, 31, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(stick, 32, SDL_PRESSED);  // beyond the 32 the state holds
  // A pressed button reads 128.
  EXPECT_EQ(ReadJoystickButton(0, 0), 128.0);
  EXPECT_EQ(ReadJoystickButton(0, 1), 0.0);
  // The button number is truncated, so 31.9 reads button 31.
  EXPECT_EQ(ReadJoystickButton(0, 31.9), 128.0);
  // Button 32 is pressed on the device but lies beyond the state's 32, so it reads 0 like the
  // out-of-range numbers.
  for (double b : {32.0, -1.0, 1e300}) EXPECT_EQ(ReadJoystickButton(0, b), 0.0) << b;
  double x, y, b0, b1;
  ReadJoystick(x, y, b0, b1);
  EXPECT_EQ(b0, 128.0);
  EXPECT_EQ(b1, 0.0);
  SDL_JoystickSetVirtualButton(stick, 1, SDL_PRESSED);
  ReadJoystick(x, y, b0, b1);
  EXPECT_EQ(b1, 128.0);
}

TEST_F(JoystickTest, MissingJoysticksReadAtRest) {
  // Joystick 1 has no device but always answers: at rest, its point of view
  // centred (no direction).
  JoystickState state = NeutralJoystickState();
  state.x = 77;
  EXPECT_EQ(device->ReadJoystick(state, 1), 1);
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.pov[0], kPovCentred);
  // Above 1 without a device, or outside the table: no answer, state untouched.
  for (int index : {2, 9, 10, -1, 200}) {
    state.x = 77;
    // ReadJoystick answers 0 and leaves the state as it was.
    EXPECT_EQ(device->ReadJoystick(state, index), 0) << index;
    EXPECT_EQ(state.x, 77) << index;
  }
  // Each command answers 0 for these numbers, including joystick 1, which answers only at rest.
  for (double n : {1.0, 2.0, 9.0, 10.0, -1.0, 1e30, -1e30}) {
    EXPECT_EQ(ReadJoystickX(n), 0.0) << n;
    EXPECT_EQ(ReadJoystickHatX(n), 0.0) << n;
    EXPECT_EQ(ReadJoystickHatY(n), 0.0) << n;
    EXPECT_EQ(ReadJoystickButton(n, 0), 0.0) << n;
  }
}

TEST_F(JoystickTest, ForceFeedbackWithoutHapticsDoesNothing) {
  SDL_JoystickSetVirtualAxis(stick, 0, 1234);
  for (double n : {0.0, 1.0, 10.0, -1.0}) SetForceFeedback(n, 0.5, 2.0, -2.0);
  // Non-finite and negative values must be taken without effect.
  device->SetForceFeedback(0, 3, -1.0f, NAN, INFINITY);
  // The axis still reads as set, so the force-feedback calls changed nothing.
  EXPECT_EQ(ReadJoystickX(0), 1234 / 32767.0);
}

// ---- No input object -------------------------------------------------------------

TEST(InputCommands, AnswerNeutrallyWithoutAnInputObject) {
  // Each fixture's TearDown sets Input back to null, so this holds whatever ran before.
  ASSERT_EQ(Input, nullptr);
  EXPECT_EQ(ReadKey(1), 0.0);
  EXPECT_STREQ(ReadTypedChar().CStr(), "");
  EXPECT_EQ(ReadJoystickX(0), 0.0);
  EXPECT_EQ(ReadJoystickHatY(0), 0.0);
  EXPECT_EQ(ReadJoystickButton(0, 0), 0.0);
  EXPECT_EQ(GetJoystickCount(), 0.0);
  EXPECT_STREQ(GetJoystickName(0).CStr(), "");
  double x = 5, y = 5, a = 5, b = 5;
  ReadJoystick(x, y, a, b);
  // Every output is set to 0, not left at the 5s.
  EXPECT_EQ(x + y + a + b, 0.0);
  x = y = a = b = 5;
  ReadMouse(x, y, a, b);
  EXPECT_EQ(x + y + a + b, 0.0);
  EXPECT_EQ(ReadMouseAxis(3), 0.0);
  ShowPointer(1);
  SetMousePosition(3, 4);
  // These commands must simply return without an input object.
  SetForceFeedback(0, 1, 1, 1);
}

TEST(InputDeviceRecords, StartAsTheEngineDescribes) {
  InputDevice device;
  // Before any movement the pointer starts at (100, 100).
  EXPECT_EQ(device.MouseX, 100);
  EXPECT_EQ(device.MouseY, 100);
  EXPECT_EQ(device.PointerVisible, 0);
  EXPECT_EQ(device.JoystickCount, 0);
  // Movement is taken on the first read, since the refresh flag starts set.
  EXPECT_EQ(device.MouseRefresh, 1);
  EXPECT_EQ(device.LastDx + device.LastDy + device.LastWheel, 0);
  JoystickState neutral = NeutralJoystickState();
  // A neutral state has each point of view centred, with its axes and buttons at 0.
  for (uint32_t pov : neutral.pov) EXPECT_EQ(pov, kPovCentred);
  EXPECT_EQ(neutral.x | neutral.y | neutral.z | neutral.rx | neutral.ry | neutral.rz, 0);
  for (uint8_t b : neutral.buttons) EXPECT_EQ(b, 0);
}

}  // namespace
