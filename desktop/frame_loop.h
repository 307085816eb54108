// The frame loop of the desktop program: ShowFrame ends every frame (frame
// clock, pause while the window is inactive, keyboard, ESC and Alt+F4,
// presentation, the next frame's 2D and 3D state), the window procedure
// (pause on deactivation, close, screen saver), the screen-mode command, the
// two flag commands, the input waits and the text-input commands.
//
// Relies on the renderer, the input object, the start-up globals
// (engine_lifecycle.h) and the runtime's clock and program control.
#pragma once

#include <cstdint>

#include "host/host_window.h"
#include "runtime/engine_string.h"

// Set while the window is inactive and auto-pause applies.
extern uint8_t Paused;
// Pause while the window is inactive (start-up sets it).
extern uint8_t AutoPause;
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
