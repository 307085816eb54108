// Looping music over the mixer (SDL's "disk" audio driver): the clock-timed
// restart, the volume, and the stop paths. The engine's clock is one the
// test drives, so the due times are exact whatever the machine's load; the
// mixer itself plays in real time.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/host_window.h"
#include "music.h"
#include "packed_archive_writer.h"
#include "runtime/packed_media.h"
#include "runtime/program_control.h"
#include "sound_device.h"
#include "sound_wav_writer.h"

// The audio layer's session-bus connection keeps a block of its own until the
// process ends; the leak checker is told about
// that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// The engine's clock, in microseconds: it stands still until the test moves
// it, so what is due and what is not depends on nothing but the test.
uint64_t clockMicros = 0;
uint64_t DrivenCounter() { return clockMicros; }
uint64_t DrivenFrequency() { return 1000000; }
uint32_t DrivenTicks() { return static_cast<uint32_t>(clockMicros / 1000); }
void DrivenSleep(uint32_t ms) { clockMicros += uint64_t{ms} * 1000; }

// A piece's length as the mixer tells it is good to a fraction of a sample.
constexpr double kLengthPrecisionMs = 1;

// The mixer plays in real time: a piece that must still be playing when the
// test looks is longer than any hold-up of the test.
constexpr int kLongPieceMs = 30000;

// Pieces the mixer has played to their end (or that were stopped), counted
// on the mixer's thread.
std::atomic<int> piecesEnded{0};
void CountEndedPiece() { ++piecesEnded; }

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTestFolder();
    ASSERT_FALSE(folder.empty());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    CreateSoundObjects();
    ASSERT_EQ(SoundOutput->Open(nullptr), 1);
    clockMicros = 5000000;  // the engine's zero is wherever its clock starts
    host::SetClockSource({DrivenCounter, DrivenFrequency, DrivenTicks, DrivenSleep});
    StartEngineClock();
    piecesEnded = 0;
    Mix_HookMusicFinished(CountEndedPiece);
  }
  void TearDown() override {
    HaltMusic();
    Mix_HookMusicFinished(nullptr);
    ReleaseSoundObjects();
    host::ResetClockSource();
    std::filesystem::remove_all(folder);
  }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = folder + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
  }
  // Moves the engine's clock on to the engine time (GetTimerMs) given.
  static void SetTimerTo(double ms) {
    const double step = ms - GetTimerMs();
    ASSERT_GE(step, 0) << "the clock only moves forward";
    clockMicros += static_cast<uint64_t>(step * 1000.0 + 0.5);
  }
  // The mixer plays in real time: waits until it has played `count` pieces
  // to their end (a bound that only a hang reaches).
  static bool WaitUntilPiecesEnded(int count) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (piecesEnded < count) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::string folder;
};

TEST_F(MusicTest, APieceIsDueAgainAfterItsLength) {
  std::string piece = File("long.wav", ToneWav(kLongPieceMs));
  SetTimerTo(250);
  PLAYMUSIC(piece.c_str());
  ASSERT_NE(MusicWindow, nullptr);
  EXPECT_TRUE(host::MusicPlaying());
  EXPECT_NEAR(MusicDue, 250 + kLongPieceMs, kLengthPrecisionMs);
  EXPECT_EQ(MusicVolume, 1);
  EXPECT_STREQ(MusicFileName.CStr(), piece.c_str());
}

TEST_F(MusicTest, AShortPieceIsRestartedEveryHalfSecond) {
  std::string piece = File("short.wav", ToneWav(200));
  SetTimerTo(100);
  PLAYMUSIC(piece.c_str());
  ASSERT_NE(MusicWindow, nullptr);
  const double firstDue = MusicDue;
  EXPECT_EQ(firstDue, 100 + 500);
  // The 200 ms piece plays to its end on its own.
  ASSERT_TRUE(WaitUntilPiecesEnded(1));

  // Not yet due, by a millisecond: nothing happens.
  SetTimerTo(firstDue - 1);
  RestartMusicIfDue();
  EXPECT_EQ(MusicDue, firstDue);
  EXPECT_FALSE(host::MusicPlaying());

  // Due: started again from the beginning (it plays to its end once more),
  // due again half a second on.
  SetTimerTo(firstDue);
  RestartMusicIfDue();
  EXPECT_EQ(MusicDue, firstDue + 500);
  EXPECT_TRUE(WaitUntilPiecesEnded(2)) << "not started again";
}

