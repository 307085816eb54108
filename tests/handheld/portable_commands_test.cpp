// The portable input and sound commands over the handheld's objects: the
// console's controls reach the key, joystick and mouse commands in the
// ranges those commands give on the desktop, and the sound commands' channel
// numbers carry the slot over the mixer's channels.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "device/gp2x_device.h"
#include "device/sim/gp2x_sim.h"
#include "input_commands.h"
#include "input_device.h"
#include "runtime/packed_media.h"
#include "sound_commands.h"
#include "sound_device.h"
#include "temp_folder.h"

namespace sim = gp2x::sim;
using namespace gp2x;

namespace {

class HandheldCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sim::Settings settings;
    settings.headless = true;
    settings.virtualClock = true;
    ASSERT_TRUE(sim::Configure(settings));
    Input = new InputDevice;
    Input->Open(nullptr, nullptr, 1);
    CreateSoundObjects();
    CreateMediaArchives();
  }
  void TearDown() override {
    ReleaseMediaArchives();
    ReleaseSoundObjects();
    delete Input;
    Input = nullptr;
  }
};

// A mono 16-bit WAV of thirty seconds of quiet noise: it still plays however
// long the test is held up between starting it and asking (the mixer plays
// in real time).
std::string Wav() {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data(22050 * 2 * 30, '\x01');
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
         u32(22050) + u32(44100) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

}  // namespace

TEST_F(HandheldCommands, ControlsReadAsKeysJoystickAndMouse) {
  sim::SetButtons(kStickUpRight | kButtonA | kButtonR);
  EXPECT_EQ(ReadKey(205), 1.0);  // cursor right
  EXPECT_EQ(ReadKey(200), 1.0);  // cursor up
  EXPECT_EQ(ReadKey(30), 1.0);   // A
  EXPECT_EQ(ReadKey(28), 0.0);
  EXPECT_EQ(ReadJoystickX(0), 1.0);
  EXPECT_EQ(ReadJoystickY(0), -1.0);
  EXPECT_EQ(ReadJoystickRX(0), 1.0);
  EXPECT_EQ(ReadJoystickButton(0, 0), 1.0);  // the console's 1, not 128
  EXPECT_EQ(ReadJoystickButton(0, 1), 0.0);
  EXPECT_EQ(ReadJoystickHatX(0), 0.0);  // no point of view on the console
  double x = 0, y = 0, b0 = 0, b1 = 0;
  ReadJoystick(x, y, b0, b1);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, -1.0);
  EXPECT_EQ(b0, 1.0);
  EXPECT_EQ(b1, 0.0);
  EXPECT_STREQ(GetJoystickName(0).CStr(), "GP2X");
  EXPECT_EQ(GetJoystickCount(), 1.0);

  sim::Touch(40, 200);
  sim::AdvanceClock(40);
  double mx = 0, my = 0, left = 0, right = 0;
  ReadMouse(mx, my, left, right);
  EXPECT_NEAR(mx, 40, 1);
  EXPECT_NEAR(my, 200, 1);
  EXPECT_EQ(left, 1.0);
  EXPECT_EQ(right, 0.0);
}

TEST_F(HandheldCommands, SoundChannelsCarryTheirSlot) {
  test_support::TempFolder<EngineString> dir;
  test_support::WriteBytes(dir / "beep.wav", Wav());
  ASSERT_EQ(LoadSoundSlot(dir / "beep.wav", 5, 1), 1.0);
  const double first = PlaySoundSlot(5, 0, 1);
  const double second = PlaySoundSlot(5, 0, 0.5);
  ASSERT_GE(first, 5 * 256.0);
  ASSERT_LT(first, 6 * 256.0);
  EXPECT_NE(first, second);
  EXPECT_EQ(IsSoundChannelPlaying(first), 1.0);
  EXPECT_EQ(IsSoundChannelPlaying(second), 1.0);
  EXPECT_EQ(PlaySoundSlot(6, 0, 1), -1.0);  // an empty slot
  StopAllSounds();
  EXPECT_EQ(IsSoundChannelPlaying(first), 0.0);
  EXPECT_EQ(IsSoundChannelPlaying(-1), 0.0);
}
