// Music: one looping background piece, played by the host's mixer.
//
// The engine loops the piece itself, by the clock: PLAYMUSIC notes when the
// piece will have ended (its length, at least half a second) and
// RestartMusicIfDue, called from the frame loop, the pause loop, the input
// waits and the movie player, starts it again from the beginning once that
// time has come. Names go through the music archive record first. Relies on
// the runtime's clock and packed media, and on host/sdl_audio.h.
#pragma once

#include "host/sdl_audio.h"
#include "runtime/engine_string.h"

// The loaded piece; null when no music is loaded.
extern host::MusicStream* MusicWindow;
// Engine-clock time (GetTimerMs) at which the piece is started again; 0 when
// there is nothing to restart.
extern double MusicDue;
// The last volume set, 0 .. 1; -1 at program start and after every stop.
extern double MusicVolume;
// The resolved name of the current music file.
extern EngineString MusicFileName;

// Stops the current music and plays the file in a loop.
void PLAYMUSIC(const EngineString& file);
// Stops and unloads the music.
void HaltMusic();
// Sets the music volume (0 .. 1); the same volume again changes nothing.
void SetMusicVolume(double volume);
// Starts the piece again when its length has passed since its last start.
void RestartMusicIfDue();
