/*
 * Turns the console's button word and touch screen into the keyboard, joystick and mouse states
 * the programs read. UpdateKeyboard reads the button word into ButtonWord and rebuilds the
 * 256-entry key table from it through ButtonKeyDown. ReadJoystick decodes that stored word, so it
 * sees new presses only after UpdateKeyboard has run; ReadTypedChar calls UpdateKeyboard itself.
 * ReadMouse reads the touch screen at most once per 32 ms and averages up to six calibrated
 * pressed samples. Open sets up both devices and the touch calibration, and Close releases them.
 */
#include "input_device.h"

#include <cstdio>
#include <cstdlib>

#include "device/gp2x_device.h"

InputDevice* Input = nullptr;

namespace {

using namespace gp2x;

constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 240;
constexpr double kTouchReadPeriodMs = 32;
constexpr int kTouchSamples = 6;
constexpr int kTouchExtraReads = 8;
constexpr int32_t kAxisFull = 32767;
// The console reports a held button as 1, where a desktop joystick gives 0x80.
constexpr uint8_t kButtonDown = 1;

bool Held(uint32_t word, uint32_t bits) { return (word & bits) != 0; }

// The stick as -1/0/1 in each direction, a held straight direction winning
// over a diagonal a neighbouring contact also reports.
void StickDirection(uint32_t word, int& x, int& y) {
  // x is right minus left and y is down minus up. For example, up and up-right held together give
  // x = 1, y = -1; only a vertical straight contact is held, so x drops to 0 and the result is
  // plain up.
  x = (Held(word, kStickUpRight | kStickRight | kStickDownRight) ? 1 : 0) -
      (Held(word, kStickUpLeft | kStickLeft | kStickDownLeft) ? 1 : 0);
  y = (Held(word, kStickDownLeft | kStickDown | kStickDownRight) ? 1 : 0) -
      (Held(word, kStickUp | kStickUpRight | kStickUpLeft) ? 1 : 0);
  if (x != 0 && y != 0) {
    bool vertical = Held(word, kStickUp | kStickDown), horizontal = Held(word, kStickLeft | kStickRight);
    if (vertical && !horizontal) x = 0;
    if (horizontal && !vertical) y = 0;
  }
}

// The character a key gives: 8 backspace, 10 enter, 0 none.
int CharOfKey(int code) {
  int c;
  switch (code) {
    case 14: c = 8; break;
    case 28: case 156: c = 10; break;
    case 29: case 42: case 54: case 56: case 58: case 69: case 221: c = 0; break;
    default: c = code;
  }
  // Codes below 32 other than backspace and enter give no character, and the codes listed above
  // give none even when they are 32 or more.
  return (c < 32 && c != 8 && c != 10) ? 0 : c;
}

}  // namespace

void DecodeButtons(uint32_t word, JoystickState& state) {
  int x, y;
  StickDirection(word, x, y);
  state.x = x * kAxisFull;
  state.y = y * kAxisFull;
  // Each axis is full scale, ±32767, or 0. Holding both buttons of a pair cancels to 0.
  state.rx = ((Held(word, kButtonR) ? 1 : 0) - (Held(word, kButtonL) ? 1 : 0)) * kAxisFull;
  state.rz = ((Held(word, kVolumeDown) ? 1 : 0) - (Held(word, kVolumeUp) ? 1 : 0)) * kAxisFull;
  // This order fixes each button's index in state.buttons.
  const uint32_t order[11] = {kButtonA, kButtonB, kButtonX, kButtonY, kStickClick, kStart,
                              kSelect,  kVolumeDown, kVolumeUp, kButtonL, kButtonR};
  for (int i = 0; i < 11; ++i) state.buttons[i] = Held(word, order[i]) ? kButtonDown : 0;
}

bool ButtonKeyDown(uint32_t word, int code) {
  int x, y;
  StickDirection(word, x, y);
  // Only the low byte is matched, so 0x1C and 0x11C both ask for Start. The stick cases follow
  // StickDirection, so a diagonal counts for both of its directions unless a straight contact
  // removed one. Code 1 needs both volume buttons held.
  switch (code & 0xFF) {
    case 1: return Held(word, kVolumeDown) && Held(word, kVolumeUp);
    case 15: return Held(word, kSelect);
    case 17: case 58: return Held(word, kButtonY);
    case 28: return Held(word, kStart);
    case 29: case 31: return Held(word, kButtonX);
    case 30: case 44: return Held(word, kButtonA);
    case 32: case 45: return Held(word, kButtonB);
    case 42: return Held(word, kButtonL);
    case 54: return Held(word, kButtonR);
    case 57: return Held(word, kStickClick);
    case 200: return y < 0;
    case 201: return Held(word, kVolumeUp);
    case 203: return x < 0;
    case 205: return x > 0;
    case 208: return y > 0;
    case 209: return Held(word, kVolumeDown);
    default: return false;
  }
}

InputDevice::~InputDevice() { Close(); }

