// The sound objects both programs' start-up makes: the one sound device and
// the table of slots, with the range of slots the sound commands reach.
// Each binding's sound_device.h defines the two classes and includes this.
#pragma once

class SoundDevice;
class SoundSlot;

constexpr int kSoundSlotCount = 256;
// The highest slot the sound commands reach.
constexpr int kLastCommandSlot = 127;

// The one sound device and the table of kSoundSlotCount slots; null before
// start-up and after shutdown.
extern SoundDevice* SoundOutput;
extern SoundSlot* SoundSlots;

// Start-up: constructs the device and the empty slots. Shutdown: releases
// every slot from the last to the first, frees the table, closes and
// deletes the device.
void CreateSoundObjects();
void ReleaseSoundObjects();