TEST_F(MusicTest, VolumeIsSentOnlyWhenItChanges) {
  // Before any music the volume is only stored; playing sets it to full.
  SetMusicVolume(0.3);
  EXPECT_EQ(MusicVolume, 0.3);
  Mix_VolumeMusic(20);
  PLAYMUSIC(File("a.wav", ToneWav(1000)).c_str());
  EXPECT_EQ(MusicVolume, 1);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);

  SetMusicVolume(0.5);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);
  Mix_VolumeMusic(10);  // a change behind the engine's back
  SetMusicVolume(0.5);  // the same volume again sends nothing
  EXPECT_EQ(Mix_VolumeMusic(-1), 10);
  SetMusicVolume(0);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
}

TEST_F(MusicTest, StoppingAndUnplayableFiles) {
  PLAYMUSIC(File("a.wav", ToneWav(kLongPieceMs)).c_str());
  ASSERT_TRUE(host::MusicPlaying());
  HaltMusic();
  EXPECT_FALSE(host::MusicPlaying());
  EXPECT_EQ(MusicWindow, nullptr);
  EXPECT_EQ(MusicDue, 0);
  EXPECT_EQ(MusicVolume, -1);
  RestartMusicIfDue();  // nothing to restart
  EXPECT_FALSE(host::MusicPlaying());

  // A name found nowhere stops the old music and leaves nothing due.
  PLAYMUSIC(File("b.wav", ToneWav(kLongPieceMs)).c_str());
  PLAYMUSIC((folder + "/missing.ogg").c_str());
  EXPECT_FALSE(host::MusicPlaying());
  EXPECT_EQ(MusicWindow, nullptr);
  EXPECT_EQ(MusicDue, 0);

  // A file the mixer cannot read: nothing plays, and the restarts that
  // come every half second find nothing to play.
  std::string junk = File("junk.mod", std::vector<uint8_t>(300, 0x5A));
  SetTimerTo(2000);
  PLAYMUSIC(junk.c_str());
  EXPECT_EQ(MusicWindow, nullptr);
  EXPECT_EQ(MusicDue, 2000 + 500);
  SetTimerTo(MusicDue);
  RestartMusicIfDue();
  EXPECT_EQ(MusicDue, 2500 + 500);
  EXPECT_FALSE(host::MusicPlaying());
}

TEST_F(MusicTest, NamesResolveThroughTheMusicArchive) {
  PackedArchiveWriter pack;
  pack.AddMember("theme.wav", ToneWav(kLongPieceMs));
  std::string archive = File("music.pak", pack.Build());
  CreateMediaArchives();
  SetArchiveNames("", archive.c_str());
  EngineString name("theme.wav");
  SetTimerTo(40);
  PLAYMUSIC(name);
  EXPECT_STREQ(name.CStr(), "theme.wav");
  EXPECT_NE(MusicWindow, nullptr);
  EXPECT_TRUE(host::MusicPlaying());
  EXPECT_NEAR(MusicDue, 40 + kLongPieceMs, kLengthPrecisionMs);
  HaltMusic();
  ReleaseMediaArchives();
}

TEST(MusicWithoutDevice, PlayingDoesNothingButKeepsTheClock) {
  ASSERT_FALSE(host::AudioOpen());
  StartEngineClock();
  std::string folder = MakeTestFolder();
  std::string piece = folder + "/a.wav";
  ASSERT_TRUE(WriteFile(piece, ToneWav(1000)));
  PLAYMUSIC(piece.c_str());
  EXPECT_EQ(MusicWindow, nullptr);
  EXPECT_GT(MusicDue, 0);
  RestartMusicIfDue();
  SetMusicVolume(0.5);
  HaltMusic();
  EXPECT_EQ(MusicDue, 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
