// Sound slots and the sound commands on a real mixer device: SDL's "disk"
// audio driver, whose output file is read back after the device closes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "packed_archive_writer.h"
#include "runtime/packed_media.h"
#include "sound_commands.h"
#include "sound_device.h"
#include "sound_wav_writer.h"

// The audio layer's session-bus connection keeps a block of its own until the
// process ends; the leak checker is told about
// that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// A tone that plays on through any hold-up of the test: checks that it
// still plays do not depend on how soon after its start they run.
constexpr int kLongToneMs = 30000;

class SoundSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTestFolder();
    ASSERT_FALSE(folder.empty());
    output = folder + "/mixed.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    CreateSoundObjects();
  }
  void TearDown() override {
    ReleaseSoundObjects();
    std::filesystem::remove_all(folder);
  }

  bool OpenDevice() { return SoundOutput->Open(nullptr) == 1; }

  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = folder + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
  }

  // Polls until the channel has stopped; false when it still plays after
  // half a minute (a bound that only catches a sound that never ends).
  static bool WaitUntilQuiet(double channel) {
    for (int i = 0; i < 3000; ++i) {
      if (IsSoundChannelPlaying(channel) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The device's output as stereo 16-bit frames (the device is closed first,
  // so everything it wrote is in the file).
  std::vector<int16_t> CloseAndReadOutput() {
    ReleaseSoundObjects();
    std::ifstream in(output, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
  }

  std::string folder, output;
};

TEST_F(SoundSlotTest, WithoutADeviceNothingLoadsOrPlays) {
  std::string tone = File("tone.wav", ToneWav(100));
  EXPECT_EQ(LoadSoundSlot(tone.c_str(), 0, 1), 0);
  EXPECT_EQ(PlaySoundSlot(0, 0, 1), -1);
  EXPECT_EQ(IsSoundChannelPlaying(0), 0);
  StopAllSounds();
  ReleaseSoundObjects();  // no table at all
  EXPECT_EQ(LoadSoundSlot(tone.c_str(), 0, 1), 0);
  EXPECT_EQ(PlaySoundSlot(0, 0, 1), -1);
  EXPECT_EQ(IsSoundChannelPlaying(0), 0);
  StopAllSounds();
}

TEST_F(SoundSlotTest, OneVoiceCannotPlayAgainUntilItEnds) {
  ASSERT_TRUE(OpenDevice());
  // The mixer plays in real time: a tone longer than any hold-up of the
  // test still plays when the second play comes, however late that is.
  std::string longTone = File("long.wav", ToneWav(kLongToneMs));
  ASSERT_EQ(LoadSoundSlot(longTone.c_str(), 5, 1), 1);
  ASSERT_EQ(PlaySoundSlot(5, 0, 1), 5 * 256);
  ASSERT_EQ(IsSoundChannelPlaying(5 * 256), 1);
  EXPECT_EQ(PlaySoundSlot(5, 0, 1), -1) << "the only voice is busy";

  // A short tone on the same single voice plays to its end; then the voice
  // plays again.
  std::string shortTone = File("short.wav", ToneWav(100));
  ASSERT_EQ(LoadSoundSlot(shortTone.c_str(), 5, 1), 1);
  ASSERT_EQ(PlaySoundSlot(5, 0, 1), 5 * 256);
  ASSERT_TRUE(WaitUntilQuiet(5 * 256)) << "the tone never ended";
  EXPECT_EQ(PlaySoundSlot(5, 0, 1), 5 * 256) << "the voice is free once its tone has ended";
}

TEST_F(SoundSlotTest, AFourthPlayOnThreeVoicesTakesTheFirstAgain) {
  ASSERT_TRUE(OpenDevice());
  std::string tone = File("tone.wav", ToneWav(kLongToneMs));
  ASSERT_EQ(LoadSoundSlot(tone.c_str(), 2, 3), 1);
  EXPECT_EQ(PlaySoundSlot(2, 0, 1), 512);
  EXPECT_EQ(PlaySoundSlot(2, 0, 1), 513);
  EXPECT_EQ(PlaySoundSlot(2, 0, 1), 514);
  EXPECT_EQ(PlaySoundSlot(2, 0, 1), 512);
  for (int channel : {512, 513, 514}) EXPECT_EQ(IsSoundChannelPlaying(channel), 1) << channel;
  EXPECT_EQ(IsSoundChannelPlaying(515), 0);  // no fourth voice

  StopAllSounds();
  for (int channel : {512, 513, 514}) EXPECT_EQ(IsSoundChannelPlaying(channel), 0) << channel;
  // Stopped voices are free again: the rotation goes on from the current one.
  EXPECT_EQ(PlaySoundSlot(2, 0, 1), 512);
}

TEST_F(SoundSlotTest, VoiceCountsAreClampedToOneToFour) {
  ASSERT_TRUE(OpenDevice());
  std::string tone = File("tone.wav", ToneWav(50));
  const struct {
    double asked;
    int voices;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {2.9, 2}, {4, 4}, {9, 4}, {NAN, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(LoadSoundSlot(tone.c_str(), 1, c.asked), 1) << c.asked;
    EXPECT_EQ(SoundSlots[1].VoiceCount, c.voices) << c.asked;
    for (int v = 0; v < c.voices; ++v) EXPECT_NE(SoundSlots[1].Voices[v], nullptr);
    for (int v = c.voices; v < kMaxSoundVoices; ++v) EXPECT_EQ(SoundSlots[1].Voices[v], nullptr);
  }
}

TEST_F(SoundSlotTest, SlotAndChannelNumbers) {
  ASSERT_TRUE(OpenDevice());
  std::string tone = File("tone.wav", ToneWav(kLongToneMs));
  // Slots above 127 are slot 127, in the load and in the channel number.
  ASSERT_EQ(LoadSoundSlot(tone.c_str(), 300, 1), 1);
  EXPECT_EQ(SoundSlots[127].VoiceCount, 1);
  EXPECT_EQ(PlaySoundSlot(200, 0, 1), 127 * 256);
  EXPECT_EQ(IsSoundChannelPlaying(127 * 256), 1);

  // A fractional slot is truncated before it becomes part of the channel.
  ASSERT_EQ(LoadSoundSlot(tone.c_str(), 3.7, 2), 1);
  double channel = PlaySoundSlot(3.7, 0, 1);
  EXPECT_EQ(channel, 768);
  EXPECT_EQ(IsSoundChannelPlaying(channel), 1);
  EXPECT_EQ(IsSoundChannelPlaying(768.9), 1);

  // Negative slots are refused; numbers outside the table answer 0.
  EXPECT_EQ(LoadSoundSlot(tone.c_str(), -1, 1), 0);
  EXPECT_EQ(PlaySoundSlot(-1, 0, 1), -1);
  EXPECT_EQ(PlaySoundSlot(-1e300, 0, 1), -1);
  for (double c : {-1.0, -0.5, -1e300, double(NAN), 256.0 * 200, 256.0 * 256, 1e12, 768.0 + 2, 768.0 + 255})
    EXPECT_EQ(IsSoundChannelPlaying(c), 0) << c;
  // An empty slot does not play.
  EXPECT_EQ(PlaySoundSlot(9, 0, 1), -1);
}

TEST_F(SoundSlotTest, ReloadingStopsTheOldSoundAndAFailedLoadEmptiesTheSlot) {
  ASSERT_TRUE(OpenDevice());
  std::string tone = File("tone.wav", ToneWav(kLongToneMs));
  ASSERT_EQ(LoadSoundSlot(tone.c_str(), 1, 1), 1);
  ASSERT_EQ(PlaySoundSlot(1, 0, 1), 256);
  ASSERT_EQ(LoadSoundSlot(tone.c_str(), 1, 1), 1);
  EXPECT_EQ(IsSoundChannelPlaying(256), 0);
  EXPECT_EQ(PlaySoundSlot(1, 0, 1), 256);

  WavSpec broken;
  broken.data = ConstantPcm16(2, 22050, 100, 1000);
  broken.dataSizeLies = true;
  std::string bad = File("bad.wav", MakeWav(broken));
  EXPECT_EQ(LoadSoundSlot(bad.c_str(), 1, 1), 0);
  EXPECT_EQ(SoundSlots[1].VoiceCount, 0);
  EXPECT_EQ(PlaySoundSlot(1, 0, 1), -1);
  EXPECT_EQ(LoadSoundSlot((folder + "/missing.wav").c_str(), 1, 1), 0);
  EXPECT_EQ(SoundSlots[1].VoiceCount, 0);
}

TEST_F(SoundSlotTest, NamesResolveThroughTheMediaArchive) {
  ASSERT_TRUE(OpenDevice());
  PackedArchiveWriter pack;
  pack.AddMember("boom.wav", ToneWav(100));
  std::string archive = File("media.pak", pack.Build());
  CreateMediaArchives();
  SetArchiveNames(archive.c_str(), "");
  EngineString name("boom.wav");
  EXPECT_EQ(LoadSoundSlot(name, 4, 1), 1);
  EXPECT_STREQ(name.CStr(), "boom.wav");  // the caller's text is not touched
  EXPECT_EQ(PlaySoundSlot(4, 0, 1), 1024);
  EXPECT_EQ(LoadSoundSlot("nowhere.wav", 4, 1), 0);
  ReleaseMediaArchives();
}

// The mixed output: peak absolute sample of each side while the tone played.
void Peaks(const std::vector<int16_t>& frames, int& left, int& right) {
  left = right = 0;
  for (size_t i = 0; i + 1 < frames.size(); i += 2) {
    left = std::max(left, std::abs(int{frames[i]}));
    right = std::max(right, std::abs(int{frames[i + 1]}));
  }
}

TEST_F(SoundSlotTest, PanAndVolumeReachTheMixedOutput) {
  const struct {
    double pan, volume;
    int leftMin, leftMax, rightMin, rightMax;
  } cases[] = {
      {0, 1, 11800, 12000, 11800, 12000},
      {5, 2, 0, 0, 11800, 12000},      // pan 10000, full volume
      {-1, 1, 11800, 12000, 0, 0},
      {-0.1, 1, 11800, 12000, 3700, 3860},  // the right side 10 dB down
      {0, 0.9, 3700, 3860, 3700, 3860},     // 10 dB down on both sides
      {0, 0, 0, 0, 0, 0},
      {0, -4, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " volume " << c.volume);
    CreateSoundObjects();
    ASSERT_TRUE(OpenDevice());
    std::string tone = File("tone.wav", ToneWav(150, 12000));
    ASSERT_EQ(LoadSoundSlot(tone.c_str(), 0, 1), 1);
    ASSERT_EQ(PlaySoundSlot(0, c.pan, c.volume), 0);
    ASSERT_TRUE(WaitUntilQuiet(0));
    int left, right;
    Peaks(CloseAndReadOutput(), left, right);
    EXPECT_GE(left, c.leftMin);
    EXPECT_LE(left, c.leftMax);
    EXPECT_GE(right, c.rightMin);
    EXPECT_LE(right, c.rightMax);
  }
}

}  // namespace
