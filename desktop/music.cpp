#include "music.h"

#include <string>

#include "runtime/binding.h"
#include "runtime/host_paths.h"
#include "runtime/numbers.h"
#include "runtime/packed_media.h"
#include "runtime/program_control.h"

host::MusicStream* MusicWindow = nullptr;
double MusicDue = 0;
double MusicVolume = -1;
EngineString MusicFileName;

namespace {

// The piece's length in milliseconds; pieces that are shorter, or whose
// length cannot be told, count as half a second.
double LoopLength() {
  double length = host::MusicLengthMs(MusicWindow);
  return length < 500 ? 500 : length;
}

}  // namespace

void HaltMusic() {
  MusicVolume = -1;
  MusicDue = 0;
  host::FreeMusic(MusicWindow);
  MusicWindow = nullptr;
}

void PLAYMUSIC(const EngineString& file) {
  HaltMusic();
  MusicFileName = file;
  MusicFileName.Reserve(MediaArchive::kPathSize);
  char resolved[MediaArchive::kPathSize] = {};
  if (!OpenPackedMedia(MusicPackRecord, file.CStr(), resolved)) return;
  MusicFileName = resolved;

  std::string path;
  if (morvane::ResolveHostPath(resolved, path)) MusicWindow = host::LoadMusic(path.c_str());
  // A piece that could not be loaded still gets its due time: the restarts
  // then find nothing to play, as with any other unplayable file.
  MusicDue = GetTimerMs() + LoopLength();
  host::PlayMusicFromStart(MusicWindow);
  SetMusicVolume(1);
  PlatformClearPause();
}

void SetMusicVolume(double volume) {
  if (volume == MusicVolume) return;
  MusicVolume = volume;
  if (MusicWindow) host::SetMusicVolume(morvane::ToInt(volume * 1000));
}

void RestartMusicIfDue() {
  if (!(MusicDue > 0) || GetTimerMs() < MusicDue) return;
  MusicDue = GetTimerMs() + LoopLength();
  host::PlayMusicFromStart(MusicWindow);
}
