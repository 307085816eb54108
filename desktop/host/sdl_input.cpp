#include "sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "host_script.h"
#include "host_window.h"
#include "input_device.h"

namespace host {
namespace {

// ---- The scan-code table ------------------------------------------------------------

struct KeyPair {
  uint8_t code;         // PC keyboard scan code (extended keys have bit 7 set)
  SDL_Scancode sdl;
};

// The first pair for a scan code is the one it maps to; later pairs only add
// SDL scancodes that report the same key.
constexpr KeyPair kKeyPairs[] = {
    {0x01, SDL_SCANCODE_ESCAPE},
    {0x02, SDL_SCANCODE_1}, {0x03, SDL_SCANCODE_2}, {0x04, SDL_SCANCODE_3},
    {0x05, SDL_SCANCODE_4}, {0x06, SDL_SCANCODE_5}, {0x07, SDL_SCANCODE_6},
    {0x08, SDL_SCANCODE_7}, {0x09, SDL_SCANCODE_8}, {0x0A, SDL_SCANCODE_9},
    {0x0B, SDL_SCANCODE_0}, {0x0C, SDL_SCANCODE_MINUS}, {0x0D, SDL_SCANCODE_EQUALS},
    {0x0E, SDL_SCANCODE_BACKSPACE}, {0x0F, SDL_SCANCODE_TAB},
    {0x10, SDL_SCANCODE_Q}, {0x11, SDL_SCANCODE_W}, {0x12, SDL_SCANCODE_E},
    {0x13, SDL_SCANCODE_R}, {0x14, SDL_SCANCODE_T}, {0x15, SDL_SCANCODE_Y},
    {0x16, SDL_SCANCODE_U}, {0x17, SDL_SCANCODE_I}, {0x18, SDL_SCANCODE_O},
    {0x19, SDL_SCANCODE_P}, {0x1A, SDL_SCANCODE_LEFTBRACKET}, {0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {0x1C, SDL_SCANCODE_RETURN}, {0x1D, SDL_SCANCODE_LCTRL},
    {0x1E, SDL_SCANCODE_A}, {0x1F, SDL_SCANCODE_S}, {0x20, SDL_SCANCODE_D},
    {0x21, SDL_SCANCODE_F}, {0x22, SDL_SCANCODE_G}, {0x23, SDL_SCANCODE_H},
    {0x24, SDL_SCANCODE_J}, {0x25, SDL_SCANCODE_K}, {0x26, SDL_SCANCODE_L},
    {0x27, SDL_SCANCODE_SEMICOLON}, {0x28, SDL_SCANCODE_APOSTROPHE}, {0x29, SDL_SCANCODE_GRAVE},
    {0x2A, SDL_SCANCODE_LSHIFT}, {0x2B, SDL_SCANCODE_BACKSLASH},
    {0x2C, SDL_SCANCODE_Z}, {0x2D, SDL_SCANCODE_X}, {0x2E, SDL_SCANCODE_C},
    {0x2F, SDL_SCANCODE_V}, {0x30, SDL_SCANCODE_B}, {0x31, SDL_SCANCODE_N},
    {0x32, SDL_SCANCODE_M}, {0x33, SDL_SCANCODE_COMMA}, {0x34, SDL_SCANCODE_PERIOD},
    {0x35, SDL_SCANCODE_SLASH}, {0x36, SDL_SCANCODE_RSHIFT}, {0x37, SDL_SCANCODE_KP_MULTIPLY},
    {0x38, SDL_SCANCODE_LALT}, {0x39, SDL_SCANCODE_SPACE}, {0x3A, SDL_SCANCODE_CAPSLOCK},
    {0x3B, SDL_SCANCODE_F1}, {0x3C, SDL_SCANCODE_F2}, {0x3D, SDL_SCANCODE_F3},
    {0x3E, SDL_SCANCODE_F4}, {0x3F, SDL_SCANCODE_F5}, {0x40, SDL_SCANCODE_F6},
    {0x41, SDL_SCANCODE_F7}, {0x42, SDL_SCANCODE_F8}, {0x43, SDL_SCANCODE_F9},
    {0x44, SDL_SCANCODE_F10}, {0x45, SDL_SCANCODE_NUMLOCKCLEAR}, {0x46, SDL_SCANCODE_SCROLLLOCK},
    {0x47, SDL_SCANCODE_KP_7}, {0x48, SDL_SCANCODE_KP_8}, {0x49, SDL_SCANCODE_KP_9},
    {0x4A, SDL_SCANCODE_KP_MINUS}, {0x4B, SDL_SCANCODE_KP_4}, {0x4C, SDL_SCANCODE_KP_5},
    {0x4D, SDL_SCANCODE_KP_6}, {0x4E, SDL_SCANCODE_KP_PLUS}, {0x4F, SDL_SCANCODE_KP_1},
    {0x50, SDL_SCANCODE_KP_2}, {0x51, SDL_SCANCODE_KP_3}, {0x52, SDL_SCANCODE_KP_0},
    {0x53, SDL_SCANCODE_KP_PERIOD}, {0x56, SDL_SCANCODE_NONUSBACKSLASH},
    {0x57, SDL_SCANCODE_F11}, {0x58, SDL_SCANCODE_F12},
    {0x64, SDL_SCANCODE_F13}, {0x65, SDL_SCANCODE_F14}, {0x66, SDL_SCANCODE_F15},
    {0x70, SDL_SCANCODE_INTERNATIONAL2}, {0x73, SDL_SCANCODE_INTERNATIONAL1},
    {0x79, SDL_SCANCODE_INTERNATIONAL4}, {0x7B, SDL_SCANCODE_INTERNATIONAL5},
    {0x7D, SDL_SCANCODE_INTERNATIONAL3}, {0x7E, SDL_SCANCODE_KP_COMMA},
    {0x8D, SDL_SCANCODE_KP_EQUALS}, {0x90, SDL_SCANCODE_AUDIOPREV},
    {0x99, SDL_SCANCODE_AUDIONEXT}, {0x9C, SDL_SCANCODE_KP_ENTER}, {0x9D, SDL_SCANCODE_RCTRL},
    {0xA0, SDL_SCANCODE_AUDIOMUTE}, {0xA1, SDL_SCANCODE_CALCULATOR},
    {0xA2, SDL_SCANCODE_AUDIOPLAY}, {0xA4, SDL_SCANCODE_AUDIOSTOP},
    {0xAE, SDL_SCANCODE_VOLUMEDOWN}, {0xB0, SDL_SCANCODE_VOLUMEUP}, {0xB2, SDL_SCANCODE_AC_HOME},
    {0xB5, SDL_SCANCODE_KP_DIVIDE}, {0xB7, SDL_SCANCODE_PRINTSCREEN}, {0xB8, SDL_SCANCODE_RALT},
    {0xC5, SDL_SCANCODE_PAUSE}, {0xC7, SDL_SCANCODE_HOME}, {0xC8, SDL_SCANCODE_UP},
    {0xC9, SDL_SCANCODE_PAGEUP}, {0xCB, SDL_SCANCODE_LEFT}, {0xCD, SDL_SCANCODE_RIGHT},
    {0xCF, SDL_SCANCODE_END}, {0xD0, SDL_SCANCODE_DOWN}, {0xD1, SDL_SCANCODE_PAGEDOWN},
    {0xD2, SDL_SCANCODE_INSERT}, {0xD3, SDL_SCANCODE_DELETE}, {0xDB, SDL_SCANCODE_LGUI},
    {0xDC, SDL_SCANCODE_RGUI}, {0xDD, SDL_SCANCODE_APPLICATION}, {0xDE, SDL_SCANCODE_POWER},
    {0xDF, SDL_SCANCODE_SLEEP}, {0xE5, SDL_SCANCODE_AC_SEARCH},
    {0xE6, SDL_SCANCODE_AC_BOOKMARKS}, {0xE7, SDL_SCANCODE_AC_REFRESH},
    {0xE8, SDL_SCANCODE_AC_STOP}, {0xE9, SDL_SCANCODE_AC_FORWARD}, {0xEA, SDL_SCANCODE_AC_BACK},
    {0xEB, SDL_SCANCODE_COMPUTER}, {0xEC, SDL_SCANCODE_MAIL}, {0xED, SDL_SCANCODE_MEDIASELECT},
    // The key beside Enter on ISO keyboards reports either code.
    {0x2B, SDL_SCANCODE_NONUSHASH},
};

struct KeyTables {
  std::array<uint16_t, 256> toSdl{};
  std::array<uint8_t, SDL_NUM_SCANCODES> fromSdl{};
};

constexpr KeyTables BuildKeyTables() {
  KeyTables t{};
  for (const KeyPair& p : kKeyPairs) {
    if (t.toSdl[p.code] == 0) t.toSdl[p.code] = static_cast<uint16_t>(p.sdl);
    if (t.fromSdl[p.sdl] == 0) t.fromSdl[p.sdl] = p.code;
  }
  return t;
}

constexpr KeyTables kKeyTables = BuildKeyTables();

// ---- State recorded by the event watch --------------------------------------------

using Clock = std::chrono::steady_clock;

// A key or button pressed and released before any read saw it down (a tap,
// as touchpads and some keyboards make) still reads as down: from the first
// read after it until kTapShownMs later, so every read of that frame sees it.
struct TapRecord {
  bool pressUnseen = false;  // down since a press that no read has shown yet
  bool tapped = false;       // released while its press was unseen
  bool shown = false;        // a read has shown the tap, at shownAt
  Clock::time_point shownAt;

  void Press() { pressUnseen = true; }
  void Release() {
    if (pressUnseen) {
      tapped = true;
      shown = false;
    }
    pressUnseen = false;
  }
  // A read of the control: true when it is to read as down although it is up.
  bool Read(bool down, Clock::time_point now) {
    if (down) pressUnseen = false;
    if (!tapped) return false;
    if (!shown) {
      shown = true;
      shownAt = now;
    } else if (now - shownAt >= std::chrono::milliseconds(kTapShownMs)) {
      tapped = shown = false;
    }
    return tapped;
  }
};

struct RecordedInput {
  uint8_t keys[256] = {};
  TapRecord keyTaps[256];
  // What each key typed at its current press: 0 nothing yet, -1 a character
  // that does not fit in one byte.
  int16_t typed[256] = {};
  int lastKeyDown = -1;
  int pointerX = 0, pointerY = 0;
  int motionX = 0, motionY = 0;
  int wheel = 0;
  bool buttons[3] = {};
  TapRecord buttonTaps[3];
};

std::mutex recordLock;
RecordedInput recorded;
int startCount = 0;
Uint32 startedSystems = 0;
// While a pointer script runs, only the pointer events it makes count.
bool scriptedPointer = false;
bool pushingScripted = false;
WindowEventHook windowHook = nullptr;

// The first character of UTF-8 text as one byte (Latin-1), -1 when it does
// not fit in one.
int FirstTextByte(const char* text) {
  auto* s = reinterpret_cast<const unsigned char*>(text);
  if (s[0] < 0x80) return s[0];
  if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
    int cp = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    if (cp <= 0xFF) return cp;
  }
  return -1;
}

int ButtonSlot(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

int SDLCALL RecordInput(void*, SDL_Event* event) {
  std::lock_guard<std::mutex> guard(recordLock);
  RecordedInput& r = recorded;
  const bool pointerEvent = event->type == SDL_MOUSEMOTION || event->type == SDL_MOUSEBUTTONDOWN ||
                            event->type == SDL_MOUSEBUTTONUP || event->type == SDL_MOUSEWHEEL;
  if (pointerEvent && scriptedPointer && !pushingScripted) return 1;
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int sc = event->key.keysym.scancode;
      if (sc <= 0 || sc >= SDL_NUM_SCANCODES) break;
      int code = kKeyTables.fromSdl[sc];
      if (code == 0) break;
      if (event->type == SDL_KEYDOWN) {
        if (!r.keys[code]) {
          r.typed[code] = 0;
          r.keyTaps[code].Press();
        }
        r.keys[code] = 0x80;
        r.lastKeyDown = code;
      } else {
        r.keys[code] = 0;
        r.keyTaps[code].Release();
        // A tap keeps what it typed until it has been read.
        if (!r.keyTaps[code].tapped) r.typed[code] = 0;
        if (r.lastKeyDown == code) r.lastKeyDown = -1;
      }
      break;
    }
    case SDL_TEXTINPUT:
      // SDL reports the text right after the key press that typed it.
      if (r.lastKeyDown >= 0) r.typed[r.lastKeyDown] = static_cast<int16_t>(FirstTextByte(event->text.text));
      break;
    case SDL_MOUSEMOTION:
      r.pointerX = event->motion.x;
      r.pointerY = event->motion.y;
      r.motionX += event->motion.xrel;
      r.motionY += event->motion.yrel;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int slot = ButtonSlot(event->button.button);
      if (slot < 0) break;
      bool down = event->type == SDL_MOUSEBUTTONDOWN;
      if (down && !r.buttons[slot]) r.buttonTaps[slot].Press();
      if (!down) r.buttonTaps[slot].Release();
      r.buttons[slot] = down;
      break;
    }
    case SDL_WINDOWEVENT:
      // Presses made while another window had the keyboard (the program
      // pauses then) are not the program's to see once it is back. A
      // script's clicks are the program's whatever the focus does: the
      // replay depends on the script alone.
      if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        for (TapRecord& t : r.keyTaps) t = TapRecord{};
        if (!scriptedPointer)
          for (TapRecord& t : r.buttonTaps) t = TapRecord{};
      }
      break;
    case SDL_MOUSEWHEEL: {
      int steps = event->wheel.y;
      if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      r.wheel += steps;
      break;
    }
    default:
      break;
  }
  return 1;
}

