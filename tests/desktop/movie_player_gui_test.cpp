// Movies played into a real window (Xvfb, Mesa's software OpenGL) with the
// sound on SDL's "disk" audio driver. Where a test stops a movie, the engine
// runs on a clock the test drives and the key or button is pushed at a time
// of that clock, so how far the movie got does not depend on the machine's
// speed.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/host_window.h"
#include "input_device.h"
#include "movie_player.h"
#include "movie_writer.h"
#include "music.h"
#include "opengl_prismel.h"
#include "packed_archive_writer.h"
#include "runtime/packed_media.h"
#include "runtime/program_control.h"
#include "sound_device.h"
#include "sound_wav_writer.h"

// The audio layer's session-bus connection and the software OpenGL driver keep
// blocks of their own until the process ends; the leak checker is told about
// those libraries only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n"; }

namespace {

using Clock = std::chrono::steady_clock;

void PushKey(bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  SDL_PushEvent(&e);
}

void PushButton(bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The engine's clock for the tests that stop a movie: every reading moves
// it on by a fixed step (the player reads it on every pass, so the movie
// plays on), and at a chosen time the reading runs the test's input, on the
// player's own thread.
namespace driven {
constexpr uint64_t kStepMicros = 1000;
uint64_t nowMicros = 0;
double actionAtMs = -1;
void (*action)() = nullptr;

uint64_t Counter() {
  nowMicros += kStepMicros;
  if (action && static_cast<double>(nowMicros) / 1000.0 >= actionAtMs) {
    void (*run)() = action;
    action = nullptr;
    run();
  }
  return nowMicros;
}
uint64_t Frequency() { return 1000000; }
uint32_t Ticks() { return static_cast<uint32_t>(nowMicros / 1000); }
void Sleep(uint32_t ms) { nowMicros += uint64_t{ms} * 1000; }
double NowMs() { return static_cast<double>(nowMicros) / 1000.0; }

// The engine runs on this clock from now on, its timer counting from 0.
void Start() {
  nowMicros = 0;
  action = nullptr;
  host::SetClockSource({Counter, Frequency, Ticks, Sleep});
  StartEngineClock();
}
// Runs the input once the clock reads `ms` after now.
void At(double ms, void (*input)()) {
  actionAtMs = NowMs() + ms;
  action = input;
}
}  // namespace driven

class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    folder = MakeTestFolder();
    ASSERT_FALSE(folder.empty());
    soundFile = folder + "/mixed.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);

    Renderer = new OpenGLPrismel;
    ASSERT_TRUE(Renderer->CreateScreen(nullptr, 640, 480, 0, 60, 0));
    Renderer->SwitchToWindow();
    host::ShowWindow(Renderer->Window);
    Input = new InputDevice;
    Input->Open(Renderer->Window, nullptr, 0);
    CreateSoundObjects();
    ASSERT_EQ(SoundOutput->Open(Renderer->Window), 1);
    StartEngineClock();
    movie = folder + "/clip.avi";
    ASSERT_TRUE(WriteTestMovie(movie, TestMovie()));
  }
  void TearDown() override {
    if (keyThread.joinable()) keyThread.join();
    host::ResetClockSource();
    HaltMusic();
    ReleaseSoundObjects();
    delete Input;
    Input = nullptr;
    delete Renderer;
    Renderer = nullptr;
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  // Runs `action` on another thread after `ms`.
  void After(int ms, void (*action)()) {
    keyThread = std::thread([ms, action] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      action();
    });
  }

  // The colour drawn at window pixel (x, y), y downwards, before any swap.
  static uint32_t DrawnPixel(int x, int y) {
    uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, 480 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }

  static void ExpectColour(uint32_t got, uint32_t want) {
    for (int shift : {16, 8, 0}) {
      int g = (got >> shift) & 0xFF, w = (want >> shift) & 0xFF;
      EXPECT_NEAR(g, w, 32) << std::hex << "got " << got << " want " << want;
    }
  }

  std::string folder, soundFile, movie;
  std::thread keyThread;
};

// A picture of w x h: the top half red, the bottom half blue, the last
// column green.
std::vector<uint8_t> TestPicture(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      uint32_t c = x == w - 1 ? 0x00FF00 : y < h / 2 ? 0xFF0000 : 0x0000FF;
      p[0] = c >> 16, p[1] = (c >> 8) & 0xFF, p[2] = c & 0xFF, p[3] = 255;
    }
  return rgba;
}