void InputDevice::Open(void*, void*, int) {
  JoystickCount = 1;
  ButtonsOpen = OpenButtons();
  if (!ButtonsOpen) std::puts("GPIO device not present");
  TouchOpen = OpenTouch();
  if (!TouchOpen) {
    std::puts("wm97xx device not present\n");
  } else {
    char text[201] = {};
    int n = ReadDeviceFile("/etc/pointercal", text, 200);
    if (n > 0) {
      text[n] = 0;
      // A damaged file leaves the calibration as it was.
      ParseTouchCalibration(text, TouchCalibration);
    }
    // The calibration is applied even when the file could not be read, so the existing values stay
    // in force.
    SetTouchCalibration(TouchCalibration.c);
  }
  ButtonWord = 0;
}

void InputDevice::Close() {
  PointerVisible = 1;
  if (ButtonsOpen) CloseButtons();
  if (TouchOpen) CloseTouch();
  ButtonsOpen = TouchOpen = false;
}

void InputDevice::UpdateKeyboard() {
  uint32_t word = 0;
  // A failed read counts as no buttons held, so every key reads as released.
  if (!ButtonsOpen || !ReadButtons(&word)) {
    word = 0;
    std::puts("GPIO READ ERROR");
  }
  // Programs poll keys in tight loops: the table is made again only when
  // the word changed.
  if (word == ButtonWord && KeysValid) return;
  ButtonWord = word;
  KeysValid = true;
  // 0x80 marks a held key, and ReadTypedChar tests that bit.
  for (int code = 0; code < 256; ++code) KeyState[code] = ButtonKeyDown(word, code) ? 0x80 : 0;
}

int InputDevice::ReadJoystick(JoystickState& state, int) {
  DecodeButtons(ButtonWord, state);
  return 1;
}

void InputDevice::GetJoystickName(EngineString& out, int index) const {
  out = (index >= 0 && index < JoystickCount) ? "GP2X" : "";
}

int InputDevice::ReadMouse(MouseState& state) {
  state = LastMouseState;
  double now = NowMs();
  // Between reads the previous state comes back unchanged, its deltas included.
  if (now < NextTouchRead) return 1;
  NextTouchRead = now + kTouchReadPeriodMs;
  state.left = state.right = state.middle = state.wheel = 0;
  if (!TouchOpen) {
    state = MouseState{};
    return 0;
  }
  TouchEvent event{};
  if (!ReadTouch(&event)) return 0;
  // A release keeps the last position and clears the buttons.
  if (event.pressure == 0) {
    LastMouseState = state;
    return 1;
  }
  int64_t sumX = 0, sumY = 0;
  int count = 0;
  auto add = [&](const TouchEvent& e) {
    int32_t x, y;
    CalibrateTouch(TouchCalibration, e.x, e.y, x, y);
    sumX += x;
    sumY += y;
    ++count;
  };
  add(event);
  // Up to eight more reads, keeping only pressed samples, until six are summed. Reads that show no
  // pressure leave fewer samples in the mean.
  for (int attempts = 0; count < kTouchSamples && attempts < kTouchExtraReads; ++attempts)
    if (ReadTouch(&event) && event.pressure != 0) add(event);
  // The mean, rounded toward minus infinity as the fixed-point divide does.
  auto mean = [count](int64_t sum) {
    int64_t q = sum / count;
    // For example, a sum of -7 over 2 samples truncates to -3 and is lowered to -4.
    if ((sum % count) != 0 && sum < 0) --q;
    return static_cast<int32_t>(q);  // a mean of 32-bit values fits 32 bits
  };
  int32_t x = mean(sumX), y = mean(sumY);
  // A mean outside 320 x 240 leaves the button up and the position unchanged, and the state is
  // still stored.
  if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
    state.left = 1;
    state.dx = static_cast<int16_t>(x - LastTouchX);
    state.dy = static_cast<int16_t>(y - LastTouchY);
    MouseX = x;
    MouseY = y;
    LastTouchX = static_cast<int16_t>(x);
    LastTouchY = static_cast<int16_t>(y);
    LastWheel = 0;
  }
  LastMouseState = state;
  return 1;
}

int InputDevice::AnyMouseButton() {
  MouseState state{};
  ReadMouse(state);
  return (state.left || state.right || state.middle) ? 1 : 0;
}

int InputDevice::ScanCodeToChar(int code) { return CharOfKey(code); }

int InputDevice::ReadTypedChar() {
  UpdateKeyboard();
  int c = 0;
  // The lowest held code wins. Code 54, the right shoulder, gives no character, so it can only
  // raise the case.
  for (int k = 0; k <= 254 && c == 0; ++k) {
    if (!(KeyState[k] & 0x80)) continue;
    c = k == 54 ? 0 : CharOfKey(k);
  }
  if (c >= 'a' && c <= 'z' && Held(ButtonWord, kButtonL | kButtonR)) c -= 32;
  // A held key is reported once. A release stores 0, so the next press of the same key counts
  // again.
  if (c == LastTypedChar) return 0;
  LastTypedChar = c;
  return c;
}

int InputDevice::AnyKey() { return ReadTypedChar() != 0 ? 1 : 0; }
