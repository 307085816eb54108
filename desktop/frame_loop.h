// The frame loop of the desktop program: ShowFrame ends every frame (frame
// clock, pause while the window is inactive, keyboard, ESC and Alt+F4,
// presentation, the next frame's 2D and 3D state), the window procedure
// (pause on deactivation, except while a pointer script drives the program;
// close; screen saver), the screen-mode command, the
// two flag commands; the input waits and the text-input commands are the
// portable ones of runtime/frame/frame_commands.h.
//
// Relies on the renderer, the input object, the start-up globals
// (engine_lifecycle.h) and the runtime's clock and program control.
#pragma once

#include <cstdint>

#include "host/host_window.h"
#include "runtime/engine_string.h"
#include "runtime/frame/frame_commands.h"

// Set while the window is inactive and auto-pause applies; the paused
// frame loop naps in real time, whatever the host clock.
extern uint8_t Paused;
// Pause while the window is inactive (start-up sets it).
extern uint8_t AutoPause;
