/*
 * Implements InputDevice over the host input layer. Open starts host input, picks the pointer mode
 * (held with the system pointer hidden, or an arrow pointer placed at MouseX/MouseY) and opens
 * joysticks; Close gives the mouse back, and ReleaseDevices closes devices and stops host input.
 * Key and mouse reads pump host events on each call, and ReadMouse takes new motion only while
 * MouseRefresh is set. Typed characters come from the lowest down key and are reported once per
 * change through LastTypedChar, which AnyKey shares. Before a successful Open, reads give zeros.
 */
#include "input_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sdl_input.h"
#include "runtime/error_log.h"
#include "runtime/numbers.h"

InputDevice* Input = nullptr;

namespace {

// PC scan codes of the two shift keys, checked by FirstTypedChar to uppercase letters.
constexpr int kLeftShift = 42;
constexpr int kRightShift = 54;

// Scan code -> virtual-key code of the layout that the key-state fallback
// reads (a German keyboard); 255 = no key.
struct KeyMapEntry {
  uint8_t code;
  uint8_t virtualKey;
};

// Used only by BuildKeyMap with a flag other than 1, which Open requests when host input fails to
// start; codes missing here stay 255.
constexpr KeyMapEntry kFallbackKeyMap[] = {
    {0, 13},    {1, 27},    {2, 49},    {3, 50},    {4, 51},    {5, 52},    {6, 53},
    {7, 54},    {8, 55},    {9, 56},    {10, 57},   {11, 48},   {12, 219},  {13, 221},
    {14, 8},    {15, 9},    {16, 81},   {17, 87},   {18, 69},   {19, 82},   {20, 84},
    {21, 90},   {22, 85},   {23, 73},   {24, 79},   {25, 80},   {26, 186},  {27, 187},
    {28, 13},   {29, 17},   {30, 65},   {31, 83},   {32, 68},   {33, 70},   {34, 71},
    {35, 72},   {36, 74},   {37, 75},   {38, 76},   {39, 192},  {40, 222},  {41, 220},
    {42, 16},   {43, 191},  {44, 89},   {45, 88},   {46, 67},   {47, 86},   {48, 66},
    {49, 78},   {50, 77},   {51, 188},  {52, 190},  {53, 189},  {54, 16},   {55, 106},
    {56, 18},   {57, 32},   {58, 0},    {59, 112},  {60, 113},  {61, 114},  {62, 115},
    {63, 116},  {64, 117},  {65, 118},  {66, 119},  {67, 120},  {68, 121},  {69, 144},
    {70, 145},  {71, 103},  {72, 104},  {73, 105},  {74, 109},  {75, 100},  {76, 101},
    {77, 102},  {78, 107},  {79, 97},   {80, 98},   {81, 99},   {82, 96},   {83, 110},
    {86, 226},  {87, 122},  {88, 123},  {156, 28},  {157, 17},  {181, 111}, {184, 18},
    {199, 36},  {200, 38},  {201, 33},  {203, 37},  {205, 39},  {207, 35},  {208, 40},
    {209, 34},  {210, 45},  {211, 46},  {219, 91},  {220, 92},  {221, 93},
};

// Saturates rather than wraps: 40000 gives 32767 and -40000 gives -32768, so large mouse deltas
// keep their sign.
int16_t ToInt16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

InputDevice::InputDevice() { BuildKeyMap(1); }

InputDevice::~InputDevice() { Close(); }

void InputDevice::Open(host::Window* window, void* /*instance*/, int exclusive) {
  // Reopening first releases the earlier joysticks and stops the earlier StartInput, so StartInput
  // and StopInput stay paired one to one.
  if (Opened) ReleaseDevices();
  Opened = true;
  Window = window;
  InputReady = host::StartInput();
  if (!InputReady) {
    AppendErrorLog("No DX_Input");
    // Opened stays true, so Close still runs ReleaseDevices, which skips StopInput because
    // InputReady is false.
    JoystickCount = 0;
    BuildKeyMap(0);
    return;
  }
  // The engine's pointer position starts where the system pointer already is.
  host::PointerInWindow(window, MouseX, MouseY);
  host::TakePointerMotion();  // motion from before the program had the mouse

  KeyboardDevice = true;
  BuildKeyMap(1);
  PointerVisible = 0;

  if (exclusive) {
    MouseDevice = true;
    MouseCooperativeLevel = kMouseExclusive;
    if (!host::HoldPointer(true)) AppendErrorLog("No DX_Mouse");
    host::HideSystemPointer();
  } else {
    if (MouseDevice) {
      MouseCooperativeLevel = kMouseShared;
      host::HoldPointer(false);
    }
    host::MovePointerTo(Window, MouseX, MouseY);
    host::ShowArrowPointer();
    PointerVisible = 1;
  }

  JoystickCount = host::OpenJoysticks(Joysticks, JoystickNames, kMaxJoysticks);
}

void InputDevice::Close() {
  if (!Opened) return;
  if (InputReady) {
    if (MouseDevice) {
      MouseCooperativeLevel = kMouseShared;
      host::HoldPointer(false);
    }
    // A hidden pointer reappears where the engine last placed it, not where the host left it.
    if (!PointerVisible) host::MovePointerTo(Window, MouseX, MouseY);
    host::ShowArrowPointer();
  }
  PointerVisible = 1;
  ReleaseDevices();
}

void InputDevice::ReleaseDevices() {
  // Each slot is nulled after closing, so a later Open or Close never closes the same device
  // twice.
  for (host::JoystickDevice*& device : Joysticks) {
    host::CloseJoystick(device);
    device = nullptr;
  }
  JoystickCount = 0;
  MouseDevice = false;
  KeyboardDevice = false;
  if (InputReady) host::StopInput();
  InputReady = false;
  Opened = false;
}

void InputDevice::BuildKeyMap(int flag) {
  // Flag 1 maps each scan code to itself; any other flag uses the fallback table.
  if (flag == 1) {
    for (int i = 0; i < 256; ++i) KeyMap[i] = static_cast<uint16_t>(i);
    return;
  }
  std::fill(std::begin(KeyMap), std::end(KeyMap), uint16_t{255});
  for (const KeyMapEntry& e : kFallbackKeyMap) KeyMap[e.code] = e.virtualKey;
}

void InputDevice::UpdateKeyboard() {
  // Without a keyboard, every key reads as up, so no stale press lingers.
  if (!KeyboardDevice) {
    std::fill(std::begin(KeyState), std::end(KeyState), uint8_t{0});
    return;
  }
  host::PumpInputEvents();
  host::ReadKeyboard(KeyState);
}

int InputDevice::ReadMouse(MouseState& state) {
  if (!InputReady) {
    std::memset(&state, 0, sizeof state);
    return 0;
  }
  host::PumpInputEvents();
  // Without a refresh, the last deltas are repeated, so several reads in one frame see the same
  // movement.
  if (!MouseRefresh) {
    state.dx = LastDx;
    state.dy = LastDy;
    state.wheel = LastWheel;
  }

  bool buttons[3];
  if (MouseRefresh) {
    MouseRefresh = 0;
    // Motion is taken on each refresh, even when the shown pointer is used instead, so it never
    // builds up.
    host::PointerMotion motion = host::TakePointerMotion();
    int dx, dy;
    int wheel = 0;
    // A shown pointer gives the difference of window positions, and a held mouse gives relative
    // motion added with wrap-around.
    if (PointerVisible) {
      int x, y;
      host::PointerPosition(x, y);
      dx = x - MouseX;
      dy = y - MouseY;
      MouseX = x;
      MouseY = y;
    } else if (MouseDevice) {
      dx = motion.dx;
      dy = motion.dy;
      MouseX = morvane::WrapAdd(MouseX, dx);
      MouseY = morvane::WrapAdd(MouseY, dy);
    } else {
      // No held mouse: measure the pointer against a fixed point and put it
      // back there, so it never stops at the screen's edge.
      int x, y;
      // Pointer at (215, 190): dx 15, dy -10, and the pointer goes back to (200, 200).
      host::ScreenPointer(x, y);
      host::MoveScreenPointer(200, 200);
      dx = x - 200;
      dy = y - 200;
      MouseX = morvane::WrapAdd(MouseX, dx);
      MouseY = morvane::WrapAdd(MouseY, dy);
    }
    // Only the wheel's sign is kept: three steps away read as 1. Only a held mouse reports the
    // wheel.
    if (MouseDevice) wheel = motion.wheel > 0 ? 1 : (motion.wheel < 0 ? -1 : 0);
    LastDx = state.dx = ToInt16(dx);
    LastDy = state.dy = ToInt16(dy);
    LastWheel = state.wheel = static_cast<int16_t>(wheel);
  }

  // Held or not, a click between two reads still counts.
  host::PointerButtons(buttons);
  state.left = buttons[0] ? 1 : 0;
  state.right = buttons[1] ? 1 : 0;
  state.middle = buttons[2] ? 1 : 0;
  return 1;
}

int InputDevice::AnyMouseButton() {
  // Forces fresh motion, so this call consumes the movement the frame's next read would have
  // taken.
  MouseRefresh = 1;
  MouseState state{};
  ReadMouse(state);
  return (state.left || state.right || state.middle) ? 1 : 0;
}

int InputDevice::ReadJoystick(JoystickState& state, int index) {
  if (index < 0 || index >= kMaxJoysticks) return 0;
  if (host::JoystickDevice* device = Joysticks[index]) {
    // A device that is gone reads as at rest but still answers 1.
    if (!host::ReadJoystickDevice(device, state)) state = NeutralJoystickState();
    return 1;
  }
  // Indices 2 to 9 without a device return 0 and leave the state unchanged.
  if (index > 1) return 0;
  // The first two joysticks always answer; without a device, at rest.
  state = NeutralJoystickState();
  return 1;
}

void InputDevice::SetForceFeedback(int index, int iterations, float duration, float x, float y) {
  if (index < 0 || index >= kMaxJoysticks || !Joysticks[index]) return;
  // NaN counts as 0, and values are clamped to -1 .. 1.
  auto unit = [](float v) { return std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), -1.0, 1.0); };
  double fx = unit(x), fy = unit(y);
  // Half the squared length in ten-thousandths: x = y = 1 gives 10000, so the level is 32767 with
  // direction (32767, 32767). Duration goes from seconds to milliseconds.
  double magnitude = morvane::ToInt((fx * fx + fy * fy) * 10000.0 * 0.5);  // 0 .. 10000
  int level = morvane::ToInt(magnitude * 32767.0 / 10000.0);
  host::PlayConstantForce(Joysticks[index], iterations > 0 ? static_cast<uint32_t>(iterations) : 0u,
                          morvane::ToUInt32(static_cast<double>(duration) * 1000.0),
                          morvane::ToInt(fx * 32767.0), morvane::ToInt(fy * 32767.0), level);
}

