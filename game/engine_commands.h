// The engine commands Blastwick calls, gathered in one place.
//
// The game is compiled against these declarations only. A program links the
// real command layers (runtime, input, frame loop, 2D drawing); the game's
// tests link a scripted stand-in for the clock, the random generator, the
// pointer, the keys and the drawing instead, and record what the game did.
#pragma once

#include "runtime/engine_array.h"
#include "runtime/engine_string.h"
#include "runtime/frame/frame_commands.h"     // ShowFrame, SetScreenMode, SetEscapeEnds
#include "runtime/input/input_commands.h"     // ReadKey, ReadMouse, ShowPointer
#include "runtime/graphics/graphics_commands.h"  // DrawAnimFrame, LoadAnimation, LoadBackground, ...
#include "runtime/maths.h"                       // GetRandomInt, FastSineDeg, FastCosineDeg
#include "runtime/platform_info.h"               // QueryPlatformInfo
#include "runtime/program_control.h"             // GetTimerMs, EndProgram, CALLBYNAME
