// The handheld's sound and music over SDL_mixer 1.2, through SDL's dummy
// audio driver: one chunk per slot on the first free mixer channel, the
// volume as the mixer takes it, halting, and the looping music with its
// stored volume.
#include "sound_device.h"

#include <SDL_mixer.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "music.h"
#include "runtime/packed_media.h"
#include "temp_folder.h"

namespace {

// A mono 16-bit WAV of a tone, long enough to still play during the test
// however long the test is held up (the mixer plays in real time).
std::string ToneWav(int samples) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data;
  for (int i = 0; i < samples; ++i) data += u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.1))));
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
         u32(22050) + u32(44100) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

class HandheldSound : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test_support::WriteBytes(dir / "tone.wav", ToneWav(22050 * 30));
    CreateSoundObjects();
    ASSERT_TRUE(SoundOutput->IsOpen());
  }
  void TearDown() override {
    HaltMusic();
    ReleaseSoundObjects();
  }
  std::string Path(const char* name) { return dir / name; }
  test_support::TempFolder<> dir;
};

}  // namespace

TEST_F(HandheldSound, SlotsPlayOnFreeChannelsAtTheMixersVolume) {
  SoundSlot& slot = SoundSlots[3];
  EXPECT_EQ(slot.Load(SoundOutput, Path("missing.wav").c_str(), 4), 1);
  EXPECT_EQ(slot.Play(0, 100, 0), -1);

  ASSERT_EQ(slot.Load(SoundOutput, Path("tone.wav").c_str(), 1), 1);
  ASSERT_NE(slot.Chunk, nullptr);
  int first = slot.Play(0, 50, 0);
  EXPECT_EQ(slot.Chunk->volume, 64);
  int second = SoundSlots[3].Play(0, 0, 0);  // silent, still on a channel
  EXPECT_EQ(slot.Chunk->volume, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(slot.IsPlaying(first), 1);
  EXPECT_EQ(slot.IsPlaying(second), 1);
  EXPECT_EQ(slot.IsPlaying(-1), 0);
  EXPECT_EQ(slot.IsPlaying(100000), 0);
  EXPECT_EQ(slot.Play(0, 1, 0) >= 0, true);
  EXPECT_EQ(slot.Chunk->volume, 1);

  EXPECT_EQ(SoundSlots[9].Stop(), 1);  // any slot halts every channel
  EXPECT_EQ(slot.IsPlaying(first), 0);
  EXPECT_EQ(slot.IsPlaying(second), 0);
}

TEST_F(HandheldSound, MusicLoopsAndItsVolumeIsStoredAndClamped) {
  CreateMediaArchives();
  PLAYMUSIC(EngineString(Path("tone.wav").c_str()));
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(MusicVolume, 1.0);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);

  struct Case {
    double volume;
    int mixer;
  } cases[] = {{0.5, 64}, {0.25, 32}, {2.0, 128}, {-1.0, 0}, {NAN, 0}, {1.0, 128}};
  for (const Case& c : cases) {
    SetMusicVolume(c.volume);
    EXPECT_EQ(Mix_VolumeMusic(-1), c.mixer) << c.volume;
  }
  // The stored volume is not set again.
  Mix_VolumeMusic(7);
  SetMusicVolume(1.0);
  EXPECT_EQ(Mix_VolumeMusic(-1), 7);

  // A missing file stops what was playing.
  PLAYMUSIC(EngineString(Path("missing.ogg").c_str()));
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  HaltMusic();
  EXPECT_EQ(MusicVolume, -1.0);
  ReleaseMediaArchives();
}