int InputDevice::GetJoystickCount() const { return JoystickCount; }

void InputDevice::GetJoystickName(EngineString& out, int index) const {
  if (index >= 0 && index < JoystickCount && index < kMaxJoysticks)
    out = JoystickNames[index];
  else
    out = "";
}

int InputDevice::ScanCodeToChar(int code) {
  // Fixed answers come before the host is asked: 8 and 10 for these codes, and 0 for the listed
  // ones whatever the layout.
  switch (code) {
    case 14: return 8;
    case 28:
    case 156: return 10;
    case 29: case 42: case 54: case 56: case 58: case 69: case 221: return 0;
    default: break;
  }
  if (!KeyboardDevice) return 0;
  int ch = host::KeyCharacter(code);
  // Control characters other than 8 and 10 become 0.
  if (ch < 32 && ch != 8 && ch != 10) ch = 0;
  return ch;
}

int InputDevice::FirstTypedChar() {
  UpdateKeyboard();
  int ch = 0;
  // Codes are scanned from the lowest, and the first key giving a character wins; code 255 is
  // never checked.
  for (int code = 0; code < 255 && ch == 0; ++code) {
    if (KeyState[code] & 0x80) ch = ScanCodeToChar(code);
  }
  // Only ASCII letters are uppercased: 'q' with either shift down gives 'Q'.
  if (ch >= 'a' && ch <= 'z' && ((KeyState[kLeftShift] | KeyState[kRightShift]) & 0x80)) ch -= 'a' - 'A';
  return ch;
}

int InputDevice::ReadTypedChar() {
  int ch = FirstTypedChar();
  // Holding A over three reads gives 'a', 0, 0. Releasing every key yields 0, which resets the
  // memory so the next press reports again.
  if (ch == LastTypedChar) return 0;
  LastTypedChar = ch;
  return ch;
}

// AnyKey consumes the press that ReadTypedChar would otherwise report.
int InputDevice::AnyKey() { return ReadTypedChar() != 0 ? 1 : 0; }

void InputDevice::ShowPointer(int visible) {
  bool show = visible != 0;
  if (InputReady) {
    if (MouseDevice) {
      // The hold changes only when an exclusive Open created the mouse.
      MouseCooperativeLevel = show ? kMouseShared : kMouseExclusive;
      host::HoldPointer(!show);
    }
    if (show) {
      if (!PointerVisible) host::MovePointerTo(Window, MouseX, MouseY);
      host::ShowArrowPointer();
    } else {
      host::HideSystemPointer();
    }
  }
  // Recorded even without host input.
  PointerVisible = show ? 1 : 0;
}
