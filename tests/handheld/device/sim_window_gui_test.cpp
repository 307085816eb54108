// The simulation's window, on the X display (the simulation refuses SDL's
// drivers that show nothing): the keys that hold the buttons, the mouse
// that touches the screen, and closing the window. The events are the
// test's own, pushed into SDL's queue.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace {

void Key(SDLKey key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

void Mouse(Uint8 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
  }
  SDL_PushEvent(&e);
}

uint32_t Buttons() {
  uint32_t word = 0;
  EXPECT_TRUE(gp2x::ReadButtons(&word));
  return word;
}

class SimWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    gp2x::sim::Settings settings;
    settings.virtualClock = true;
    ASSERT_TRUE(gp2x::sim::Configure(settings));
    ASSERT_TRUE(gp2x::OpenMemoryDevice() && gp2x::MapRegisters() && gp2x::OpenButtons() && gp2x::OpenTouch());
    // The first show opens the window.
    gp2x::WriteRegister(0x2912, 0x1000);
    gp2x::WriteRegister(0x2914, 0x0310);
    ASSERT_NE(SDL_GetVideoSurface(), nullptr);
  }
};

TEST_F(SimWindow, KeysHoldTheButtonsTheHandheldReportsThemAs) {
  const std::pair<std::vector<SDLKey>, uint32_t> cases[] = {
      {{SDLK_UP}, gp2x::kStickUp},
      {{SDLK_UP, SDLK_RIGHT}, gp2x::kStickUpRight},
      {{SDLK_DOWN, SDLK_LEFT}, gp2x::kStickDownLeft},
      {{SDLK_LEFT}, gp2x::kStickLeft},
      {{SDLK_UP, SDLK_DOWN}, 0},
      {{SDLK_a}, gp2x::kButtonA},
      {{SDLK_z}, gp2x::kButtonA},
      {{SDLK_d}, gp2x::kButtonB},
      {{SDLK_x}, gp2x::kButtonB},
      {{SDLK_s}, gp2x::kButtonX},
      {{SDLK_LCTRL}, gp2x::kButtonX},
      {{SDLK_w}, gp2x::kButtonY},
      {{SDLK_CAPSLOCK}, gp2x::kButtonY},
      {{SDLK_LSHIFT}, gp2x::kButtonL},
      {{SDLK_RSHIFT}, gp2x::kButtonR},
      {{SDLK_SPACE}, gp2x::kStickClick},
      {{SDLK_RETURN}, gp2x::kStart},
      {{SDLK_TAB}, gp2x::kSelect},
      {{SDLK_PAGEUP}, gp2x::kVolumeUp},
      {{SDLK_PAGEDOWN}, gp2x::kVolumeDown},
      {{SDLK_ESCAPE}, gp2x::kVolumeUp | gp2x::kVolumeDown},
      {{SDLK_q}, 0},
  };
  for (const auto& [keys, word] : cases) {
    for (SDLKey k : keys) Key(k, true);
    EXPECT_EQ(Buttons(), word) << keys.front();
    for (SDLKey k : keys) Key(k, false);
    EXPECT_EQ(Buttons(), 0u) << keys.front();
  }
}

