// SoundDevice and SoundSlot: the handheld program's sound effects over
// SDL_mixer 1.2. The device opens the mixer (44100 Hz, 16-bit stereo); a
// slot holds one mixer chunk and plays it once on the first free mixer
// channel, whose number is the voice the sound commands combine with the
// slot. Pan, looping and several voices per slot exist only on the desktop.
// A mixer that cannot be opened is no error: loads leave the slots empty and
// plays answer -1. The same operations as the desktop's, so the sound
// commands run unchanged on them. Main thread only.
#pragma once

#include <cstdint>

struct Mix_Chunk;

class SoundDevice {
 public:
  // Opens the mixer.
  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;
  void Close();
  bool IsOpen() const { return Opened; }

 private:
  bool Opened = false;
};

class SoundSlot {
 public:
  SoundSlot() = default;
  ~SoundSlot();
  SoundSlot(const SoundSlot&) = delete;
  SoundSlot& operator=(const SoundSlot&) = delete;
  // Replaces the slot's chunk with the file's; 1 whether or not it loaded.
  int Load(SoundDevice* device, const char* name, int voices);
  // Plays the chunk once at volume 0..100: its mixer channel, or -1.
  int Play(int pan, int volume, int loop);
  // 1 while that mixer channel plays (whichever chunk is on it).
  int IsPlaying(int channel) const;
  // Halts every mixer channel: 1.
  int Stop();
  void Release();

  Mix_Chunk* Chunk = nullptr;
};

// The device opens the mixer as it is constructed.
#include "sound_objects.h"
