// Host input services: keyboard, mouse, joysticks and force feedback over
// SDL2, for the desktop InputDevice.
//
// Provides the keyboard as 256 PC scan codes (one table to SDL's scancodes),
// the character each key types, the pointer (window position, relative
// motion, wheel, buttons, the system pointer's look and place, holding it
// exclusively), joysticks in the engine's JoystickState with constant-force
// effects, and an event pump that every key and mouse read calls.
//
// The input state is recorded by a watch on SDL's event stream, so it is
// current whoever takes events off SDL's queue (the window layer or this
// one) and whichever thread pushes them. Window events met while pumping go
// to the window-event hook when one is set, else stay queued for the window
// layer. Relies on SDL2's events, joystick and haptic subsystems and on the
// host window layer for window positions.
#pragma once

#include <cstdint>

union SDL_Event;
struct JoystickState;

namespace host {

struct Window;
struct JoystickDevice;  // opaque: one opened joystick with its haptic device

// ---- Event pumping ------------------------------------------------------------

// Receives the window events (quit, window, system) that an input read takes
// off SDL's queue. Null (the default) leaves them queued.
using WindowEventHook = void (*)(const SDL_Event& event);
void SetWindowEventHook(WindowEventHook hook);

// Starts SDL's events (and, where available, joysticks and haptics) and the
// input watch. Counted: every successful StartInput needs one StopInput.
// False when SDL's events cannot start.
bool StartInput();
void StopInput();
bool InputStarted();

// Brings SDL's pending events in, drops the input events (already recorded)
// so they never pile up, and hands window events to the hook.
void PumpInputEvents();

// ---- Keyboard ---------------------------------------------------------------------

// A key or mouse button pressed and released between two reads (a tap) reads
// as down from the next read until this long after it, then as up; a press
// that a read has seen reads as it is.
constexpr int kTapShownMs = 50;

// The SDL scancode of a PC scan code (0 .. 255); 0 (unknown) when none.
int SdlScancodeForKey(int code);
// The PC scan code of an SDL scancode; 0 when none.
int KeyForSdlScancode(int scancode);
// The keyboard as recorded: one byte per PC scan code, 0x80 while down (or
// shown as a tap, above).
void ReadKeyboard(uint8_t state[256]);
// The character the key types: what it typed at its current press (layout
// and modifiers applied), else its unmodified character in the current
// layout; 0 when it types none. Characters above 255 give 0.
int KeyCharacter(int code);

// ---- Pointer -------------------------------------------------------------------------

// Relative motion and wheel steps recorded since the last call (then reset).
struct PointerMotion {
  int dx = 0, dy = 0;
  int wheel = 0;  // positive: away from the user
};
PointerMotion TakePointerMotion();

// The pointer's last position in window pixels.
void PointerPosition(int& x, int& y);
// Left, right, middle: down now, or shown as a tap (above).
void PointerButtons(bool down[3]);

// Holds the mouse for the program (pointer hidden, relative motion) or gives
// it back; false when the host cannot hold it.
bool HoldPointer(bool held);
void ShowArrowPointer();
void HideSystemPointer();
// Puts the system pointer at window pixel (x, y); nothing without a window.
void MovePointerTo(Window* window, int x, int y);
// Where the system pointer is, in the window's pixels (in screen pixels when
// the window is null or its place unknown).
void PointerInWindow(Window* window, int& x, int& y);
// The system pointer in screen pixels, read and placed.
void ScreenPointer(int& x, int& y);
void MoveScreenPointer(int x, int y);

// ---- Joysticks ---------------------------------------------------------------------

// Opens up to `max` attached joysticks in SDL's order; each name is the
// device's name twice, as "name, name", cut to fit its 522 bytes.
int OpenJoysticks(JoystickDevice** devices, char (*names)[522], int max);
// Polls the joystick and fills axes (x, y, z, rx, ry, rz, two sliders),
// four points of view and 32 buttons; fields the device lacks are neutral.
// False when the device is gone (the state is then left alone).
bool ReadJoystickDevice(JoystickDevice* device, JoystickState& state);
// Stops what the device plays, releases its previous effect and starts a
// constant force: direction (dx, dy), level 0 .. 32767, for lengthMs per
// iteration. False when the device has no constant force.
bool PlayConstantForce(JoystickDevice* device, uint32_t iterations, uint32_t lengthMs, int dx,
                       int dy, int level);
void CloseJoystick(JoystickDevice* device);

}  // namespace host
