// The frame loop of the handheld program: ShowFrame ends every frame (frame
// clock, the buttons, the exit chord of both volume buttons, presentation,
// the next frame's 2D state), the screen-mode command (the display stays
// 320 x 240) and the two flag commands. There is no window, so no pause.
// The waits and line input are the portable ones.
//
// Relies on the renderer, the input object and the runtime's clock and
// program control.
#pragma once

#include "runtime/frame/frame_commands.h"

// Kept for the command; the handheld has no window to lose the focus.
extern uint8_t AutoPause;
