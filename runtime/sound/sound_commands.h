// Sound commands: load, play, query and stop sound effects by slot number.
//
// Portable over the platform's SoundDevice and SoundSlot. Slots above 127
// count as 127; negative slots and channels outside the table give the
// neutral answer. A play answers its channel number, voice + 256 x slot,
// which the query takes. Names go through the media archive first.
#pragma once

#include "runtime/engine_string.h"

// Loads the WAV file into the slot with 1 .. 4 voices: 1 on success, else 0.
double LoadSoundSlot(const EngineString& name, double slot, double voices);
// Plays the slot once with pan -1 .. 1 and volume 0 .. 1: the channel
// number, or -1 when nothing plays.
double PlaySoundSlot(double slot, double pan, double volume);
// 1.0 while the channel's voice plays, else 0.0.
double IsSoundChannelPlaying(double channel);
// Stops every voice of slots 0 .. 127.
void StopAllSounds();
