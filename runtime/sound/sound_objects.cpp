/*
 * Creates the device and slot table only when missing; release frees the slots, last first, before
 * it closes the device.
 */
#include "sound_objects.h"

#include "sound_device.h"

SoundDevice* SoundOutput = nullptr;
SoundSlot* SoundSlots = nullptr;

void CreateSoundObjects() {
  if (!SoundOutput) SoundOutput = new SoundDevice;
  if (!SoundSlots) SoundSlots = new SoundSlot[kSoundSlotCount];
}

void ReleaseSoundObjects() {
  if (SoundSlots) {
    for (int i = kSoundSlotCount - 1; i >= 0; --i) SoundSlots[i].Release();
    delete[] SoundSlots;
    SoundSlots = nullptr;
  }
  if (SoundOutput) {
    SoundOutput->Close();
    delete SoundOutput;
    SoundOutput = nullptr;
  }
}
