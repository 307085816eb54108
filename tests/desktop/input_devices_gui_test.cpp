// The input object on a real window under an X server: keys, buttons and
// pointer motion are made by the server's test extension, so they reach the
// program the way a keyboard and a mouse would, through SDL's event pump.
// Pointer and keyboard belong to the whole server, so these tests start an
// X server of their own rather than share one with tests running beside them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/host_window.h"
#include "host/sdl_input.h"
#include "input_commands.h"
#include "input_device.h"
#include "opengl_prismel.h"

#include <dlfcn.h>

#include "x_display.h"
// After the test framework: X's headers define names that clash with it.
#include <SDL_syswm.h>

// The video layer's session-bus connection and the software OpenGL driver
// keep blocks of their own until the process ends; the leak checker is told
// about those two libraries only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n";
}

namespace {

// The X test extension, loaded at run time so the tests need no more than
// the library itself.
struct FakeInput {
  void* library = nullptr;
  int (*key)(Display*, unsigned keycode, int press, unsigned long delay) = nullptr;
  int (*button)(Display*, unsigned button, int press, unsigned long delay) = nullptr;
  int (*motion)(Display*, int screen, int x, int y, unsigned long delay) = nullptr;
  int (*relative)(Display*, int dx, int dy, unsigned long delay) = nullptr;
  int (*query)(Display*, int*, int*, int*, int*) = nullptr;

  bool Load() {
    library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    key = reinterpret_cast<decltype(key)>(dlsym(library, "XTestFakeKeyEvent"));
    button = reinterpret_cast<decltype(button)>(dlsym(library, "XTestFakeButtonEvent"));
    motion = reinterpret_cast<decltype(motion)>(dlsym(library, "XTestFakeMotionEvent"));
    relative = reinterpret_cast<decltype(relative)>(dlsym(library, "XTestFakeRelativeMotionEvent"));
    query = reinterpret_cast<decltype(query)>(dlsym(library, "XTestQueryExtension"));
    return key && button && motion && relative && query;
  }
};

const auto* const kOwnXServer = ::testing::AddGlobalTestEnvironment(new OwnXServer);

long Procedure(host::Window* window, const host::Message& message) {
  return host::DefaultWindowProcedure(window, message);
}

// Repeats `step` until it holds; a generous bound keeps a broken build from
// hanging the suite.
bool Eventually(const std::function<bool()>& step) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (step()) return true;
  }
  return false;
}

class InputDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OwnXServer::Ready()) GTEST_SKIP() << "no X server of our own";
    // The X test library and extension are the tests' own equipment (the
    // library is installed with the rest, and Xvfb has the extension):
    // without them no key or button is made, so their lack fails the test.
    ASSERT_TRUE(fake.Load()) << "the X test library (libXtst.so.6) cannot be loaded";
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    int a, b, c, e;
    ASSERT_TRUE(fake.query(x, &a, &b, &c, &e)) << "the X server has no test extension";
    ASSERT_TRUE(host::RegisterWindowClass("Morvane", Procedure)) << host::LastError();
    host::WindowSpec spec;
    spec.title = "input test";
    spec.x = 100;
    spec.y = 80;
    spec.width = 320;
    spec.height = 240;
    spec.visible = true;
    spec.format.depthBits = 0;
    spec.format.stencilBits = 0;
    window = host::CreateWindow(spec);
    ASSERT_NE(window, nullptr) << host::LastError();
    // Keys go to the window under the pointer.
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
    ASSERT_TRUE(host::GetWindowPosition(window, windowX, windowY));
    MoveTo(windowX + 160, windowY + 120);
    SDL_PumpEvents();
    renderer = new OpenGLPrismel;
    renderer->ScreenWidth = 320;
    renderer->ScreenHeight = 240;
    Renderer = renderer;
  }

  void TearDown() override {
    delete device;
    Input = nullptr;
    Renderer = nullptr;
    delete renderer;
    if (window) host::DestroyWindow(window);
    if (x) {
      for (unsigned k : held) fake.key(x, k, False, 0);
      for (unsigned b : heldButtons) fake.button(x, b, False, 0);
      XSync(x, False);
      XCloseDisplay(x);
    }
    if (fake.library) dlclose(fake.library);
  }

  void Open(int exclusive) {
    device = new InputDevice;
    device->Open(window, nullptr, exclusive);
    Input = device;
  }

  // A round trip on the program's own connection, after one on the test's:
  // the events the server made for what the test sent are then in the
  // program's queue, where its next pump finds them, however busy the
  // server was.
  void SyncProgram() {
    XSync(x, False);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* sdl = SDL_GetWindowFromID(host::WindowId(window));
    if (sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11)
      XSync(info.info.x11.display, False);
  }

  void KeyEvent(KeySym symbol, bool press) {
    unsigned code = XKeysymToKeycode(x, symbol);
    fake.key(x, code, press, 0);
    SyncProgram();
    if (press)
      held.push_back(code);
    else
      std::erase(held, code);
  }
  void MoveTo(int sx, int sy) {
    fake.motion(x, -1, sx, sy, 0);
    SyncProgram();
  }
  void ButtonEvent(unsigned b, bool press) {
    fake.button(x, b, press, 0);
    SyncProgram();
    if (press)
      heldButtons.push_back(b);
    else
      std::erase(heldButtons, b);
  }
  void ServerPointer(int& sx, int& sy) {
    ::Window root, child;
    int wx, wy;
    unsigned mask;
    XQueryPointer(x, DefaultRootWindow(x), &root, &child, &sx, &sy, &wx, &wy, &mask);
  }

  FakeInput fake;
  Display* x = nullptr;
  host::Window* window = nullptr;
  int windowX = 0, windowY = 0;
  InputDevice* device = nullptr;
  OpenGLPrismel* renderer = nullptr;
  std::vector<unsigned> held;         // keys and buttons still down at the server
  std::vector<unsigned> heldButtons;
};

