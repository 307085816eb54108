/*
 * Holds at most one SDL_mixer stream in CurrentMusic. PLAYMUSIC frees the old stream, resolves the
 * name through the music archive and the case-blind lookup, then loops the new one. HaltMusic
 * frees the stream and clears the stored volume. MusicVolume caches the last volume set, -1 when
 * none, so SetMusicVolume can skip repeats.
 */
#include "music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <string>

#include "handheld_files.h"
#include "runtime/numbers.h"
#include "runtime/packed_media.h"

EngineString MusicFileName;
double MusicVolume = -1.0;

namespace {
Mix_Music* CurrentMusic = nullptr;

void FreeMusic() {
  if (CurrentMusic) Mix_FreeMusic(CurrentMusic);
  CurrentMusic = nullptr;
}
}  // namespace

void PLAYMUSIC(const EngineString& file) {
  MusicVolume = -1.0;
  FreeMusic();
  MusicFileName = file;
  char resolved[MediaArchive::kPathSize] = {};
  // When the archive has no match, MusicVolume stays -1 and nothing plays.
  if (!OpenPackedMedia(MusicPackRecord, MusicFileName.CStr(), resolved)) return;
  std::string found;
  if (GetNoCaseName4Input(resolved, found)) CurrentMusic = Mix_LoadMUS(found.c_str());
  if (CurrentMusic) {
    Mix_PlayMusic(CurrentMusic, -1);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
  } else {
    std::puts("PLAYMUSIC:");
    std::puts(SDL_GetError());
  }
  // This is set even when loading failed, so a following SetMusicVolume(1.0) changes nothing.
  MusicVolume = 1.0;
  Mix_VolumeMusic(MIX_MAX_VOLUME);
}

void SetMusicVolume(double volume) {
  if (volume == MusicVolume) return;
  MusicVolume = volume;
  // Clamped before it becomes an integer: out of range or NaN is not a
  // volume the mixer can take.
  double v = volume >= 0 ? (volume <= 1 ? volume : 1.0) : 0.0;
  Mix_VolumeMusic(morvane::ToInt(v * MIX_MAX_VOLUME));
}

void HaltMusic() {
  MusicVolume = -1.0;
  FreeMusic();
}
