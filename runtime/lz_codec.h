// LzCodec: packs and unpacks byte buffers in one of two modes.
//
// Mode 0 is the engine's own LZ format: blocks of one flag byte and up to 8
// items, each a literal byte or a 2-byte match (3..17 bytes at a distance of
// up to 2047 in a 2048-byte ring); a match whose first byte is 0 ends it.
// Mode 1 is a little-endian 32-bit decoded length followed by LZO1X data,
// made with LZO1X-1 and read with LZO's bounds-checked decoder (liblzo2).
// The codec owns its output; read it through Output()/OutputLength() until
// the next Reset, Decode or Encode. Main thread only: the mode-1 encoder
// shares one static work area.
#pragma once

#include <cstdint>

class LzCodec {
 public:
  static constexpr int kRingSize = 2048;
  static constexpr int kBuckets = 4096;
  static constexpr int kChainLength = 16;
  static constexpr int kMinMatch = 3;
  static constexpr int kMaxMatch = 17;
  static constexpr int kMaxDistance = 2047;

  LzCodec();
  ~LzCodec();
  LzCodec(const LzCodec&) = delete;
  LzCodec& operator=(const LzCodec&) = delete;

  // Frees the output; length and ring position back to 0.
  void Reset();
  // Appends one byte to the output and to the ring.
  void PutByte(uint8_t value);
  // Puts position at the front of the bucket of (b0, b1); the oldest entry
  // of that bucket drops out.
  void InsertHash(uint8_t b0, uint8_t b1, int32_t position);
  // Replace the output by the decoded or encoded form of data. Both return
  // the output length; mode-1 decoding returns 0 on a damaged stream (see
  // Succeeded to tell that from an empty one).
  int32_t Decode(const uint8_t* data, int32_t size);
  int32_t Encode(const uint8_t* data, int32_t size);

  // False after a Decode that met a damaged stream.
  bool Succeeded() const { return succeeded; }
  const uint8_t* Output() const { return output; }
  int32_t OutputLength() const { return outputLength; }

  static int BucketOf(uint8_t b0, uint8_t b1) { return ((b0 & 63) << 6) | (b1 & 63); }

  int32_t hashChains[kBuckets][kChainLength];
  uint8_t* output = nullptr;
  int32_t outputLength = 0;
  uint8_t ring[kRingSize] = {};
  uint16_t ringPos = 0;
  int32_t mode = 0;

 private:
  void StartOutput();
  void Grow();
  void AppendBytes(const uint8_t* bytes, int count);
  void DecodeOwn(const uint8_t* data, int32_t size);
  void EncodeOwn(const uint8_t* data, int32_t size);
  void DecodeLzo(const uint8_t* data, int32_t size);
  void EncodeLzo(const uint8_t* data, int32_t size);

  int32_t capacity = 0;
  bool succeeded = true;
};