TEST_F(InputDevicesTest, KeyLoopWithoutFramesEndsOnARealKey) {
  Open(1);
  // The press is waiting at the server; only reads that pump events see it.
  KeyEvent(XK_space, true);
  EXPECT_TRUE(Eventually([] { return ReadKey(57) != 0.0; }));
  KeyEvent(XK_space, false);
  EXPECT_TRUE(Eventually([] { return ReadKey(57) == 0.0; }));

  KeyEvent(XK_Escape, true);
  KeyEvent(XK_Left, true);
  EXPECT_TRUE(Eventually([] { return ReadKey(1) != 0.0 && ReadKey(203) != 0.0; }));
  KeyEvent(XK_Escape, false);
  KeyEvent(XK_Left, false);
  EXPECT_TRUE(Eventually([] { return ReadKey(1) == 0.0 && ReadKey(203) == 0.0; }));
}

TEST_F(InputDevicesTest, AKeyOrButtonPressedAndReleasedBetweenTwoReadsStillReadsAsPressed) {
  // Press and release go to the server back to back: by the time the program
  // reads, both have happened.
  auto tapKey = [&](KeySym symbol) {
    unsigned code = XKeysymToKeycode(x, symbol);
    fake.key(x, code, True, 0);
    fake.key(x, code, False, 0);
    SyncProgram();
  };
  auto tapButton = [&](unsigned b) {
    fake.button(x, b, True, 0);
    fake.button(x, b, False, 0);
    SyncProgram();
  };
  struct Case {
    const char* what;
    int exclusive;
    std::function<void()> tap;
    std::function<bool()> pressed;
  };
  const Case cases[] = {
      {"key", 1, [&] { tapKey(XK_space); }, [] { return ReadKey(57) != 0.0; }},
      {"left button, held mouse", 1, [&] { tapButton(1); }, [] { return ReadMouseAxis(3) != 0.0; }},
      {"right button, shown pointer", 0, [&] { tapButton(3); }, [] { return ReadMouseAxis(4) != 0.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.exclusive);
    ASSERT_FALSE(c.pressed());
    // The tap is shown for host::kTapShownMs from the first read that sees
    // it; the read after that one counts only when the clock, read before
    // the first and after the second, says it came within that time. A try
    // held up in between taps again, for up to half a minute.
    bool again = false, inTime = false;
    int tries = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!inTime && std::chrono::steady_clock::now() < giveUp) {
      ++tries;
      c.tap();
      auto beforeShown = std::chrono::steady_clock::now();
      ASSERT_TRUE(Eventually([&] {
        beforeShown = std::chrono::steady_clock::now();
        return c.pressed();
      })) << "the tap was lost";
      again = c.pressed();
      inTime = std::chrono::steady_clock::now() - beforeShown < std::chrono::milliseconds(host::kTapShownMs);
      EXPECT_TRUE(Eventually([&] { return !c.pressed(); })) << "and then it is up";
    }
    ASSERT_TRUE(inTime) << "none of " << tries << " tries in half a minute read the tap twice within "
                        << host::kTapShownMs << " ms";
    EXPECT_TRUE(again) << "every read right after the tap sees it";
    delete device;
    device = nullptr;
    Input = nullptr;
  }

  // A tapped key types its character once.
  Open(1);
  tapKey(XK_b);
  std::string typed;
  EXPECT_TRUE(Eventually([&] { return !(typed = ReadTypedChar().CStr()).empty(); }));
  EXPECT_EQ(typed, "b");
  EXPECT_STREQ(ReadTypedChar().CStr(), "");
}

