// The frame commands every program has: ShowFrame ends a frame, the screen
// mode command, the two flag commands, the input waits and the text-input
// commands. ShowFrame, SetScreenMode and the flag commands are the binding's
// own; the waits and line input (waits.cpp) are portable and use the
// binding's renderer and input objects.
#pragma once

#include <cstdint>

#include "runtime/engine_string.h"

// ESC ends the program (set when the program is loaded).
extern uint8_t EscapeEnds;

void ShowFrame();
// Stores the mode in ProjectSettings, switches to it and shows five frames.
void SetScreenMode(double width, double height, double fullscreen);
void SetAutoPause(double flag);
void SetEscapeEnds(double flag);

// Returns at the first input (key, pointer moved or clicked, joystick) or
// after 15 quiet passes of about 5 ms.
void WaitForInput();
// Waits until a key that gives a character is down, then until none is.
void WaitForKey();
// Waits until no mouse button is down, then until one is.
void WaitForMouse();

// Line input at (x, y) with a blinking cursor: typed characters are added,
// backspace removes the last one, enter ends; the text holds the line.
void InputLine(EngineString& text, double x, double y);
// InputLine on a new text, read as a number (its leading number, else 0).
void InputNumber(double& number, double x, double y);

// Shared by the waits and the bindings' frames.
// A key is down by the input object's key state (bit 7), read afresh as the
// key command reads it.
bool KeyDown(int code);
// ESC (either of its two codes) is down.
bool EscapePressed();
// The keyboard read afresh and the next mouse read made a fresh one, as
// every frame does.
void RefreshInputForFrame();
// Lets the renderer handle its messages: false when the program must end.
bool PumpOrEnd();
