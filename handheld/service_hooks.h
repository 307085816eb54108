// The steps that start-up and the frame take on the 3D renderer. The
// handheld program has no 3D renderer yet: each step does what the engine
// does without 3D.
#pragma once

inline void CreateRenderer3D() {}
inline void EndShadowPass() {}
inline void Reset3DFrameState() {}