// Hands the script's steps that are due to SDL as pointer events, which the
// watch records like the window system's own.
void PushDuePointerSteps() {
  for (const PointerStep& step : TakeDuePointerSteps()) {
    int x = 0, y = 0;
    bool down = false;
    {
      std::lock_guard<std::mutex> guard(recordLock);
      x = recorded.pointerX;
      y = recorded.pointerY;
      down = recorded.buttons[0];
    }
    pushingScripted = true;
    if (step.x != x || step.y != y) {
      SDL_Event motion{};
      motion.type = SDL_MOUSEMOTION;
      motion.motion.x = step.x;
      motion.motion.y = step.y;
      motion.motion.xrel = step.x - x;
      motion.motion.yrel = step.y - y;
      motion.motion.state = down ? SDL_BUTTON_LMASK : 0;
      SDL_PushEvent(&motion);
    }
    if (step.down != down) {
      SDL_Event button{};
      button.type = step.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      button.button.button = SDL_BUTTON_LEFT;
      button.button.state = step.down ? SDL_PRESSED : SDL_RELEASED;
      button.button.clicks = 1;
      button.button.x = step.x;
      button.button.y = step.y;
      SDL_PushEvent(&button);
    }
    pushingScripted = false;
  }
}

}  // namespace

// ---- Event pumping ------------------------------------------------------------