TEST_F(MoviePlayerTest, PicturesAreDrawnFittedBetweenBlackBars) {
  const struct {
    int w, h;
    struct { int x, y; uint32_t colour; } probes[6];
  } cases[] = {
      // 32 x 20: scale 20, 640 x 400 from y = 40.
      {32, 20, {{320, 20, 0x000000}, {320, 45, 0xFF0000}, {5, 200, 0xFF0000},
                {320, 300, 0x0000FF}, {635, 300, 0x00FF00}, {320, 460, 0x000000}}},
      // 20 x 40: scale 12, 240 x 480 from x = 200.
      {20, 40, {{100, 240, 0x000000}, {205, 5, 0xFF0000}, {320, 230, 0xFF0000},
                {320, 475, 0x0000FF}, {435, 100, 0x00FF00}, {540, 240, 0x000000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    // The renderer's own state, which the movie must leave alone.
    glEnable(GL_BLEND);
    glViewport(10, 10, 100, 100);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    std::vector<uint8_t> picture = TestPicture(c.w, c.h);
    DrawMoviePicture(picture.data(), c.w, c.h, 640, 480);
    for (const auto& probe : c.probes) {
      SCOPED_TRACE(testing::Message() << "at " << probe.x << "," << probe.y);
      ExpectColour(DrawnPixel(probe.x, probe.y), probe.colour);
    }
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[2], 100);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[1], 0.4f);
    glDisable(GL_BLEND);
    glViewport(0, 0, 640, 480);
  }
  DrawMoviePicture(nullptr, 32, 20, 640, 480);  // nothing to draw
}

TEST_F(MoviePlayerTest, PlaysUntilTheMovieEnds) {
  auto start = Clock::now();
  EngineString name(movie.c_str());
  EXPECT_EQ(PlayMovieFile(name, 0), 0);
  // Ten pictures of 50 ms, the last shown for its own time.
  EXPECT_GE(MsSince(start), 480);
}

TEST_F(MoviePlayerTest, TheSoundPlaysAlong) {
  PLAYMOVIE(movie.c_str());
  ReleaseSoundObjects();  // closes the device: its output file is complete
  std::ifstream in(soundFile, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
  // The movie's mono square wave of +-8000, spread over both sides at -3 dB.
  EXPECT_GT(peak, 5300);
  EXPECT_LT(peak, 6000);
}

TEST_F(MoviePlayerTest, LoopingRunsUntilAKeyAndKeepsTheMusicGoing) {
  std::string piece = folder + "/short.wav";
  ASSERT_TRUE(WriteFile(piece, ToneWav(200)));
  driven::Start();
  PLAYMUSIC(piece.c_str());
  const double firstDue = MusicDue;
  driven::At(1300, [] { PushKey(true); });
  const double start = driven::NowMs();
  LOOPMOVIE(movie.c_str());
  const double ms = driven::NowMs() - start;
  PushKey(false);
  EXPECT_EQ(driven::action, nullptr) << "the movie ended before the key";
  EXPECT_GE(ms, 1300);  // on past the half-second movie's end until the key
  EXPECT_LT(ms, 1300 + 50) << "the key ends the loop at once";
  EXPECT_GE(MusicDue, firstDue + 1000);  // restarted while the movie played
}

TEST_F(MoviePlayerTest, AMouseButtonStopsTheMovie) {
  TestMovie longer;
  longer.frames = 100;  // five seconds
  std::string path = folder + "/long.avi";
  ASSERT_TRUE(WriteTestMovie(path, longer));
  driven::Start();
  driven::At(300, [] { PushButton(true); });
  const double start = driven::NowMs();
  PLAYMOVIE(path.c_str());
  const double ms = driven::NowMs() - start;
  PushButton(false);
  EXPECT_EQ(driven::action, nullptr) << "the movie ended before the button";
  EXPECT_GE(ms, 300);
  EXPECT_LT(ms, 300 + 50) << "the button stops the movie at once";
}

TEST_F(MoviePlayerTest, AKeyHeldAtTheStartIsWaitedOutThenAPressStops) {
  TestMovie longer;
  longer.frames = 100;
  std::string path = folder + "/long.avi";
  ASSERT_TRUE(WriteTestMovie(path, longer));
  driven::Start();
  PushKey(true);
  // Released 400 ms later, while the player still waits for it: the player
  // reads no clock until it starts the movie, so the press that stops the
  // movie (400 ms of the movie later) comes after the release.
  driven::At(400, [] { PushKey(true); });
  const auto started = Clock::now();
  After(400, [] { PushKey(false); });
  const double start = driven::NowMs();
  PLAYMOVIE(path.c_str());
  const double ms = driven::NowMs() - start;
  const double realMs = MsSince(started);
  keyThread.join();
  PushKey(false);
  EXPECT_GE(realMs, 400) << "the held key did not keep the movie waiting";
  EXPECT_EQ(driven::action, nullptr) << "the movie ended before the second press";
  EXPECT_GE(ms, 400);
  EXPECT_LT(ms, 400 + 50) << "the second press stops the movie at once";
}

TEST_F(MoviePlayerTest, NamesResolveInPlaceThroughTheMusicArchive) {
  std::ifstream in(movie, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PackedArchiveWriter pack;
  pack.AddMember("intro.avi", bytes);
  std::string archive = folder + "/movies.pak";
  ASSERT_TRUE(WriteFile(archive, pack.Build()));
  CreateMediaArchives();
  SetArchiveNames("", archive.c_str());

  EngineString name("intro.avi");
  EXPECT_EQ(PlayMovieFile(name, 0), 0);
  EXPECT_NE(std::string(name.CStr()), "intro.avi");  // now the extracted file
  EXPECT_GE(name.Capacity(), 256u);
  EngineString kept("intro.avi");
  PLAYMOVIE(kept);
  EXPECT_STREQ(kept.CStr(), "intro.avi");

  EngineString missing("nothing.avi");
  EXPECT_EQ(PlayMovieFile(missing, 0), 3);
  std::string junk = folder + "/junk.avi";
  ASSERT_TRUE(WriteFile(junk, std::vector<uint8_t>(5000, 0x41)));
  EngineString junkName(junk.c_str());
  EXPECT_EQ(PlayMovieFile(junkName, 1), 3);
  ReleaseMediaArchives();
}

}  // namespace
