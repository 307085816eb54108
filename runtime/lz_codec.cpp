#include "lz_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <lzo/lzo1x.h>

#include "error_state.h"

namespace {

constexpr int32_t kGrowStep = 1024;
constexpr double kAllocationFailed = 7;
// LZO1X spends at least one input byte per 255 output bytes of a run, so a
// declared length beyond this many bytes per input byte cannot be genuine.
constexpr int64_t kLzoMaxExpansion = 256;
// Inputs shorter than this are stored as one literal run, as LZO1X-1 does.
constexpr int32_t kLzoShortInput = 14;
constexpr uint8_t kLzoEndMarker[3] = {0x11, 0, 0};

constexpr int kTripleBits = 16;

uint32_t TripleKey(const uint8_t* p) {
  const uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  return (v * 2654435761u) >> (32 - kTripleBits);
}

bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

void PutInt32(uint8_t* out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}

int32_t GetInt32(const uint8_t* in) {
  uint32_t v = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
  return static_cast<int32_t>(v);
}

}  // namespace

LzCodec::LzCodec() { std::fill(&hashChains[0][0], &hashChains[0][0] + kBuckets * kChainLength, -1); }

LzCodec::~LzCodec() { std::free(output); }

void LzCodec::Reset() {
  std::free(output);
  output = nullptr;
  outputLength = 0;
  capacity = 0;
  ringPos = 0;
}

void LzCodec::StartOutput() {
  Reset();
  succeeded = true;
}

// The output grows in steps of 1024 bytes. realloc lets large blocks grow in
// place, so a long output is not copied over and over.
void LzCodec::Grow() {
  int64_t wanted = static_cast<int64_t>(capacity) + kGrowStep;
  if (wanted > INT32_MAX) FailWithError(kAllocationFailed);
  void* block = std::realloc(output, static_cast<size_t>(wanted));
  if (!block) FailWithError(kAllocationFailed);
  output = static_cast<uint8_t*>(block);
  capacity = static_cast<int32_t>(wanted);
}

void LzCodec::PutByte(uint8_t value) {
  if (outputLength >= capacity) Grow();
  output[outputLength++] = value;
  ring[ringPos] = value;
  ringPos = static_cast<uint16_t>((ringPos + 1) & (kRingSize - 1));
}

void LzCodec::AppendBytes(const uint8_t* bytes, int count) {
  for (int k = 0; k < count; ++k) PutByte(bytes[k]);
}

void LzCodec::InsertHash(uint8_t b0, uint8_t b1, int32_t position) {
  int32_t* chain = hashChains[BucketOf(b0, b1)];
  std::memmove(chain + 1, chain, (kChainLength - 1) * sizeof(int32_t));
  chain[0] = position;
}

int32_t LzCodec::Decode(const uint8_t* data, int32_t size) {
  StartOutput();
  if (!data || size < 0) size = 0;
  if (mode == 1)
    DecodeLzo(data, size);
  else
    DecodeOwn(data, size);
  return succeeded ? outputLength : 0;
}

int32_t LzCodec::Encode(const uint8_t* data, int32_t size) {
  StartOutput();
  if (!data || size < 0) size = 0;
  if (mode == 1)
    EncodeLzo(data, size);
  else
    EncodeOwn(data, size);
  return outputLength;
}

// Every read is checked against the end of the input: a stream cut short
// simply ends there with what was decoded so far.
void LzCodec::DecodeOwn(const uint8_t* data, int32_t size) {
  int32_t pos = 0;
  while (pos < size) {
    const uint8_t flags = data[pos++];
    for (int bit = 0x80; bit != 0; bit >>= 1) {
      if (pos >= size) return;
      if ((flags & bit) == 0) {
        PutByte(data[pos++]);
        continue;
      }
      const uint8_t b0 = data[pos++];
      if (b0 == 0) return;
      if (pos >= size) return;
      const uint8_t b1 = data[pos++];
      const int length = (b0 & 15) + 2;
      const int distance = (b0 >> 4) * 128 + b1;
      for (int k = 0; k < length; ++k) PutByte(ring[(ringPos - distance) & (kRingSize - 1)]);
    }
  }
}