void SetWindowEventHook(WindowEventHook hook) { windowHook = hook; }

bool StartInput() {
  if (startCount > 0) {
    ++startCount;
    return true;
  }
  // The click that brings the window to the front counts as a click in the
  // program as well.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  startedSystems = SDL_INIT_EVENTS;
  // Joysticks and force feedback are optional: without them there are simply
  // no joysticks.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) startedSystems |= SDL_INIT_JOYSTICK;
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) startedSystems |= SDL_INIT_HAPTIC;
  {
    std::lock_guard<std::mutex> guard(recordLock);
    recorded = RecordedInput{};
  }
  scriptedPointer = PointerScriptActive();
  SDL_AddEventWatch(RecordInput, nullptr);
  startCount = 1;
  return true;
}

void StopInput() {
  if (startCount == 0) return;
  if (--startCount > 0) return;
  SDL_DelEventWatch(RecordInput, nullptr);
  SDL_QuitSubSystem(startedSystems);
  startedSystems = 0;
}

bool InputStarted() { return startCount > 0; }

void PumpInputEvents() {
  if (startCount == 0) return;
  if (scriptedPointer) PushDuePointerSteps();
  SDL_PumpEvents();
  // The watch has recorded these as they arrived.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MULTIGESTURE);
  if (windowHook) {
    SDL_Event batch[16];
    int n;
    while ((n = SDL_PeepEvents(batch, 16, SDL_GETEVENT, SDL_QUIT, SDL_SYSWMEVENT)) > 0) {
      for (int i = 0; i < n; ++i) windowHook(batch[i]);
    }
  }
}

