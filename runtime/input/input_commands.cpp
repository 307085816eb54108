/*
 * Maps the engine's input commands onto the global Input object and turns its raw readings into
 * the numbers a program sees. Joystick axes are scaled to -1 .. 1, hat angles become directions,
 * and keys and mouse buttons become 1.0 or 0.0. The pointer position is kept inside the renderer's
 * screen. Each joystick command takes a fresh reading through ReadStick, and ReadKey refreshes the
 * keyboard before each test.
 */
#include "input_commands.h"

#include <algorithm>

#include "input_device.h"
#include "opengl_prismel.h"
#include "runtime/numbers.h"

using morvane::ToInt;
using morvane::Truth;

namespace {

// Joystick n as a reader sees it: at rest when there is no such joystick.
JoystickState ReadStick(double n) {
  // Without Input the neutral state is returned: axes 0, hats centred, buttons up.
  JoystickState state = NeutralJoystickState();
  if (Input) Input->ReadJoystick(state, ToInt(n));
  return state;
}

// -32768 / 32767 lies just below -1, so the clamp keeps the range symmetric; 16384 reads as about
// 0.5.
double AxisUnit(int32_t value) { return std::clamp(value / 32767.0, -1.0, 1.0); }

// Only the exact compass angles count: 4500 (a diagonal) and the centred value 0xFFFFFFFF both
// give 0.
double HatX(uint32_t pov) { return pov == 9000 ? 1.0 : (pov == 27000 ? -1.0 : 0.0); }
double HatY(uint32_t pov) { return pov == 0 ? -1.0 : (pov == 18000 ? 1.0 : 0.0); }

}  // namespace

double ReadKey(double code) {
  if (!Input) return 0.0;
  Input->UpdateKeyboard();
  // Only the low byte indexes KeyState, so code 0x11E reads key 0x1E. Bit 7 of the entry marks the
  // key as down.
  int key = ToInt(code) & 0xFF;
  return Truth(Input->KeyState[key] & 0x80);
}

EngineString ReadTypedChar() {
  char text[2] = {0, 0};
  if (Input) text[0] = static_cast<char>(Input->ReadTypedChar());
  return EngineString(text);
}

double ReadJoystickX(double n) { return AxisUnit(ReadStick(n).x); }
double ReadJoystickY(double n) { return AxisUnit(ReadStick(n).y); }
double ReadJoystickZ(double n) { return AxisUnit(ReadStick(n).z); }
double ReadJoystickRX(double n) { return AxisUnit(ReadStick(n).rx); }
double ReadJoystickRY(double n) { return AxisUnit(ReadStick(n).ry); }
double ReadJoystickRZ(double n) { return AxisUnit(ReadStick(n).rz); }

double ReadJoystickHatX(double n) { return HatX(ReadStick(n).pov[0]); }
double ReadJoystickHatY(double n) { return HatY(ReadStick(n).pov[0]); }

double ReadJoystickButton(double n, double b) {
  JoystickState state = ReadStick(n);
  int button = ToInt(b);
  // The raw byte is returned, so a pressed button reads as a value with bit 7 set (such as 128),
  // not 1.0.
  return button >= 0 && button < 32 ? state.buttons[button] : 0.0;
}

void ReadJoystick(double& x, double& y, double& button0, double& button1) {
  JoystickState state = ReadStick(0);
  // Each axis ends up as -1, 0 or 1: 32767 / 30000 = 1.09 gives 1, and 29999 gives 0.
  x = ToInt(state.x / 30000.0);
  y = ToInt(state.y / 30000.0);
  button0 = state.buttons[0];
  button1 = state.buttons[1];
}

EngineString GetJoystickName(double n) {
  EngineString name;
  if (Input)
    Input->GetJoystickName(name, ToInt(n));
  else
    name = "";
  return name;
}

double GetJoystickCount() { return Input ? Input->GetJoystickCount() : 0.0; }

void SetForceFeedback(double n, double duration, double x, double y) {
  if (Input)
    Input->SetForceFeedback(ToInt(n), 1, static_cast<float>(duration), static_cast<float>(x),
                            static_cast<float>(y));
}

void ReadMouse(double& x, double& y, double& left, double& right) {
  if (!Input) {
    x = y = left = right = 0.0;
    return;
  }
  MouseState state{};
  Input->ReadMouse(state);
  // MouseX and MouseY are clamped in place, so a position that SetMousePosition placed off-screen
  // is pulled back at this read.
  if (Renderer) {
    // The upper bound first, so a screen of no size still leaves 0.
    Input->MouseX = std::max(std::min(Input->MouseX, Renderer->ScreenWidth - 1), 0);
    Input->MouseY = std::max(std::min(Input->MouseY, Renderer->ScreenHeight - 1), 0);
  }
  x = Input->MouseX;
  y = Input->MouseY;
  left = Truth(state.left != 0);
  right = Truth(state.right != 0);
}

double ReadMouseAxis(double axis) {
  MouseState state{};
  // A failed reading answers 0 for every axis, as does an axis outside 0 .. 5.
  if (!Input || !Input->ReadMouse(state)) return 0.0;
  switch (ToInt(axis)) {
    case 0: return state.dx;
    case 1: return state.dy;
    case 2: return state.wheel;
    case 3: return Truth(state.left != 0);
    case 4: return Truth(state.right != 0);
    case 5: return Truth(state.middle != 0);
    default: return 0.0;
  }
}

void ShowPointer(double flag) {
  if (Input) Input->ShowPointer(flag != 0.0 ? 1 : 0);
}

void SetMousePosition(double x, double y) {
  if (!Input) return;
  // Not clamped here; ReadMouse clamps it against the screen later.
  Input->MouseX = ToInt(x);
  Input->MouseY = ToInt(y);
}
