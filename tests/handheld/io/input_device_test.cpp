// The handheld's input object on the simulated console: each control as the
// PC key the game asks for, the stick's rules, joystick 0 in the ranges the
// portable commands read, typed characters once per press, and the touch
// screen through the calibration (a damaged calibration file is ignored).
#include "input_device.h"

#include <gtest/gtest.h>

#include "device/gp2x_device.h"
#include "device/sim/gp2x_sim.h"

namespace sim = gp2x::sim;
using namespace gp2x;

namespace {

// Each test starts from a fresh simulator with no window and a virtual clock, and the touch
// calibration is reset to a default record so nothing carries over from an earlier test.
class HandheldInput : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Settings settings;
    settings.headless = true;
    // Time moves only through sim::AdvanceClock, so the 40 ms steps in the touch test land past
    // each 32 ms sample on every run.
    settings.virtualClock = true;
    ASSERT_TRUE(sim::Configure(settings));
    TouchCalibration = TouchCalibrationRecord{};
    input.Open(nullptr, nullptr, 1);
  }
  InputDevice input;
};

}  // namespace

TEST(HandheldKeys, EachControlAnswersItsKeys) {
  struct Case {
    uint32_t word;
    int codes[2];
  } cases[] = {
      {kSelect, {15, 15}},       {kButtonY, {17, 58}},     {kStart, {28, 28}},
      {kButtonX, {29, 31}},      {kButtonA, {30, 44}},     {kButtonB, {32, 45}},
      {kButtonL, {42, 42}},      {kButtonR, {54, 54}},     {kStickClick, {57, 57}},
      {kStickUp, {200, 200}},    {kVolumeUp, {201, 201}},  {kStickLeft, {203, 203}},
      {kStickRight, {205, 205}}, {kStickDown, {208, 208}}, {kVolumeDown, {209, 209}},
      {kVolumeDown | kVolumeUp, {1, 257}},
  };
  for (const Case& c : cases) {
    int down = 0;
    for (int code = 0; code < 256; ++code) {
      bool expected = code == c.codes[0] || code == (c.codes[1] & 0xFF);
      // Both volume buttons also hold each one's own key.
      if (c.word == (kVolumeDown | kVolumeUp) && (code == 201 || code == 209)) expected = true;
      EXPECT_EQ(ButtonKeyDown(c.word, code), expected) << "word " << c.word << " code " << code;
      down += ButtonKeyDown(c.word, code);
    }
    // Guards against a case whose word lights no key at all, which the per-code checks alone would
    // let pass.
    EXPECT_GT(down, 0);
  }
  // Code 1 needs both volume buttons, not either one alone.
  EXPECT_FALSE(ButtonKeyDown(kVolumeUp, 1));
  EXPECT_TRUE(ButtonKeyDown(kVolumeDown | kVolumeUp, 257));
}

// Stick directions give axis values of -1, 0 or +1 times 32767, and the diagonal bits alone set
// both axes.
TEST(HandheldKeys, StickDirectionsAndJoystickRanges) {
  struct Case {
    uint32_t word;
    int x, y;
  } cases[] = {
      {kStickUp | kStickUpRight, 0, -1}, {kStickUpRight, 1, -1},       {kStickDownLeft, -1, 1},
      {kStickLeft | kStickUpLeft, -1, 0}, {kStickRight | kStickDown, 1, 1}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts each case from neutral so no axis or button left by the previous case leaks in.
    JoystickState s = NeutralJoystickState();
    DecodeButtons(c.word, s);
    EXPECT_EQ(s.x, c.x * 32767) << c.word;
    EXPECT_EQ(s.y, c.y * 32767) << c.word;
    // The point-of-view hat stays centred for every stick direction.
    EXPECT_EQ(s.pov[0], kPovCentred);
  }
  JoystickState s = NeutralJoystickState();
  DecodeButtons(kButtonA | kStart | kButtonR | kVolumeDown, s);
  // Held buttons read 1, not the desktop's 0x80.
  EXPECT_EQ(s.buttons[0], 1);  // A
  EXPECT_EQ(s.buttons[1], 0);
  EXPECT_EQ(s.buttons[5], 1);  // START
  EXPECT_EQ(s.buttons[7], 1);  // VOL-
  EXPECT_EQ(s.buttons[10], 1);  // R
  // With this button set the rx and rz axes also read full positive.
  EXPECT_EQ(s.rx, 32767);
  EXPECT_EQ(s.rz, 32767);
}