// ---- Keyboard ---------------------------------------------------------------------

int SdlScancodeForKey(int code) {
  if (code < 0 || code > 255) return 0;
  return kKeyTables.toSdl[code];
}

int KeyForSdlScancode(int scancode) {
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return kKeyTables.fromSdl[scancode];
}

void ReadKeyboard(uint8_t state[256]) {
  std::lock_guard<std::mutex> guard(recordLock);
  const Clock::time_point now = Clock::now();
  for (int code = 0; code < 256; ++code) {
    bool tap = recorded.keyTaps[code].Read(recorded.keys[code] != 0, now);
    if (!tap && !recorded.keys[code]) recorded.typed[code] = 0;
    state[code] = tap ? uint8_t{0x80} : recorded.keys[code];
  }
}

int KeyCharacter(int code) {
  if (code < 0 || code > 255) return 0;
  {
    std::lock_guard<std::mutex> guard(recordLock);
    if ((recorded.keys[code] || recorded.keyTaps[code].tapped) && recorded.typed[code] != 0)
      return std::max(0, int{recorded.typed[code]});
  }
  int sc = kKeyTables.toSdl[code];
  if (sc == 0) return 0;
  SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
  // Printable keys are named by their unshifted character.
  if (key >= 32 && key < 127) return static_cast<int>(key);
  return 0;
}

