// The steps that start-up and the frame take on services this binding does
// not have yet: the 3D renderer and bitmap fonts. Each step is one call
// here, so the service slots in at a single place; until then each does what
// the engine does without that service (no 3D state, no font).
#pragma once

#include "host/host_window.h"
#include "runtime/engine_string.h"

// The 3D renderer: create it on the 2D renderer; close an open shadow pass;
// the per-frame reset (no shader program, sprite textures without mipmaps).
void CreateRenderer3D();
void EndShadowPass();
void Reset3DFrameState();

// Fonts: load the built-in font and "smalfont.bmp" as font 0 and draw
// "Loading..." in the middle of the screen; draw a text at (x, y) in the
// current font.
void LoadStartupFontAndMessage();
void DrawText2D(const EngineString& text, double x, double y);
