// Looping music over the mixer (SDL's "disk" audio driver): the clock-timed
// restart, the volume, and the stop paths.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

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

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTestFolder();
    ASSERT_FALSE(folder.empty());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    CreateSoundObjects();
    ASSERT_EQ(SoundOutput->Open(nullptr), 1);
    StartEngineClock();
  }
  void TearDown() override {
    HaltMusic();
    ReleaseSoundObjects();
    std::filesystem::remove_all(folder);
  }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = folder + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
  }
  static void SleepUntilTimer(double ms) {
    while (GetTimerMs() < ms) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::string folder;
};

TEST_F(MusicTest, APieceIsDueAgainAfterItsLength) {
  std::string piece = File("long.wav", ToneWav(1200));
  double before = GetTimerMs();
  PLAYMUSIC(piece.c_str());
  ASSERT_NE(MusicWindow, nullptr);
  EXPECT_TRUE(host::MusicPlaying());
  EXPECT_NEAR(MusicDue - before, 1200, 30);
  EXPECT_EQ(MusicVolume, 1);
  EXPECT_STREQ(MusicFileName.CStr(), piece.c_str());
}

TEST_F(MusicTest, AShortPieceIsRestartedEveryHalfSecond) {
  std::string piece = File("short.wav", ToneWav(200));
  PLAYMUSIC(piece.c_str());
  ASSERT_NE(MusicWindow, nullptr);
  double firstDue = MusicDue;
  EXPECT_NEAR(firstDue - GetTimerMs(), 500, 30);

  // Not yet due: nothing happens.
  SleepUntilTimer(firstDue - 150);
  RestartMusicIfDue();
  EXPECT_EQ(MusicDue, firstDue);

  // Due: started again from the beginning, due again half a second on.
  SleepUntilTimer(firstDue);
  RestartMusicIfDue();
  EXPECT_TRUE(host::MusicPlaying());
  EXPECT_NEAR(MusicDue - firstDue, 500, 30);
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
  PLAYMUSIC(File("a.wav", ToneWav(1000)).c_str());
  ASSERT_TRUE(host::MusicPlaying());
  HaltMusic();
  EXPECT_FALSE(host::MusicPlaying());
  EXPECT_EQ(MusicWindow, nullptr);
  EXPECT_EQ(MusicDue, 0);
  EXPECT_EQ(MusicVolume, -1);
  RestartMusicIfDue();  // nothing to restart
  EXPECT_FALSE(host::MusicPlaying());

  // A name found nowhere stops the old music and leaves nothing due.
  PLAYMUSIC(File("b.wav", ToneWav(1000)).c_str());
  PLAYMUSIC((folder + "/missing.ogg").c_str());
  EXPECT_FALSE(host::MusicPlaying());
  EXPECT_EQ(MusicWindow, nullptr);
  EXPECT_EQ(MusicDue, 0);

  // A file the mixer cannot read: nothing plays, and the restarts that
  // come every half second find nothing to play.
  std::string junk = File("junk.mod", std::vector<uint8_t>(300, 0x5A));
  PLAYMUSIC(junk.c_str());
  EXPECT_EQ(MusicWindow, nullptr);
  EXPECT_NEAR(MusicDue - GetTimerMs(), 500, 30);
  SleepUntilTimer(MusicDue);
  RestartMusicIfDue();
  EXPECT_FALSE(host::MusicPlaying());
}

TEST_F(MusicTest, NamesResolveThroughTheMusicArchive) {
  PackedArchiveWriter pack;
  pack.AddMember("theme.wav", ToneWav(800));
  std::string archive = File("music.pak", pack.Build());
  CreateMediaArchives();
  SetArchiveNames("", archive.c_str());
  EngineString name("theme.wav");
  PLAYMUSIC(name);
  EXPECT_STREQ(name.CStr(), "theme.wav");
  EXPECT_NE(MusicWindow, nullptr);
  EXPECT_TRUE(host::MusicPlaying());
  EXPECT_NEAR(MusicDue - GetTimerMs(), 800, 30);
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