// ---- Pointer -------------------------------------------------------------------------

PointerMotion TakePointerMotion() {
  std::lock_guard<std::mutex> guard(recordLock);
  PointerMotion m;
  m.dx = recorded.motionX;
  m.dy = recorded.motionY;
  m.wheel = recorded.wheel;
  recorded.motionX = recorded.motionY = recorded.wheel = 0;
  return m;
}

void PointerPosition(int& x, int& y) {
  std::lock_guard<std::mutex> guard(recordLock);
  x = recorded.pointerX;
  y = recorded.pointerY;
}

void PointerButtons(bool down[3]) {
  std::lock_guard<std::mutex> guard(recordLock);
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < 3; ++i) {
    down[i] = recorded.buttonTaps[i].Read(recorded.buttons[i], now) || recorded.buttons[i];
  }
}

bool HoldPointer(bool held) { return SDL_SetRelativeMouseMode(held ? SDL_TRUE : SDL_FALSE) == 0; }

void ShowArrowPointer() {
  if (SDL_Cursor* arrow = SDL_GetDefaultCursor()) SDL_SetCursor(arrow);
  SDL_ShowCursor(SDL_ENABLE);
}

void HideSystemPointer() { SDL_ShowCursor(SDL_DISABLE); }

void MovePointerTo(Window* window, int x, int y) {
  int wx = 0, wy = 0;
  // Without a window there is no place to put the pointer relative to.
  if (!window || !GetWindowPosition(window, wx, wy)) return;
  SDL_WarpMouseGlobal(wx + x, wy + y);
  // The host reports the move as motion later, if at all; the position is
  // known now.
  std::lock_guard<std::mutex> guard(recordLock);
  recorded.pointerX = x;
  recorded.pointerY = y;
}

void PointerInWindow(Window* window, int& x, int& y) {
  ScreenPointer(x, y);
  int wx = 0, wy = 0;
  if (window && GetWindowPosition(window, wx, wy)) {
    x -= wx;
    y -= wy;
  }
}

void ScreenPointer(int& x, int& y) {
  x = y = 0;
  SDL_GetGlobalMouseState(&x, &y);
}

void MoveScreenPointer(int x, int y) { SDL_WarpMouseGlobal(x, y); }

// ---- Joysticks ---------------------------------------------------------------------

struct JoystickDevice {
  SDL_Joystick* joystick = nullptr;
  SDL_Haptic* haptic = nullptr;
  bool hapticChecked = false;
  int effect = -1;
};

