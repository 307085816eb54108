/*
 * Opens SDL audio and the mixer for sound effects, and loads, plays, queries and halts mixer
 * chunks. A device that fails to open stays closed, so slots stay empty and plays answer -1.
 * IsPlaying and Stop check the SoundOutput device, not the one a slot was loaded with.
 */
#include "sound_device.h"

#include <SDL.h>
#include <SDL_mixer.h>


namespace {
constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kBufferSamples = 256;
}  // namespace

SoundDevice::SoundDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  // On failure the audio subsystem is shut again and Opened stays false, so Close does nothing.
  if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, kChannels, kBufferSamples) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  Opened = true;
  Mix_Volume(-1, MIX_MAX_VOLUME);
  Mix_VolumeMusic(MIX_MAX_VOLUME / 2);
}

SoundDevice::~SoundDevice() { Close(); }

void SoundDevice::Close() {
  if (!Opened) return;
  // Cleared first, so the destructor's Close after an explicit one returns at once.
  Opened = false;
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SoundSlot::~SoundSlot() { Release(); }

int SoundSlot::Load(SoundDevice* device, const char* name, int) {
  Release();
  if (device && device->IsOpen() && name) {
    SDL_RWops* file = SDL_RWFromFile(name, "rb");
    // The 1 makes the mixer close the file; a failed decode leaves Chunk null.
    if (file) Chunk = Mix_LoadWAV_RW(file, 1);
  }
  return 1;
}

int SoundSlot::Play(int, int volume, int) {
  if (!Chunk) return -1;
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  // Maps 0..100 onto the mixer scale: volume 50 gives 50 * 128 / 100 = 64.
  Mix_VolumeChunk(Chunk, volume * MIX_MAX_VOLUME / 100);
  // Channel -1 takes the first free one, 0 loops plays once, -1 sets no time limit.
  return Mix_PlayChannelTimed(-1, Chunk, 0, -1);
}

int SoundSlot::IsPlaying(int channel) const {
  if (channel < 0 || !SoundOutput || !SoundOutput->IsOpen()) return 0;
  // An argument of -1 reads the channel count without changing it.
  if (channel >= Mix_AllocateChannels(-1)) return 0;
  return Mix_Playing(channel) != 0 ? 1 : 0;
}

int SoundSlot::Stop() {
  if (SoundOutput && SoundOutput->IsOpen()) Mix_HaltChannel(-1);
  return 1;
}

void SoundSlot::Release() {
  if (Chunk) {
    // A chunk still playing is halted by the mixer before it is freed.
    Mix_FreeChunk(Chunk);
    Chunk = nullptr;
  }
}
