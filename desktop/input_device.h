// InputDevice: the desktop program's one input object.
//
// Keyboard, mouse and up to 10 joysticks, read through the host input layer
// (host/sdl_input.h). Keys are PC keyboard scan codes (256 entries, bit 7 set
// while the key is down); the mouse is either held exclusively with the
// pointer hidden (relative motion) or read from the shown pointer in window
// pixels; joysticks come as the 80-byte JoystickState with force feedback
// where the device has it. Every key and mouse read pumps the host's events
// itself, so loops that wait for a key without presenting frames still end.
//
// Start-up constructs the object into `Input` and calls Open; every frame
// calls UpdateKeyboard and sets MouseRefresh (the mouse movement is taken at
// most once per frame); shutdown deletes it, which runs Close.
// Relies on the host input layer and the runtime's engine strings and error log.
#pragma once

#include <cstdint>

#include "runtime/engine_string.h"
#include "runtime/input/input_state.h"

// X11's headers name a grab constant AnyKey, which would rename the key query
// below in any file that includes them first.
#ifdef AnyKey
#undef AnyKey
#endif

namespace host {
struct Window;
struct JoystickDevice;
}  // namespace host

constexpr int kMaxJoysticks = 10;
constexpr int kJoystickNameSize = 522;

// Mouse cooperative levels: held exclusively (pointer hidden, relative
// motion) or shared (pointer shown, read in window pixels).
constexpr int32_t kMouseExclusive = 5;
constexpr int32_t kMouseShared = 6;

class InputDevice {
 public:
  InputDevice();
  ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  // Opens keyboard, mouse (held exclusively when `exclusive` is non-zero) and
  // joysticks for the window. The instance is not used on this host.
  void Open(host::Window* window, void* instance, int exclusive);
  // Gives the mouse back (pointer shown at the engine's position) and
  // releases every device. Safe to call more than once; the destructor calls it.
  void Close();

  // Scan code -> virtual-key table: identity with flag 1, else the fixed
  // layout the key-state fallback uses.
  void BuildKeyMap(int flag);
  // Pumps the host's events and copies the keyboard into KeyState.
  void UpdateKeyboard();

  // 1, or 0 when the mouse could not be read (the state is then cleared).
  int ReadMouse(MouseState& state);
  // Takes a fresh reading; 1 when left, right or middle is down.
  int AnyMouseButton();

  // Reads joystick `index` (0 .. 9) into state: 1 when read or cleared, 0 for
  // an index without a device above 1 (the state is then left as it was).
  int ReadJoystick(JoystickState& state, int index);
  // A constant force on joystick `index`: x, y in -1 .. 1 give direction and
  // strength; the previous effect of that joystick is released.
  void SetForceFeedback(int index, int iterations, float duration, float x, float y);
  int GetJoystickCount() const;
  // "instance name, product name" when 0 <= index < count, else "".
  void GetJoystickName(EngineString& out, int index) const;

  // The character a key gives (8 for backspace, 10 for enter), 0 for none.
  int ScanCodeToChar(int code);
  // The character of the first key down, once per press; 0 otherwise.
  int ReadTypedChar();
  // 1 when a key giving a character has newly gone down (shares the memory
  // of ReadTypedChar).
  int AnyKey();

  // The pointer mode: shown (mouse shared, arrow pointer; the system pointer
  // is put at the engine's position when it was hidden) or hidden (mouse held
  // exclusively, no system pointer).
  void ShowPointer(int visible);

  // Fields, in the engine's order.
  int32_t MouseX = 100;  // the engine's pointer position in window pixels
  int32_t MouseY = 100;
  bool InputReady = false;     // the host input layer started
  bool KeyboardDevice = false;
  bool MouseDevice = false;    // created only when opened exclusive
  host::JoystickDevice* Joysticks[kMaxJoysticks] = {};
  char JoystickNames[kMaxJoysticks][kJoystickNameSize] = {};
  uint8_t KeyState[256] = {};
  host::Window* Window = nullptr;
  uint8_t PointerVisible = 0;
  int32_t MouseCooperativeLevel = kMouseExclusive;
  int32_t JoystickCount = 0;
  uint8_t MouseRefresh = 1;  // set: the next ReadMouse takes new movement
  int16_t LastDx = 0, LastDy = 0, LastWheel = 0;
  uint16_t KeyMap[256] = {};

 private:
  int FirstTypedChar();
  void ReleaseDevices();
  int LastTypedChar = 0;  // shared by ReadTypedChar and AnyKey
  bool Opened = false;
};

// The one input object; null before start-up and after shutdown.
extern InputDevice* Input;