TEST_F(SimWindow, TheMouseTouchesAtHalfItsWindowPosition) {
  const int32_t defaults[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
  auto screen = [&](const gp2x::TouchEvent& e) {
    return std::pair<int64_t, int64_t>{(int64_t{defaults[0]} * e.x + defaults[2]) / 65536,
                                       (int64_t{defaults[4]} * e.y + defaults[5]) / 65536};
  };
  gp2x::TouchEvent event{};
  EXPECT_FALSE(gp2x::ReadTouch(&event));
  Mouse(SDL_MOUSEBUTTONDOWN, 201, 121);
  ASSERT_TRUE(gp2x::ReadTouch(&event));
  EXPECT_GT(event.pressure, 0);
  EXPECT_EQ(screen(event), (std::pair<int64_t, int64_t>{100, 60}));
  Mouse(SDL_MOUSEMOTION, 400, 300);
  ASSERT_TRUE(gp2x::ReadTouch(&event));
  EXPECT_EQ(screen(event), (std::pair<int64_t, int64_t>{200, 150}));
  Mouse(SDL_MOUSEBUTTONUP, 400, 300);
  ASSERT_TRUE(gp2x::ReadTouch(&event));
  EXPECT_EQ(event.pressure, 0);
  EXPECT_FALSE(gp2x::ReadTouch(&event));
}

// The window's pixel at (x, y) as RGB565.
uint16_t WindowPixel(int x, int y) {
  SDL_Surface* w = SDL_GetVideoSurface();
  Uint32 value = 0;
  std::memcpy(&value, static_cast<uint8_t*>(w->pixels) + y * w->pitch + x * w->format->BytesPerPixel,
              w->format->BytesPerPixel);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(value, w->format, &r, &g, &b);
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

TEST_F(SimWindow, TheWindowShowsTheShownFramebufferScaledTwice) {
  uint16_t* second = gp2x::sim::PixelsAt(gp2x::kFramebuffer1);
  for (int i = 0; i < 320 * 240; i++) second[i] = static_cast<uint16_t>(i * 31);
  gp2x::WriteRegister(0x2912, 0x1000);
  gp2x::WriteRegister(0x2914, 0x0338);
  SDL_Surface* w = SDL_GetVideoSurface();
  ASSERT_EQ(w->w, 640);
  ASSERT_EQ(w->h, 480);
  for (auto [x, y] : {std::pair{0, 0}, {319, 239}, {17, 101}, {200, 3}})
    for (int dy = 0; dy < 2; dy++)
      for (int dx = 0; dx < 2; dx++)
        EXPECT_EQ(WindowPixel(2 * x + dx, 2 * y + dy), second[y * 320 + x]) << x << "," << y;
  // Drawn over, the window shows the framebuffer again when exposed.
  std::memset(w->pixels, 0, static_cast<size_t>(w->pitch) * w->h);
  SDL_Event e{};
  e.type = SDL_VIDEOEXPOSE;
  SDL_PushEvent(&e);
  Buttons();
  EXPECT_EQ(WindowPixel(2 * 17, 2 * 101), second[101 * 320 + 17]);
  // The same framebuffer shown again with a pixel changed shows the change.
  second[101 * 320 + 17] = static_cast<uint16_t>(~second[101 * 320 + 17]);
  gp2x::WriteRegister(0x2912, 0x1000);
  gp2x::WriteRegister(0x2914, 0x0338);
  EXPECT_EQ(WindowPixel(2 * 17 + 1, 2 * 101 + 1), second[101 * 320 + 17]);
}

TEST_F(SimWindow, ClosingTheWindowHoldsBothVolumeButtons) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_EQ(Buttons(), uint32_t{gp2x::kVolumeUp | gp2x::kVolumeDown});
}

// While the window starts, standard error is held back (Xlib says there why
// a display refused the program, at each try): afterwards it must be the
// process's own again, for what the program says and for the programs it
// starts, which inherit it.
TEST(SimWindowStart, LeavesStandardErrorAsItWas) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  gp2x::sim::Settings settings;
  settings.virtualClock = true;
  // A headless start closes the window an earlier test left open.
  settings.headless = true;
  ASSERT_TRUE(gp2x::sim::Configure(settings));
  settings.headless = false;
  ASSERT_TRUE(gp2x::sim::Configure(settings));
  ASSERT_TRUE(gp2x::OpenMemoryDevice() && gp2x::MapRegisters());
  ASSERT_EQ(SDL_GetVideoSurface(), nullptr);
  testing::internal::CaptureStderr();
  struct stat before {}, after {};
  const bool statBefore = fstat(STDERR_FILENO, &before) == 0;
  gp2x::WriteRegister(0x2912, 0x1000);
  gp2x::WriteRegister(0x2914, 0x0310);
  const bool opened = SDL_GetVideoSurface() != nullptr;
  const bool statAfter = fstat(STDERR_FILENO, &after) == 0;
  std::fprintf(stderr, "said after the window opened\n");
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened);
  ASSERT_TRUE(statBefore && statAfter);
  EXPECT_TRUE(before.st_dev == after.st_dev && before.st_ino == after.st_ino)
      << "standard error is another file after the window opened";
  EXPECT_NE(said.find("said after the window opened\n"), std::string::npos) << said;
}

}  // namespace
