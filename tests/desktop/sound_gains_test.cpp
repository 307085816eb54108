// Hundredths of a decibel as mixer gains, and the one-time conversion of a
// sound into the device's format.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/sdl_audio.h"

// The audio layer's session-bus connection keeps a block of its own until the
// process ends; the leak checker is told about
// that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

TEST(SoundGains, CentibelsBecomeAmplitudeFactors) {
  const struct {
    int centibels;
    double gain;
    int mixer;  // 0 .. 128
  } cases[] = {
      {0, 1.0, 128},       {-600, 0.5012, 64},   {-2000, 0.1, 13},
      {-4000, 0.01, 1},    {-10000, 1e-5, 0},    {-20000, 1e-5, 0},  // clamped
      {500, 1.0, 128},                                               // no boost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.centibels);
    EXPECT_NEAR(host::CentibelsToGain(c.centibels), c.gain, c.gain * 1e-3);
    EXPECT_EQ(host::MixerVolume(c.centibels), c.mixer);
  }
}

TEST(SoundGains, PanAttenuatesTheOtherSide) {
  const struct {
    int pan;
    int left, right;
  } cases[] = {
      {0, 255, 255},     {10000, 0, 255},   {-10000, 255, 0},  {2000, 26, 255},
      {-600, 255, 128},  {30000, 0, 255},   {-30000, 255, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pan);
    uint8_t left = 1, right = 1;
    host::PanGains(c.pan, left, right);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
  }
}

class DeviceFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    ASSERT_TRUE(host::OpenAudio());
    ASSERT_TRUE(host::GetAudioFormat(format));
  }
  void TearDown() override { host::CloseAudio(); }
  host::AudioFormat format;
};

TEST_F(DeviceFormat, TheAskedFormatIsOpened) {
  EXPECT_EQ(format.frequency, 22050);
  EXPECT_EQ(format.sdlFormat, AUDIO_S16SYS);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.bytesPerFrame, 4);
  // A second user shares the device; it stays open until both have closed.
  ASSERT_TRUE(host::OpenAudio());
  host::CloseAudio();
  EXPECT_TRUE(host::AudioOpen());
}

TEST_F(DeviceFormat, SoundsAreConvertedToTheDeviceFormat) {
  // 8-bit mono at 11025 Hz, value 0xC0 (a quarter of full scale above the
  // middle): twice the frames on the device, 16-bit, on both sides.
  std::vector<uint8_t> mono8(1000, 0xC0);
  std::vector<uint8_t> out;
  ASSERT_TRUE(host::ConvertToDeviceFormat({1, 11025, 8}, mono8.data(), mono8.size(), out));
  ASSERT_EQ(out.size() % 4, 0u);
  size_t frames = out.size() / 4;
  EXPECT_NEAR(static_cast<double>(frames), 2000.0, 4.0);
  std::vector<int16_t> samples(out.size() / 2);
  std::memcpy(samples.data(), out.data(), out.size());
  // The resampler's filter settles after its first few frames.
  for (size_t i = 200; i < samples.size() - 200; ++i) ASSERT_NEAR(samples[i], 0x4000, 0x4000 / 100) << i;

  // The device's own format is taken as it is.
  std::vector<uint8_t> same(400);
  for (size_t i = 0; i < same.size(); ++i) same[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(host::ConvertToDeviceFormat({2, 22050, 16}, same.data(), same.size(), out));
  EXPECT_EQ(out, same);
  // A partial frame at the end is dropped.
  ASSERT_TRUE(host::ConvertToDeviceFormat({2, 22050, 16}, same.data(), 403, out));
  EXPECT_EQ(out.size(), 400u);
}

TEST_F(DeviceFormat, UnconvertibleFormatsAndEmptySoundsMakeNoVoice) {
  std::vector<uint8_t> pcm(64, 0);
  std::vector<uint8_t> out;
  const host::PcmFormat bad[] = {{3, 22050, 16}, {0, 22050, 16}, {2, 0, 16}, {2, 22050, 24}, {2, -5, 8}};
  for (const auto& f : bad) {
    EXPECT_FALSE(host::ConvertToDeviceFormat(f, pcm.data(), pcm.size(), out));
    EXPECT_EQ(host::CreateVoice(f, pcm.data(), pcm.size()), nullptr);
  }
  EXPECT_EQ(host::CreateVoice({2, 22050, 16}, pcm.data(), 0), nullptr);
  EXPECT_EQ(host::DuplicateVoice(nullptr), nullptr);
  EXPECT_FALSE(host::PlayVoice(nullptr, 0, 0, false));
  EXPECT_FALSE(host::VoicePlaying(nullptr));
}

TEST(SoundGainsWithoutDevice, NothingConvertsOrPlays) {
  ASSERT_FALSE(host::AudioOpen());
  std::vector<uint8_t> pcm(64, 0), out;
  EXPECT_FALSE(host::ConvertToDeviceFormat({2, 22050, 16}, pcm.data(), pcm.size(), out));
  EXPECT_EQ(host::CreateVoice({2, 22050, 16}, pcm.data(), pcm.size()), nullptr);
  EXPECT_EQ(host::LoadMusic("/nonexistent.ogg"), nullptr);
  EXPECT_FALSE(host::OpenMovieSound());
}

}  // namespace
