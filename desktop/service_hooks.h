// The steps that start-up and the frame take on the 3D renderer, which this
// binding does not have yet. Each step is one call here, so the renderer
// slots in at a single place; until then each does what the engine does
// without 3D (no 3D state to create or reset).
#pragma once

// The 3D renderer: create it on the 2D renderer; close an open shadow pass;
// the per-frame reset (no shader program, sprite textures without mipmaps).
void CreateRenderer3D();
void EndShadowPass();
void Reset3DFrameState();
