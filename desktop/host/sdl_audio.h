// Host audio: sound voices, music and a movie's sound over SDL2_mixer.
//
// One mixer device serves everything: OpenAudio asks for 22050 Hz, 16-bit
// stereo and accepts whatever the device gives; each user opens and closes
// it in pairs. A sound voice holds one PCM sound converted once to the
// device's format and plays on a mixer channel of its own, so its playing
// state, stop and restart are exact; duplicates share the converted samples.
// Volume and pan come in hundredths of a decibel (volume -10000 .. 0, pan
// -10000 .. 10000, the side away from the pan attenuated) and become the
// mixer's gains here. Music is one stream loaded by the mixer (WAV, OGG, MP3,
// MOD, ...). A movie's sound is fed as a stream of device-format bytes.
// Only this file and its .cpp include SDL_mixer. Main thread only, except
// for the mixer's own audio thread, which reads the movie's sound queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// ---- Device -------------------------------------------------------------------

struct AudioFormat {
  int frequency = 0;
  uint16_t sdlFormat = 0;  // SDL's sample-format code
  int channels = 0;
  int bytesPerFrame = 0;
};

// Opens the mixer device (counted: every successful open needs a close).
// False when there is no audio device; nothing then plays.
bool OpenAudio();
void CloseAudio();
bool AudioOpen();
// The format the device was opened with; false when it is not open.
bool GetAudioFormat(AudioFormat& format);

// ---- Gains --------------------------------------------------------------------

// Hundredths of a decibel as an amplitude factor (0 dB = 1; clamped to
// -10000 .. 0, so -10000 is 10^-5).
double CentibelsToGain(int centibels);
// The mixer's channel volume 0 .. 128 for a volume in hundredths of a decibel.
int MixerVolume(int centibels);
// The mixer's left and right gains 0 .. 255 for a pan in hundredths of a
// decibel: a negative pan attenuates the right side, a positive the left.
void PanGains(int pan, uint8_t& left, uint8_t& right);

// ---- Sound voices -------------------------------------------------------------

struct PcmFormat {
  int channels = 1;      // 1 or 2
  int sampleRate = 22050;
  int bitsPerSample = 16;  // 8 unsigned or 16 signed little-endian
};

// Converts whole frames of PCM into the device's format; false when the
// device is not open or the format cannot be converted.
bool ConvertToDeviceFormat(const PcmFormat& format, const uint8_t* data, size_t size,
                           std::vector<uint8_t>& out);

struct SoundVoice;  // opaque: one voice on its own mixer channel

// A voice holding the sound (converted now); null when the device is not
// open, the format cannot be converted or the sound is empty.
SoundVoice* CreateVoice(const PcmFormat& format, const uint8_t* data, size_t size);
// A second voice sharing the first one's samples; null on failure.
SoundVoice* DuplicateVoice(const SoundVoice* voice);
// Stops the voice and frees it (the samples go with their last voice).
void ReleaseVoice(SoundVoice* voice);
// Plays the voice from its start with the volume and pan (hundredths of a
// decibel), repeating until stopped when loop is set. False on failure.
bool PlayVoice(SoundVoice* voice, int volume, int pan, bool loop);
bool VoicePlaying(const SoundVoice* voice);
// Stops the voice; the next play starts from the beginning.
void StopVoice(SoundVoice* voice);

// ---- Music --------------------------------------------------------------------

struct MusicStream;  // opaque: a loaded piece

// Loads a piece for streaming; null when the device is not open or the
// mixer cannot read the file.
MusicStream* LoadMusic(const char* path);
// The piece's length in milliseconds; 0 when it cannot be told.
double MusicLengthMs(MusicStream* music);
// Plays the piece once from its start (replacing any piece that plays).
bool PlayMusicFromStart(MusicStream* music);
// Music volume 0 .. 1000.
void SetMusicVolume(int volume);
bool MusicPlaying();
// Stops the piece if it plays and frees it.
void FreeMusic(MusicStream* music);

// ---- A movie's sound ----------------------------------------------------------

// Starts a mixer channel that plays what is queued (silence when the queue
// runs dry); false when the device is not open.
bool OpenMovieSound();
// Queues bytes in the device format (whole frames).
void QueueMovieSound(const uint8_t* data, size_t size);
// Bytes queued and not yet played.
size_t QueuedMovieSound();
// Drops what is queued (a movie started again from its beginning).
void ClearMovieSound();
void CloseMovieSound();

}  // namespace host
