// The handheld's music: one looping stream through SDL_mixer 1.2, found
// through the music archive and the handheld's case-blind lookup. The mixer
// loops the stream itself, so there is nothing to restart.
#pragma once

#include "runtime/engine_string.h"

extern EngineString MusicFileName;
// The stored volume, -1 when none is set.
extern double MusicVolume;

void PLAYMUSIC(const EngineString& file);
void HaltMusic();
// volume 0..1 (clamped); a repeat of the stored volume changes nothing.
void SetMusicVolume(double volume);
inline void RestartMusicIfDue() {}