TEST_F(InputDevicesTest, TypedCharactersComeFromTheServersLayout) {
  Open(1);
  const struct {
    KeySym modifier;  // 0: none
    KeySym key;
    std::string expected;
  } cases[] = {
      {0, XK_a, "a"}, {XK_Shift_L, XK_a, "A"}, {XK_Shift_L, XK_1, "!"}, {0, XK_Return, "\n"},
      {0, XK_BackSpace, "\b"},
  };
  for (const auto& c : cases) {
    if (c.modifier) KeyEvent(c.modifier, true);
    KeyEvent(c.key, true);
    std::string typed;
    EXPECT_TRUE(Eventually([&] {
      typed = ReadTypedChar().CStr();
      return !typed.empty();
    })) << c.expected;
    EXPECT_EQ(typed, c.expected);
    EXPECT_STREQ(ReadTypedChar().CStr(), "");  // once per press
    KeyEvent(c.key, false);
    if (c.modifier) KeyEvent(c.modifier, false);
    EXPECT_TRUE(Eventually([] { return ReadKey(42) == 0.0 && Input->AnyKey() == 0; }));
  }
}

TEST_F(InputDevicesTest, ShownPointerIsReadInWindowPixels) {
  Open(0);
  EXPECT_EQ(device->PointerVisible, 1);
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  MoveTo(windowX + 30, windowY + 40);
  double mx = -1, my = -1, left = 0, right = 0;
  EXPECT_TRUE(Eventually([&] {
    device->MouseRefresh = 1;
    ReadMouse(mx, my, left, right);
    return mx == 30 && my == 40;
  })) << mx << "," << my;
  // Outside the window the position is clamped to the screen.
  MoveTo(windowX + 400, windowY - 20);
  EXPECT_TRUE(Eventually([&] {
    device->MouseRefresh = 1;
    ReadMouse(mx, my, left, right);
    return mx == 319 && my == 0;
  })) << mx << "," << my;
  MoveTo(windowX + 30, windowY + 40);

  ButtonEvent(1, true);
  EXPECT_TRUE(Eventually([&] { return ReadMouseAxis(3) == 1.0; }));
  ButtonEvent(3, true);
  EXPECT_TRUE(Eventually([&] { return ReadMouseAxis(4) == 1.0; }));
  ButtonEvent(1, false);
  ButtonEvent(3, false);
  EXPECT_TRUE(Eventually([&] {
    ReadMouse(mx, my, left, right);
    return left == 0.0 && right == 0.0;
  }));
}

TEST_F(InputDevicesTest, HiddenPointerWithoutAHeldMouseIsPutBackEveryFrame) {
  Open(0);
  ShowPointer(0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  SetMousePosition(100, 100);
  const struct {
    int sx, sy, dx, dy;
  } moves[] = {{250, 230, 50, 30}, {190, 205, -10, 5}};
  int ex = 100, ey = 100;
  for (auto m : moves) {
    MoveTo(m.sx, m.sy);
    device->MouseRefresh = 1;
    EXPECT_EQ(ReadMouseAxis(0), m.dx);
    EXPECT_EQ(ReadMouseAxis(1), m.dy);
    ex += m.dx;
    ey += m.dy;
    EXPECT_EQ(device->MouseX, ex);
    EXPECT_EQ(device->MouseY, ey);
    int sx, sy;
    ServerPointer(sx, sy);
    EXPECT_EQ(sx, 200);
    EXPECT_EQ(sy, 200);
  }
}

TEST_F(InputDevicesTest, HeldMouseHidesThePointerAndGivesItBackAtTheEnginePosition) {
  Open(1);
  EXPECT_EQ(device->PointerVisible, 0);
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);

  SetMousePosition(60, 70);
  ShowPointer(1);
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  int sx, sy;
  ServerPointer(sx, sy);
  EXPECT_EQ(sx, windowX + 60);
  EXPECT_EQ(sy, windowY + 70);

  ShowPointer(0);
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
  SetMousePosition(25, 35);
  device->Close();
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  ServerPointer(sx, sy);
  EXPECT_EQ(sx, windowX + 25);
  EXPECT_EQ(sy, windowY + 35);
}

TEST_F(InputDevicesTest, HeldMouseReadsRelativeMotion) {
  Open(1);
  SetMousePosition(100, 100);
  device->MouseRefresh = 1;
  ReadMouseAxis(0);  // start from a quiet frame
  fake.relative(x, 7, -4, 0);
  SyncProgram();
  int dx = 0, dy = 0;
  EXPECT_TRUE(Eventually([&] {
    device->MouseRefresh = 1;
    dx += static_cast<int>(ReadMouseAxis(0));
    dy += static_cast<int>(ReadMouseAxis(1));
    return dx == 7 && dy == -4;
  })) << dx << "," << dy;
  EXPECT_EQ(device->MouseX, 107);
  EXPECT_EQ(device->MouseY, 96);
}

}  // namespace
