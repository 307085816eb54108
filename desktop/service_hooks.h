// The steps that start-up and the frame take on the 3D renderer, one call
// each, so start-up, the frame loop and the 2D commands reach it at single
// places.
#pragma once

// Creates the 3D renderer on the 2D renderer at start-up; on a restart the
// existing one follows the new 2D renderer and forgets the old context's
// names. Also sets the 3D commands' state to its start.
void CreateRenderer3D();
// Before the 2D renderer and its context go: the 3D renderer (which lives
// on) lets go of the renderer and of the names made in that context.
void DetachRenderer3D();
// Closes an open shadow pass, which darkens the stencilled pixels.
void EndShadowPass();
// The per-frame reset: no shader program, sprite textures without mipmaps.
void Reset3DFrameState();
