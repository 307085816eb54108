/*
 * Opens and closes the host mixer, and keeps in each slot one WAV sound whose later voices are
 * duplicates of the first. Every slot call first checks through DeviceReady that its device is set
 * and open, so on a closed device loads fail and plays answer -1. Load fills the first voice
 * through LoadWav and then copies it into the others. Play takes a voice from PickVoice and turns
 * the 0..100 volume into hundredths of a decibel.
 */
#include "sound_device.h"

#include "wav_reader.h"


// ---- SoundDevice ----------------------------------------------------------------

SoundDevice::~SoundDevice() { Close(); }

int SoundDevice::Open(host::Window* window) {
  // A second Open answers 1 and keeps the first window; it does not touch the mixer.
  if (Opened) return 1;
  Window = window;
  if (!host::OpenAudio()) return 0;
  Opened = true;
  // The result of GetCaps is ignored, so an open mixer whose format cannot be read still counts as
  // open.
  GetCaps();
  return 1;
}

void SoundDevice::SetWindow(host::Window* window) {
  if (Opened) Window = window;
}

int SoundDevice::GetCaps() { return host::GetAudioFormat(Caps) ? 1 : 0; }

void SoundDevice::Close() {
  if (!Opened) return;
  Opened = false;
  host::CloseAudio();
}

// ---- SoundSlot ------------------------------------------------------------------

SoundSlot::~SoundSlot() { ReleaseVoices(); }

void SoundSlot::ReleaseVoices() {
  for (auto& voice : Voices) {
    host::ReleaseVoice(voice);
    voice = nullptr;
  }
}

int SoundSlot::Load(SoundDevice* device, const char* name, int voices) {
  // Stopping needs the old Device, so it runs before Device is replaced.
  if (VoiceCount > 0 && DeviceReady()) Stop();
  ReleaseVoices();
  CurrentVoice = 0;
  Device = device;
  // For example, 0 voices gives 1 and 9 gives 4.
  if (voices < 1) voices = 1;
  if (voices > kMaxSoundVoices) voices = kMaxSoundVoices;
  if (DeviceReady() && name) {
    VoiceCount = voices;
    FileName = name;
    bool loaded = LoadWav();
    // FileName is cleared whatever LoadWav answered.
    FileName = nullptr;
    if (loaded) {
      // Later voices share the first one's samples; one that cannot be made
      // stays absent, and playing it then fails.
      for (int i = 1; i < VoiceCount; ++i) Voices[i] = host::DuplicateVoice(Voices[0]);
      return 1;
    }
  }
  VoiceCount = 0;
  FileName = nullptr;
  return 0;
}

bool SoundSlot::LoadWav() {
  WavSound wav;
  if (!FileName || !LoadWavFile(FileName, wav)) return false;
  host::PcmFormat format;
  format.channels = wav.channels;
  format.sampleRate = static_cast<int>(wav.sampleRate);
  format.bitsPerSample = wav.bitsPerSample;
  Voices[0] = host::CreateVoice(format, wav.data.data(), wav.data.size());
  if (!Voices[0]) {
    // As when the device refuses a buffer: the slot forgets the device
    // until it is loaded again.
    Device = nullptr;
    return false;
  }
  return true;
}

int SoundSlot::PickVoice() {
  if (VoiceCount < 1 || CurrentVoice < 0 || CurrentVoice >= VoiceCount) return -1;
  if (!host::VoicePlaying(Voices[CurrentVoice])) return CurrentVoice;
  if (VoiceCount == 1) return -1;
  // With 3 voices and voice 2 busy, the turn wraps to 0, and that voice is stopped even if it
  // still plays.
  CurrentVoice = (CurrentVoice + 1) % VoiceCount;
  // The oldest play gives up its voice.
  host::StopVoice(Voices[CurrentVoice]);
  return CurrentVoice;
}

int SoundSlot::Play(int pan, int volume, int loop) {
  if (!DeviceReady() || VoiceCount == 0) return -1;
  int voice = PickVoice();
  if (voice < 0) return -1;
  // Volume 100 gives 0 (full), 50 gives -5000 and 0 gives -10000.
  if (!host::PlayVoice(Voices[voice], volume * 100 - 10000, pan, loop != 0)) return -1;
  // CurrentVoice is the index that PickVoice returned.
  return CurrentVoice;
}

int SoundSlot::IsPlaying(int voice) const {
  if (voice < 0 || voice >= VoiceCount) return 0;
  return host::VoicePlaying(Voices[voice]) ? 1 : 0;
}

int SoundSlot::Stop() {
  if (!DeviceReady() || VoiceCount == 0) return 0;
  for (int i = 0; i < VoiceCount; ++i) {
    // A voice that could not be duplicated ends the loop and the call answers 0; voices after it
    // are not stopped.
    if (!Voices[i]) return 0;
    host::StopVoice(Voices[i]);
  }
  return 1;
}

void SoundSlot::Release() {
  Stop();
  ReleaseVoices();
  CurrentVoice = 0;
  VoiceCount = 0;
}
