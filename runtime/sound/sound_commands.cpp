#include "sound_commands.h"

#include <algorithm>
#include <cmath>

#include "runtime/numbers.h"
#include "runtime/packed_media.h"
#include "sound_device.h"

using morvane::ToInt;

namespace {

// The slot a command addresses: truncated, above the last command slot
// limited to it; -1 for a negative slot or no table.
int CommandSlot(double slot) {
  if (!SoundSlots) return -1;
  int n = ToInt(slot);
  if (n < 0) return -1;
  return std::min(n, kLastCommandSlot);
}

}  // namespace

double LoadSoundSlot(const EngineString& name, double slot, double voices) {
  int n = CommandSlot(slot);
  if (n < 0) return 0;
  // Resolved into a buffer of the command's own: the caller's text stays.
  char resolved[MediaArchive::kPathSize] = {};
  const char* path = OpenPackedMedia(MediaPackRecord, name.CStr(), resolved) ? resolved : name.CStr();
  return SoundSlots[n].Load(SoundOutput, path, ToInt(voices));
}

double PlaySoundSlot(double slot, double pan, double volume) {
  int n = CommandSlot(slot);
  if (n < 0) return -1;
  int centibelPan = ToInt(std::clamp(pan, -1.0, 1.0) * 10000.0);
  int percent = ToInt(std::clamp(volume * 100.0, 0.0, 100.0));
  int voice = SoundSlots[n].Play(centibelPan, percent, 0);
  if (voice < 0) return voice;
  // The channel carries the slot actually played, so the query finds it.
  return voice + 256.0 * n;
}

double IsSoundChannelPlaying(double channel) {
  if (!SoundSlots || std::isnan(channel) || channel < 0) return 0;
  int k = ToInt(channel);
  int slot = k >> 8;
  if (slot >= kSoundSlotCount) return 0;
  return morvane::Truth(SoundSlots[slot].IsPlaying(k & 255) != 0);
}

void StopAllSounds() {
  if (!SoundSlots) return;
  for (int i = 0; i <= kLastCommandSlot; ++i) SoundSlots[i].Stop();
}