void LzCodec::EncodeOwn(const uint8_t* data, int32_t n) {
  std::fill(&hashChains[0][0], &hashChains[0][0] + kBuckets * kChainLength, -1);

  // The block being gathered: a flag byte and up to 8 items of 1 or 2 bytes.
  uint8_t block[1 + 8 * 2];
  int blockBytes = 1;
  int items = 0;
  block[0] = 0;
  // Positions below `indexed` are chained by their first three bytes, for
  // the window scan; filled only as far as a scan needs.
  std::vector<int32_t> previousTriple(static_cast<size_t>(n));
  std::vector<int32_t> tripleHeads(size_t{1} << kTripleBits, -1);
  int32_t indexed = 0;

  bool wroteBlock = false;
  auto finishItem = [&] {
    if (++items == 8) {
      wroteBlock = true;
      AppendBytes(block, blockBytes);
      block[0] = 0;
      blockBytes = 1;
      items = 0;
    }
  };
  auto literal = [&](uint8_t value) {
    block[blockBytes++] = value;
    finishItem();
  };
  auto match = [&](int length, int distance) {
    block[0] |= static_cast<uint8_t>(0x80 >> items);
    block[blockBytes++] = static_cast<uint8_t>((distance >> 7) * 16 + (length - 2));
    block[blockBytes++] = static_cast<uint8_t>(distance & 127);
    finishItem();
  };
  // The byte after p, or 0 past the end: only the last position lacks one,
  // and no later search looks it up.
  auto next = [&](int32_t p) -> uint8_t { return p + 1 < n ? data[p + 1] : 0; };
  auto matchLength = [&](int32_t candidate, int32_t i, int limit) {
    int length = 0;
    while (length < limit && data[candidate + length] == data[i + length]) ++length;
    return length;
  };

  if (n > 0) {
    literal(data[0]);
    InsertHash(data[0], next(0), 0);
  }
  for (int32_t i = 1; i < n;) {
    const int limit = std::min<int32_t>(kMaxMatch, n - i);
    int best = 0;
    int32_t bestPos = -1;
    if (limit >= kMinMatch) {
      const int32_t windowStart = std::max<int32_t>(0, i - kMaxDistance);
      const int32_t* chain = hashChains[BucketOf(data[i], data[i + 1])];
      int examined = 0;
      for (; examined < kChainLength; ++examined) {
        const int32_t candidate = chain[examined];
        if (candidate < windowStart) break;
        const int length = matchLength(candidate, i, limit);
        if (length > best) {
          best = length;
          bestPos = candidate;
          if (best == limit) break;
        }
      }
      if (examined == kChainLength && best < limit) {
        // The chain is used up: scan the rest of the window, most recent
        // first. Only a candidate of at least 3 bytes can make the result a
        // match, and the strictly longer rule keeps the most recent of equal
        // lengths, so the scan may visit just the positions whose first three
        // bytes equal those at i: it walks their chain instead of the window.
        for (; indexed < i; ++indexed) {
          const uint32_t k = TripleKey(data + indexed);
          previousTriple[indexed] = tripleHeads[k];
          tripleHeads[k] = indexed;
        }
        const int32_t scanStart = chain[kChainLength - 1];
        for (int32_t candidate = tripleHeads[TripleKey(data + i)]; candidate >= windowStart;
             candidate = previousTriple[candidate]) {
          if (candidate >= scanStart || std::memcmp(data + candidate, data + i, 3) != 0) continue;
          const int length = matchLength(candidate, i, limit);
          if (length > best) {
            best = length;
            bestPos = candidate;
            if (best == limit) break;
          }
        }
      }
    }
    if (best < kMinMatch) {
      literal(data[i]);
      InsertHash(data[i], next(i), i);
      ++i;
    } else {
      match(best, i - bestPos);
      for (int32_t p = i; p < i + best; ++p) InsertHash(data[p], next(p), p);
      i += best;
    }
  }

  if (items == 0 && wroteBlock) {
    // The last block is full and already written: the marker starts its own.
    const uint8_t end[2] = {0xFF, 0};
    AppendBytes(end, 2);
  } else {
    block[0] |= static_cast<uint8_t>(0x80 >> items);
    block[blockBytes++] = 0;
    AppendBytes(block, blockBytes);
  }
}

void LzCodec::DecodeLzo(const uint8_t* data, int32_t size) {
  if (size < 4 || !LzoReady()) {
    succeeded = false;
    return;
  }
  const int32_t declared = GetInt32(data);
  const int64_t packed = size - 4;
  // The declared length decides the allocation, so it must be one that the
  // packed bytes can really produce.
  if (declared < 0 || declared > packed * kLzoMaxExpansion) {
    succeeded = false;
    return;
  }
  output = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max<int32_t>(declared, 1))));
  if (!output) FailWithError(kAllocationFailed);
  capacity = declared;
  lzo_uint produced = static_cast<lzo_uint>(declared);
  const int result = lzo1x_decompress_safe(data + 4, static_cast<lzo_uint>(packed), output, &produced, nullptr);
  outputLength = static_cast<int32_t>(std::min<lzo_uint>(produced, static_cast<lzo_uint>(declared)));
  // A stream that ends early is as damaged as one that runs over.
  if (result != LZO_E_OK || outputLength != declared) succeeded = false;
}

void LzCodec::EncodeLzo(const uint8_t* data, int32_t n) {
  // Room for LZO1X-1's worst case: every byte a literal plus run headers.
  const size_t room = 4 + static_cast<size_t>(n) + static_cast<size_t>(n) / 16 + 64 + 3;
  if (room > INT32_MAX) FailWithError(kAllocationFailed);
  output = static_cast<uint8_t*>(std::malloc(room));
  if (!output) FailWithError(kAllocationFailed);
  capacity = static_cast<int32_t>(room);
  PutInt32(output, n);
  uint8_t* op = output + 4;
  if (n < kLzoShortInput) {
    if (n > 0) {
      *op++ = static_cast<uint8_t>(17 + n);
      std::memcpy(op, data, static_cast<size_t>(n));
      op += n;
    }
    std::memcpy(op, kLzoEndMarker, sizeof kLzoEndMarker);
    op += sizeof kLzoEndMarker;
    outputLength = static_cast<int32_t>(op - output);
    return;
  }
  static lzo_align_t workMemory[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];
  lzo_uint packed = 0;
  if (!LzoReady() || lzo1x_1_compress(data, static_cast<lzo_uint>(n), op, &packed, workMemory) != LZO_E_OK) {
    succeeded = false;
    outputLength = 0;
    return;
  }
  outputLength = static_cast<int32_t>(4 + packed);
}
