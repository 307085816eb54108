// WAV reader: the PCM sound of a RIFF WAVE file, for the sound slots.
//
// Reads the 12-byte RIFF header and the "fmt " chunk, skips the rest of a
// long "fmt " chunk and an optional "fact" chunk by seeking, and takes the
// "data" chunk that must follow. Nothing the file says about lengths is
// trusted: every chunk must fit inside the file, and a format whose block
// alignment does not match its channels and sample size is refused, so what
// is handed on can be played as it is. Relies on the host path helpers.
#pragma once

#include <cstdint>
#include <vector>

struct WavSound {
  uint16_t channels = 0;       // 1 or 2 (a file with fewer than 2 counts as mono)
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;     // bytes per sample frame: channels x bits / 8
  uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
  std::vector<uint8_t> data;   // whole frames only
};

// Reads the sound from an open descriptor positioned anywhere (the reader
// seeks to the start). False, with `sound` unspecified, for anything that is
// not a playable PCM WAVE stream.
bool ReadWav(int fd, WavSound& sound);

// Opens the named file through the host's name lookup and reads it.
bool LoadWavFile(const char* name, WavSound& sound);