int OpenJoysticks(JoystickDevice** devices, char (*names)[522], int max) {
  if (!(startedSystems & SDL_INIT_JOYSTICK)) return 0;
  int count = 0;
  int attached = SDL_NumJoysticks();
  for (int i = 0; i < attached && count < max; ++i) {
    SDL_Joystick* joystick = SDL_JoystickOpen(i);
    if (!joystick) continue;
    auto* device = new JoystickDevice;
    device->joystick = joystick;
    const char* name = SDL_JoystickName(joystick);
    if (!name) name = "";
    std::snprintf(names[count], 522, "%s, %s", name, name);
    devices[count++] = device;
  }
  return count;
}

bool ReadJoystickDevice(JoystickDevice* device, JoystickState& state) {
  if (!device || !device->joystick) return false;
  SDL_JoystickUpdate();
  SDL_Joystick* js = device->joystick;
  if (!SDL_JoystickGetAttached(js)) return false;
  int32_t* axes[8] = {&state.x, &state.y, &state.z, &state.rx, &state.ry, &state.rz,
                      &state.sliders[0], &state.sliders[1]};
  int axisCount = SDL_JoystickNumAxes(js);
  for (int i = 0; i < 8; ++i) *axes[i] = i < axisCount ? SDL_JoystickGetAxis(js, i) : 0;
  int hatCount = SDL_JoystickNumHats(js);
  for (int i = 0; i < 4; ++i) {
    Uint8 hat = i < hatCount ? SDL_JoystickGetHat(js, i) : SDL_HAT_CENTERED;
    switch (hat) {
      case SDL_HAT_UP: state.pov[i] = 0; break;
      case SDL_HAT_RIGHTUP: state.pov[i] = 4500; break;
      case SDL_HAT_RIGHT: state.pov[i] = 9000; break;
      case SDL_HAT_RIGHTDOWN: state.pov[i] = 13500; break;
      case SDL_HAT_DOWN: state.pov[i] = 18000; break;
      case SDL_HAT_LEFTDOWN: state.pov[i] = 22500; break;
      case SDL_HAT_LEFT: state.pov[i] = 27000; break;
      case SDL_HAT_LEFTUP: state.pov[i] = 31500; break;
      default: state.pov[i] = kPovCentred; break;
    }
  }
  int buttonCount = SDL_JoystickNumButtons(js);
  for (int i = 0; i < 32; ++i) state.buttons[i] = (i < buttonCount && SDL_JoystickGetButton(js, i)) ? 0x80 : 0;
  return true;
}

bool PlayConstantForce(JoystickDevice* device, uint32_t iterations, uint32_t lengthMs, int dx,
                       int dy, int level) {
  if (!device || !device->joystick) return false;
  if (!device->hapticChecked) {
    device->hapticChecked = true;
    if ((startedSystems & SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(device->joystick) == 1)
      device->haptic = SDL_HapticOpenFromJoystick(device->joystick);
  }
  SDL_Haptic* haptic = device->haptic;
  if (!haptic || !(SDL_HapticQuery(haptic) & SDL_HAPTIC_CONSTANT)) return false;
  SDL_HapticStopAll(haptic);
  if (device->effect >= 0) {
    SDL_HapticDestroyEffect(haptic, device->effect);
    device->effect = -1;
  }
  SDL_HapticEffect effect{};
  effect.type = SDL_HAPTIC_CONSTANT;
  effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
  effect.constant.direction.dir[0] = dx;
  effect.constant.direction.dir[1] = dy;
  effect.constant.length = lengthMs;
  effect.constant.level = static_cast<Sint16>(std::clamp(level, 0, 32767));
  int id = SDL_HapticNewEffect(haptic, &effect);
  if (id < 0) return false;
  device->effect = id;
  SDL_HapticRunEffect(haptic, id, iterations);
  return true;
}

void CloseJoystick(JoystickDevice* device) {
  if (!device) return;
  if (device->haptic) {
    if (device->effect >= 0) SDL_HapticDestroyEffect(device->haptic, device->effect);
    SDL_HapticClose(device->haptic);
  }
  if (device->joystick) SDL_JoystickClose(device->joystick);
  delete device;
}

}  // namespace host