// Held keys read 0x80 in KeyState. ReadTypedChar yields a character only on a new press: Start
// gives 10, the same held press then gives 0, and after a release a fresh press gives 10 again.
TEST_F(HandheldInput, KeysFollowTheButtonsAndCharactersComeOncePerPress) {
  sim::SetButtons(kStart);
  input.UpdateKeyboard();
  EXPECT_EQ(input.KeyState[28], 0x80);
  EXPECT_EQ(input.KeyState[57], 0);
  EXPECT_EQ(input.ReadTypedChar(), 10);
  EXPECT_EQ(input.ReadTypedChar(), 0);
  sim::SetButtons(0);
  EXPECT_EQ(input.ReadTypedChar(), 0);
  sim::SetButtons(kStart);
  EXPECT_EQ(input.ReadTypedChar(), 10);
  sim::SetButtons(kButtonB);
  EXPECT_EQ(input.ReadTypedChar(), ' ');
  sim::SetButtons(kButtonR);  // R alone types nothing
  EXPECT_EQ(input.ReadTypedChar(), 0);
  // There is exactly one joystick: index 0 is named GP2X, and any other index gives an empty name.
  EXPECT_EQ(input.GetJoystickCount(), 1);
  EngineString name;
  input.GetJoystickName(name, 0);
  EXPECT_STREQ(name.CStr(), "GP2X");
  input.GetJoystickName(name, 1);
  EXPECT_STREQ(name.CStr(), "");
}

// ReadMouse returns 1 and reports the panel only as it stood at the last 32 ms sample, within
// about a pixel.
TEST_F(HandheldInput, TouchLandsWhereItWasMadeAndIsSampledEvery32Ms) {
  ASSERT_TRUE(input.TouchOpen);
  sim::Touch(100, 50);
  sim::AdvanceClock(40);
  MouseState state{};
  ASSERT_EQ(input.ReadMouse(state), 1);
  EXPECT_EQ(state.left, 1);
  EXPECT_NEAR(input.MouseX, 100, 1);
  EXPECT_NEAR(input.MouseY, 50, 1);
  // Within 32 ms the last state stands, whatever the panel does.
  sim::Touch(200, 200);
  MouseState again{};
  input.ReadMouse(again);
  EXPECT_EQ(again.left, 1);
  EXPECT_NEAR(input.MouseX, 100, 1);
  sim::AdvanceClock(40);
  input.ReadMouse(again);
  EXPECT_NEAR(input.MouseX, 200, 1);
  EXPECT_NEAR(input.MouseY, 200, 1);
  // After a lift and one more sample period, neither the left button nor any other button reads as
  // held.
  sim::Lift();
  sim::AdvanceClock(40);
  input.ReadMouse(again);
  EXPECT_EQ(again.left, 0);
  EXPECT_EQ(input.AnyMouseButton(), 0);
}

// Only a complete, in-range calibration is accepted. Six numbers, a zero where a coefficient is
// needed, a mapping that puts points far off screen, or a value beyond 32 bits is rejected.
TEST(TouchCalibrationFile, DamagedFilesAreIgnored) {
  struct Case {
    const char* text;
    bool used;
  } cases[] = {
      {"6203 0 -1501397 0 -4200 16132680 65536\n", true},
      {"6203 0 -1501397 0 -4200 16132680", false},           // six numbers
      {"0 0 -1501397 0 -4200 16132680 65536", false},        // no scale
      {"6203 0 -1501397 0 0 16132680 65536", false},
      {"2147483647 0 2147483647 0 2147483647 2147483647 65536", false},  // far off screen
      {"6203 0 -1501397 0 -4200 99999999999 65536", false},  // not a 32-bit number
      {"abc", false},
      {"", false},
  };
  for (const Case& c : cases) {
    TouchCalibrationRecord cal;
    // The sentinel 1234 shows that a rejected text leaves the record unchanged.
    cal.c[0] = 1234;
    EXPECT_EQ(ParseTouchCalibration(c.text, cal), c.used) << c.text;
    EXPECT_EQ(cal.c[0], c.used ? 6203 : 1234) << c.text;
  }
}

TEST(TouchCalibrationFile, ExtremeValuesDoNotOverflow) {
  TouchCalibrationRecord cal;
  cal.c[0] = INT32_MAX;
  cal.c[2] = INT32_MAX;
  cal.c[4] = INT32_MIN;
  cal.c[5] = INT32_MIN;
  int32_t x, y;
  CalibrateTouch(cal, 65535, 65535, x, y);
  // INT32_MAX·65535 + INT32_MAX equals INT32_MAX·65536, which only fits in 64 bits and shifts back
  // to INT32_MAX.
  EXPECT_EQ(x, static_cast<int32_t>((static_cast<int64_t>(INT32_MAX) * 65535 + INT32_MAX) >> 16));
  EXPECT_LT(y, 0);
  TouchCalibrationRecord standard;
  CalibrateTouch(standard, 0, 0, x, y);
  EXPECT_EQ(x, -23);  // (-1501397) >> 16, rounded toward minus infinity
  // 16132680 >> 16 is 246, since 16132680 / 65536 is about 246.2.
  EXPECT_EQ(y, 246);
}
