// SoundDevice and SoundSlot: the desktop program's sound effects.
//
// The device opens the host's mixer (host/sdl_audio.h). A slot holds one WAV
// sound in up to four voices that share its samples, so one sound can play
// up to four times at once; a fifth play takes the next voice in turn,
// stopping it first. Voice volumes are hundredths of a decibel (-10000 .. 0)
// and pans hundredths of a decibel towards one side (-10000 .. 10000).
// A device that could not be opened is no error: loads then fail and plays
// answer -1. Start-up constructs SoundOutput and the 256 SoundSlots; the
// sound commands use slots 0 .. 127. Main thread only.
#pragma once

#include <cstdint>

#include "host/sdl_audio.h"

namespace host {
struct Window;
}

class SoundDevice {
 public:
  SoundDevice() = default;
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the mixer for the window's program: 1 on success, else 0.
  int Open(host::Window* window);
  // The mixer is not tied to a window; the new window is only remembered.
  void SetWindow(host::Window* window);
  // 1 when the device's format could be read into Caps.
  int GetCaps();
  void Close();
  bool IsOpen() const { return Opened; }

  host::Window* Window = nullptr;
  host::AudioFormat Caps;

 private:
  bool Opened = false;
};

constexpr int kMaxSoundVoices = 4;

class SoundSlot {
 public:
  SoundSlot() = default;
  ~SoundSlot();
  SoundSlot(const SoundSlot&) = delete;
  SoundSlot& operator=(const SoundSlot&) = delete;

  // Loads the WAV file into `voices` voices (clamped to 1 .. 4), replacing
  // what the slot held: 1 on success, else 0 with the slot empty.
  int Load(SoundDevice* device, const char* name, int voices);
  // Reads FileName into the first voice; true on success.
  bool LoadWav();
  // The voice the next play uses, or -1 when none is free to take.
  int PickVoice();
  // Plays the next voice with the pan (hundredths of a decibel) and the
  // volume (0 .. 100, 100 = full): its index, or -1.
  int Play(int pan, int volume, int loop);
  // 1 while that voice plays; 0 for an index outside the slot's voices.
  int IsPlaying(int voice) const;
  // Stops every voice (each starts from its beginning next time): 1, or 0
  // for an empty slot or a closed device.
  int Stop();
  // Stops and frees every voice; the slot is empty afterwards.
  void Release();

  // Fields, in the engine's order.
  int32_t VoiceCount = 0;    // 0 = empty, else 1 .. 4
  int32_t CurrentVoice = 0;  // the voice the next play tries first
  const char* FileName = nullptr;  // only while loading
  SoundDevice* Device = nullptr;
  host::SoundVoice* Voices[kMaxSoundVoices] = {};

 private:
  bool DeviceReady() const { return Device && Device->IsOpen(); }
  void ReleaseVoices();
};

// The device is opened separately (SoundDevice::Open).
#include "sound_objects.h"
