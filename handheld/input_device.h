// InputDevice: the handheld program's one input object.
//
// The console's buttons and stick are one word read from the buttons'
// device; the engine sees them as joystick 0 "GP2X", as PC keyboard scan
// codes (the keys the game asks for, mapped onto the controls) and as typed
// characters. The F200's touch screen is the mouse: raw points corrected by
// the touch calibration ("/etc/pointercal"), read at most every 32 ms and
// averaged over a few samples. The same operations as the desktop's input
// object under the same names, so the input commands and the waits run
// unchanged on it.
//
// Joystick readings use the ranges the portable commands expect of any
// joystick: axes -32767, 0 or 32767; buttons read 1 while down (a desktop
// joystick gives 0x80).
//
// Start-up constructs the object into `Input` and calls Open; every frame
// calls UpdateKeyboard; shutdown deletes it. Relies on the device layer.
#pragma once

#include <cstdint>

#include "runtime/engine_string.h"
#include "runtime/input/input_state.h"
#include "touch_calibration.h"

constexpr int kMaxJoysticks = 10;

// Scan codes the controls answer to (the game asks for PC keys).
// True when the key with that scan code (low 8 bits) is down for the word.
bool ButtonKeyDown(uint32_t word, int code);
// Decodes the word as joystick 0.
void DecodeButtons(uint32_t word, JoystickState& state);

class InputDevice {
 public:
  InputDevice() = default;
  ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  // Opens the buttons and the touch screen and loads the calibration; the
  // arguments are the desktop's and are not used.
  void Open(void* window, void* instance, int exclusive);
  // Pointer shown, both devices closed. Safe to call more than once.
  void Close();
  void BuildKeyMap(int) {}
  // Reads the button word and fills KeyState from it.
  void UpdateKeyboard();
  // Samples the touch screen (see the file comment): 1, or 0 without a
  // touch screen or when nothing could be read.
  int ReadMouse(MouseState& state);
  int AnyMouseButton();
  // Joystick 0 from the last button word; 1.
  int ReadJoystick(JoystickState& state, int index);
  void SetForceFeedback(int, int, float, float, float) {}
  int GetJoystickCount() const { return JoystickCount; }
  // "GP2X" for joystick 0, else "".
  void GetJoystickName(EngineString& out, int index) const;
  int ScanCodeToChar(int code);
  // The character of the first control down, once per press; 0 otherwise.
  int ReadTypedChar();
  int AnyKey();
  void ShowPointer(int visible) { PointerVisible = visible != 0 ? 1 : 0; }

  int32_t MouseX = 100;
  int32_t MouseY = 100;
  uint32_t ButtonWord = 0;
  bool ButtonsOpen = false;
  bool TouchOpen = false;
  uint8_t PointerVisible = 0;
  int32_t JoystickCount = 0;
  int16_t LastTouchX = 0, LastTouchY = 0, LastWheel = 0;
  // The keys the controls stand for, bit 7 set while down.
  uint8_t KeyState[256] = {};
  uint8_t MouseRefresh = 1;

 private:
  bool KeysValid = false;  // KeyState holds the keys of ButtonWord
  double NextTouchRead = 0;
  MouseState LastMouseState{};
  int LastTypedChar = 0;
};

// The one input object; null before start-up and after shutdown.
extern InputDevice* Input;
