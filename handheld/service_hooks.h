// The steps that start-up and the frame take on the 3D renderer, one call
// each (graphics3d/commands/renderer3d_hooks.cpp), so start-up, the frame
// loop and the 2D commands reach it at single places.
#pragma once

// Creates the 3D renderer on the 2D renderer at start-up; on a restart the
// existing one follows the new 2D renderer. Also sets the 3D commands'
// state to its start.
void CreateRenderer3D();
// Ends an open shadow pass (on the handheld only its flag).
void EndShadowPass();
// The per-frame reset: sprite textures without mipmaps, no shader program.
void Reset3DFrameState();
