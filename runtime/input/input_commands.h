// The engine's input commands: keys by scan code, typed characters, joystick
// axes, hats and buttons, force feedback, the mouse and the system pointer.
//
// Thin forwarders to the program's InputDevice (`Input`); the same commands
// run over the handheld's input object. Numbers cross as doubles and are
// truncated where an integer is needed; a missing input object answers 0 or
// "" and does nothing. Relies on input_device.h and, for the screen bounds
// of the pointer, the renderer.
#pragma once

#include "runtime/engine_string.h"

// 1.0 while the key (low 8 bits of the scan code) is down.
double ReadKey(double code);
// The character of a newly pressed key as a one-character text, else "".
EngineString ReadTypedChar();

// Joystick n's axis / 32767, clamped to -1 .. 1.
double ReadJoystickX(double n);
double ReadJoystickY(double n);
double ReadJoystickZ(double n);
double ReadJoystickRX(double n);
double ReadJoystickRY(double n);
double ReadJoystickRZ(double n);
// Joystick n's first point of view as a direction: right 1, left -1; down 1,
// up -1; diagonals and centred 0.
double ReadJoystickHatX(double n);
double ReadJoystickHatY(double n);
// Joystick n's button byte b (0 .. 255) for 0 <= b < 32, else 0.
double ReadJoystickButton(double n, double b);
// Joystick 0: x and y / 30000 truncated, buttons 0 and 1 as bytes.
void ReadJoystick(double& x, double& y, double& button0, double& button1);
EngineString GetJoystickName(double n);
double GetJoystickCount();
// One constant force of `duration` seconds in direction (x, y), each -1 .. 1.
void SetForceFeedback(double n, double duration, double x, double y);

// The pointer position clamped to the screen, left and right button (1.0 / 0.0).
void ReadMouse(double& x, double& y, double& left, double& right);
// Axis 0 dx, 1 dy, 2 wheel, 3 left, 4 right, 5 middle; other axes 0.
double ReadMouseAxis(double axis);
// Shows the system pointer (mouse shared) or hides it (mouse held).
void ShowPointer(double flag);
// Places the engine's pointer; the system pointer does not move.
void SetMousePosition(double x, double y);
