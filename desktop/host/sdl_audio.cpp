/*
 * Wraps SDL_mixer for the host: a device opened with a reference count, sound voices each owning
 * one mixer channel, streamed music, and one channel that plays a movie's sound from a queue.
 * Channels are handed out through ChannelInUse, which grows the mixer's channel count 32 at a
 * time. Voices convert their samples to the device format once and share that buffer through
 * shared_ptr with their duplicates. Most calls check OpenCount and do nothing or fail while the
 * device is closed. The movie channel loops a silent chunk whose output an effect on the mixer's
 * thread replaces with bytes from a mutex-guarded queue the decoder fills.
 */
#include "sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "wav_reader.h"

namespace host {

namespace {

// Number of OpenAudio calls not yet matched by CloseAudio.
int OpenCount = 0;
// The format the device actually runs at, read back after opening.
AudioFormat DeviceFormat;

// Mixer channels handed out to voices: each voice keeps its own channel, so
// a channel's state is the voice's state.
std::vector<char> ChannelInUse;

// Answers the first free channel. When all are taken the mixer grows by 32: with 32 in use it is
// asked for 64 and channel 32 is answered. Answers -1 when the mixer refuses.
int AcquireChannel() {
  for (size_t i = 0; i < ChannelInUse.size(); ++i) {
    if (!ChannelInUse[i]) {
      ChannelInUse[i] = 1;
      return static_cast<int>(i);
    }
  }
  size_t grown = ChannelInUse.size() + 32;
  if (Mix_AllocateChannels(static_cast<int>(grown)) != static_cast<int>(grown)) return -1;
  int channel = static_cast<int>(ChannelInUse.size());
  ChannelInUse.resize(grown, 0);
  ChannelInUse[channel] = 1;
  return channel;
}

void ReturnChannel(int channel) {
  if (channel < 0 || static_cast<size_t>(channel) >= ChannelInUse.size()) return;
  // With the device closed there is no mixer to halt, and only the slot is freed.
  if (OpenCount > 0) {
    Mix_HaltChannel(channel);
    Mix_UnregisterAllEffects(channel);
  }
  ChannelInUse[channel] = 0;
}

// Unsigned 8-bit samples are silent at their midpoint 0x80; signed and float formats are silent at
// 0.
uint8_t SilenceByte() { return DeviceFormat.sdlFormat == AUDIO_U8 ? 0x80 : 0; }

}  // namespace

// ---- Device -------------------------------------------------------------------

bool OpenAudio() {
  // Nested opens only count; the device opened first stays in use.
  if (OpenCount > 0) {
    ++OpenCount;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // Asks for 22050 Hz stereo 16-bit with 1024-sample buffers but accepts any change, which is why
  // the real format is read back below.
  if (Mix_OpenAudioDevice(22050, AUDIO_S16SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  DeviceFormat.frequency = frequency;
  DeviceFormat.sdlFormat = format;
  DeviceFormat.channels = channels;
  // For example, stereo 16-bit gives 2 × 2 = 4 bytes a frame.
  DeviceFormat.bytesPerFrame = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
  // The music decoders are loaded on demand; what is missing only makes
  // those files unplayable.
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_MOD | MIX_INIT_FLAC);
  // Starting from no channels keeps the mixer's count equal to ChannelInUse's size.
  Mix_AllocateChannels(0);
  ChannelInUse.clear();
  OpenCount = 1;
  return true;
}

void CloseAudio() {
  if (OpenCount == 0) return;
  // Only the last close tears the device down.
  if (--OpenCount > 0) return;
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ChannelInUse.clear();
  DeviceFormat = AudioFormat();
}

bool AudioOpen() { return OpenCount > 0; }

bool GetAudioFormat(AudioFormat& format) {
  if (OpenCount == 0) return false;
  format = DeviceFormat;
  return true;
}

// ---- Gains --------------------------------------------------------------------

double CentibelsToGain(int centibels) {
  // Hundredths of a decibel: -2000 gives 10^-1 = 0.1, and the clamp keeps the gain between 0.00001
  // and 1.
  centibels = std::clamp(centibels, -10000, 0);
  return std::pow(10.0, centibels / 2000.0);
}

int MixerVolume(int centibels) {
  // 0 gives 128 and -2000 gives lround(12.8) = 13.
  return static_cast<int>(std::lround(CentibelsToGain(centibels) * MIX_MAX_VOLUME));
}

void PanGains(int pan, uint8_t& left, uint8_t& right) {
  // Positive pan lowers the left side, negative pan the right: pan 2000 gives left lround(25.5) =
  // 26 and right 255, and 0 leaves both at 255.
  pan = std::clamp(pan, -10000, 10000);
  left = 255;
  right = 255;
  if (pan > 0) left = static_cast<uint8_t>(std::lround(255 * CentibelsToGain(-pan)));
  if (pan < 0) right = static_cast<uint8_t>(std::lround(255 * CentibelsToGain(pan)));
}

// ---- Sound voices -------------------------------------------------------------

bool ConvertToDeviceFormat(const PcmFormat& format, const uint8_t* data, size_t size,
                           std::vector<uint8_t>& out) {
  if (OpenCount == 0) return false;
  // Only mono or stereo, unsigned 8-bit or signed 16-bit little-endian input is taken.
  if (format.channels < 1 || format.channels > 2 || format.sampleRate <= 0) return false;
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return false;
  const size_t frame = static_cast<size_t>(format.channels * format.bitsPerSample / 8);
  // A trailing partial frame is dropped: 1003 bytes of 16-bit stereo become 1000.
  size -= size % frame;
  // The bound keeps the size within cvt.len, which is an int.
  if (size > static_cast<size_t>(INT32_MAX) / 8) return false;
  SDL_AudioCVT cvt;
  SDL_AudioFormat source = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  if (SDL_BuildAudioCVT(&cvt, source, static_cast<Uint8>(format.channels), format.sampleRate,
                        DeviceFormat.sdlFormat, static_cast<Uint8>(DeviceFormat.channels),
                        DeviceFormat.frequency) < 0) {
    return false;
  }
  // When the formats already match, the bytes are copied unchanged.
  if (!cvt.needed) {
    out.assign(data, data + size);
    return true;
  }
  cvt.len = static_cast<int>(size);
  // SDL converts in place and needs len × len_mult bytes of room; len_cvt is the converted length.
  std::vector<uint8_t> work(size * static_cast<size_t>(cvt.len_mult));
  if (size > 0) std::memcpy(work.data(), data, size);
  cvt.buf = work.data();
  if (SDL_ConvertAudio(&cvt) != 0) return false;
  work.resize(static_cast<size_t>(cvt.len_cvt));
  out = std::move(work);
  return true;
}

struct SoundVoice {
  // Shared by a voice and its duplicates, so each can be released in any order.
  std::shared_ptr<std::vector<uint8_t>> samples;
  // Refers to the samples without owning them, so the samples must outlive it.
  Mix_Chunk* chunk = nullptr;
  int channel = -1;
};

namespace {

SoundVoice* VoiceOver(std::shared_ptr<std::vector<uint8_t>> samples) {
  // Null when the device is closed or there are no samples; a chunk that got no channel is freed.
  if (OpenCount == 0 || !samples || samples->empty()) return nullptr;
  auto voice = std::make_unique<SoundVoice>();
  voice->samples = std::move(samples);
  voice->chunk = Mix_QuickLoad_RAW(voice->samples->data(), static_cast<Uint32>(voice->samples->size()));
  if (!voice->chunk) return nullptr;
  voice->channel = AcquireChannel();
  if (voice->channel < 0) {
    Mix_FreeChunk(voice->chunk);
    return nullptr;
  }
  return voice.release();
}

}  // namespace

SoundVoice* CreateVoice(const PcmFormat& format, const uint8_t* data, size_t size) {
  auto samples = std::make_shared<std::vector<uint8_t>>();
  if (!ConvertToDeviceFormat(format, data, size, *samples)) return nullptr;
  return VoiceOver(std::move(samples));
}

SoundVoice* DuplicateVoice(const SoundVoice* voice) {
  if (!voice) return nullptr;
  // The duplicate gets its own chunk and channel over the same converted samples, without
  // converting again.
  return VoiceOver(voice->samples);
}

void ReleaseVoice(SoundVoice* voice) {
  if (!voice) return;
  // The channel is halted before the chunk and samples go, since the mixer may still be reading
  // them.
  ReturnChannel(voice->channel);  // halts it before its samples go
  if (voice->chunk) Mix_FreeChunk(voice->chunk);
  delete voice;
}

// volume is in hundredths of a decibel and pan runs from -10000 to 10000; true only when the mixer
// started the voice's own channel.
bool PlayVoice(SoundVoice* voice, int volume, int pan, bool loop) {
  if (!voice || OpenCount == 0) return false;
  uint8_t left, right;
  PanGains(pan, left, right);
  // Starting a channel that still plays would drop its effects, the panning
  // among them, so it is halted before the pan is set.
  Mix_HaltChannel(voice->channel);
  Mix_Volume(voice->channel, MixerVolume(volume));
  // Full gain on both sides removes the panning effect altogether.
  Mix_SetPanning(voice->channel, left, right);
  // A loop count of -1 repeats until stopped.
  return Mix_PlayChannel(voice->channel, voice->chunk, loop ? -1 : 0) == voice->channel;
}

bool VoicePlaying(const SoundVoice* voice) {
  if (!voice || OpenCount == 0) return false;
  // The chunk is compared too, so the channel playing anything else does not count as this voice.
  return Mix_Playing(voice->channel) != 0 && Mix_GetChunk(voice->channel) == voice->chunk;
}

void StopVoice(SoundVoice* voice) {
  if (voice && OpenCount > 0) Mix_HaltChannel(voice->channel);
}

// ---- Music --------------------------------------------------------------------

struct MusicStream {
  Mix_Music* music = nullptr;
  // 0 when the length is unknown.
  double lengthMs = 0;
};

MusicStream* LoadMusic(const char* path) {
  if (OpenCount == 0 || !path) return nullptr;
  Mix_Music* music = Mix_LoadMUS(path);
  if (!music) return nullptr;
  auto* stream = new MusicStream;
  stream->music = music;
#if SDL_MIXER_VERSION_ATLEAST(2, 6, 0)
  // From SDL_mixer 2.6 the mixer reports the length; earlier, only files LoadWavFile reads get
  // one.
  double seconds = Mix_MusicDuration(music);
  if (seconds > 0) stream->lengthMs = seconds * 1000.0;
#else
  WavSound wav;
  if (LoadWavFile(path, wav) && wav.blockAlign > 0 && wav.sampleRate > 0) {
    // Frames are data bytes over blockAlign: 441,000 bytes, blockAlign 4 and 22050 Hz give 110,250
    // frames, 5000 ms.
    stream->lengthMs = 1000.0 * (wav.data.size() / wav.blockAlign) / wav.sampleRate;
  }
#endif
  return stream;
}

double MusicLengthMs(MusicStream* music) { return music ? music->lengthMs : 0; }

bool PlayMusicFromStart(MusicStream* music) {
  if (!music || OpenCount == 0) return false;
  // The music plays once from its start.
  return Mix_PlayMusic(music->music, 1) == 0;
}

void SetMusicVolume(int volume) {
  if (OpenCount == 0) return;
  volume = std::clamp(volume, 0, 1000);
  // 0 to 1000 maps to 0 to 128: 500 gives 64.
  Mix_VolumeMusic(volume * MIX_MAX_VOLUME / 1000);
}

bool MusicPlaying() { return OpenCount > 0 && Mix_PlayingMusic() != 0; }

void FreeMusic(MusicStream* music) {
  if (!music) return;
  if (OpenCount > 0) Mix_FreeMusic(music->music);  // halts it when it plays
  delete music;
}

// ---- A movie's sound ----------------------------------------------------------

namespace {

std::mutex MovieSoundLock;
std::deque<uint8_t> MovieSoundQueue;
std::vector<uint8_t> MovieSilence;
Mix_Chunk* MovieChunk = nullptr;
int MovieChannel = -1;

// Runs on the mixer's thread: the channel's own (silent) samples are
// replaced by the queued sound.
void FeedMovieSound(int, void* stream, int len, void*) {
  auto* out = static_cast<uint8_t*>(stream);
  size_t want = static_cast<size_t>(len);
  std::lock_guard<std::mutex> hold(MovieSoundLock);
  size_t take = std::min(want, MovieSoundQueue.size());
  std::copy_n(MovieSoundQueue.begin(), take, out);
  MovieSoundQueue.erase(MovieSoundQueue.begin(), MovieSoundQueue.begin() + static_cast<long>(take));
  std::memset(out + take, SilenceByte(), want - take);
}

}  // namespace

bool OpenMovieSound() {
  if (OpenCount == 0) return false;
  // Opening twice keeps the channel already playing.
  if (MovieChannel >= 0) return true;
  ClearMovieSound();
  // 1024 frames of silence looped forever keep the channel, and so the effect, running.
  MovieSilence.assign(static_cast<size_t>(DeviceFormat.bytesPerFrame) * 1024, SilenceByte());
  MovieChunk = Mix_QuickLoad_RAW(MovieSilence.data(), static_cast<Uint32>(MovieSilence.size()));
  if (!MovieChunk) return false;
  MovieChannel = AcquireChannel();
  if (MovieChannel < 0 || !Mix_RegisterEffect(MovieChannel, FeedMovieSound, nullptr, nullptr)) {
    CloseMovieSound();
    return false;
  }
  Mix_Volume(MovieChannel, MIX_MAX_VOLUME);
  if (Mix_PlayChannel(MovieChannel, MovieChunk, -1) != MovieChannel) {
    CloseMovieSound();
    return false;
  }
  return true;
}

void QueueMovieSound(const uint8_t* data, size_t size) {
  // Sound queued while the channel is closed is dropped.
  if (MovieChannel < 0 || !data) return;
  std::lock_guard<std::mutex> hold(MovieSoundLock);
  // A stream that runs far ahead of the picture is cut rather than grown
  // without bound (about ten seconds of sound at most).
  size_t limit = static_cast<size_t>(DeviceFormat.frequency) * DeviceFormat.bytesPerFrame * 10;
  if (MovieSoundQueue.size() + size > limit) return;
  MovieSoundQueue.insert(MovieSoundQueue.end(), data, data + size);
}

size_t QueuedMovieSound() {
  std::lock_guard<std::mutex> hold(MovieSoundLock);
  return MovieSoundQueue.size();
}

void ClearMovieSound() {
  std::lock_guard<std::mutex> hold(MovieSoundLock);
  MovieSoundQueue.clear();
}

void CloseMovieSound() {
  // The channel is given back before its chunk is freed, so the mixer stops reading the silence
  // first.
  if (MovieChannel >= 0) ReturnChannel(MovieChannel);  // halts the channel and drops the effect
  MovieChannel = -1;
  if (MovieChunk) Mix_FreeChunk(MovieChunk);
  MovieChunk = nullptr;
  ClearMovieSound();
}

}  // namespace host
