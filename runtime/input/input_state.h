// The input readings both programs' input objects hand to the portable
// input commands and waits: a joystick in the 80-byte layout and a mouse
// (or touch) reading.
#pragma once

#include <cstdint>
#include <cstring>

// One joystick reading in the 80-byte layout the engine's readers share with
// the handheld. Axes run -32768 .. 32767; a point of view is hundredths of a
// degree clockwise from north, all bits set when centred; a button byte has
// bit 7 set while the button is down.
struct JoystickState {
  int32_t x, y, z;
  int32_t rx, ry, rz;
  int32_t sliders[2];
  uint32_t pov[4];
  uint8_t buttons[32];
};
static_assert(sizeof(JoystickState) == 80);

constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// The state a reader is handed: all zero with every point of view centred,
// so a field the device does not fill reads as "nothing pressed".
inline JoystickState NeutralJoystickState() {
  JoystickState s;
  std::memset(&s, 0, sizeof s);
  for (uint32_t& p : s.pov) p = kPovCentred;
  return s;
}

// One mouse reading: buttons (non-zero while down), movement since the last
// refresh, wheel direction (1, -1 or 0).
struct MouseState {
  int16_t left, right, middle;
  int16_t dx, dy, wheel;
};
static_assert(sizeof(MouseState) == 12);
