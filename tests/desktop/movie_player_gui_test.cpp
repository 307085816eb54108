// Movies played into a real window (Xvfb, Mesa's software OpenGL) with the
// sound on SDL's "disk" audio driver; keys and buttons are pushed into SDL
// from another thread while the player waits.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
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
#include "x_display.h"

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
    host::SetWindowTitle(Renderer->Window, "Movie test");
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

  // The colour the X server shows at window pixel (x, y), y downwards.
  static uint32_t ShownPixel(int x, int y) {
    XDisplay display;
    if (!display.Open()) return ~0u;
    ::Window w = display.FindWindow("Movie test", 2000);
    if (!w) return ~0u;
    return static_cast<uint32_t>(display.PixelOf(w, x, y));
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

TEST_F(MoviePlayerTest, PlaysFittedIntoTheWindowUntilItEnds) {
  auto start = Clock::now();
  EngineString name(movie.c_str());
  EXPECT_EQ(PlayMovieFile(name, 0), 0);
  EXPECT_GE(MsSince(start), 450);
  // 32 x 20 in 640 x 480: scale 20, 640 x 400 from y = 40.
  ExpectColour(ShownPixel(320, 20), 0x000000);
  ExpectColour(ShownPixel(320, 45), 0xFF0000);
  ExpectColour(ShownPixel(5, 200), 0xFF0000);
  ExpectColour(ShownPixel(320, 300), 0x0000FF);
  ExpectColour(ShownPixel(635, 430), 0x0000FF);
  ExpectColour(ShownPixel(320, 460), 0x000000);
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
  PLAYMUSIC(piece.c_str());
  double firstDue = MusicDue;
  After(1300, [] { PushKey(true); });
  auto start = Clock::now();
  LOOPMOVIE(movie.c_str());
  double ms = MsSince(start);
  keyThread.join();
  PushKey(false);
  EXPECT_GE(ms, 1250);  // past the half-second movie's end, twice
  EXPECT_GE(MusicDue, firstDue + 1000);  // restarted while the movie played
}

TEST_F(MoviePlayerTest, AMouseButtonStopsTheMovie) {
  TestMovie longer;
  longer.frames = 100;  // five seconds
  std::string path = folder + "/long.avi";
  ASSERT_TRUE(WriteTestMovie(path, longer));
  After(300, [] { PushButton(true); });
  auto start = Clock::now();
  PLAYMOVIE(path.c_str());
  double ms = MsSince(start);
  keyThread.join();
  PushButton(false);
  EXPECT_GE(ms, 250);
  EXPECT_LT(ms, 4000);
}

TEST_F(MoviePlayerTest, AKeyHeldAtTheStartIsWaitedOutThenAPressStops) {
  TestMovie longer;
  longer.frames = 100;
  std::string path = folder + "/long.avi";
  ASSERT_TRUE(WriteTestMovie(path, longer));
  PushKey(true);
  // Released after 400 ms, pressed again 400 ms later.
  After(400, [] {
    PushKey(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    PushKey(true);
  });
  auto start = Clock::now();
  PLAYMOVIE(path.c_str());
  double ms = MsSince(start);
  keyThread.join();
  PushKey(false);
  EXPECT_GE(ms, 750);
  EXPECT_LT(ms, 4000);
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
