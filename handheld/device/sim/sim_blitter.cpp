// The simulated blitter: the operations the binding programs, run in
// software on the block that stands for upper memory. Physical addresses are
// translated into the block; an operation whose rectangle would reach
// outside an allocated run or a framebuffer is refused and reported, since
// the sanitizers cannot see inside the block.
#include <algorithm>
#include <cstdio>
#include <string>

#include "sim_state.h"

namespace gp2x::sim {
namespace {

// Word offsets of the blitter's registers.
enum : uint32_t {
  kDestControl = 0x00 / 4,
  kDestAddress = 0x04 / 4,
  kDestStride = 0x08 / 4,
  kSourceControl = 0x0C / 4,
  kSourceAddress = 0x10 / 4,
  kSourceStride = 0x14 / 4,
  kPatternControl = 0x20 / 4,
  kPatternForeground = 0x24 / 4,
  kSize = 0x2C / 4,
  kOperation = 0x30 / 4,
};

constexpr uint32_t kOddPixel = 0x10;   // the first pixel is the word's second
constexpr uint32_t kKeyEnable = 0x800;  // skip source pixels equal to the key

// The rectangle of pixels an operation reads or writes: its first pixel's
// physical address, the bytes between rows, the size.
struct Area {
  uint32_t first;
  uint32_t stride;
  uint32_t width, height;
};

Area AreaOf(uint32_t address, uint32_t control, uint32_t stride, uint32_t size) {
  return {(address & ~3u) + ((control & kOddPixel) ? 2u : 0u), stride, size & 0xFFFF, size >> 16};
}

// True when every byte of the area lies in one framebuffer or one run of
// upper memory that the allocator has handed out.
bool Permitted(const State& s, const Area& a) {
  const uint64_t start = a.first;
  const uint64_t end = start + uint64_t{a.height - 1} * a.stride + uint64_t{a.width} * 2;
  for (uint32_t fb : {kFramebuffer0, kFramebuffer1})
    if (start >= fb && end <= uint64_t{fb} + kFramebufferBytes) return true;
  auto it = s.runs.upper_bound(a.first);
  if (it == s.runs.begin()) return false;
  --it;
  return start >= it->first && end <= uint64_t{it->first} + it->second;
}

std::string Describe(const char* what, const Area& a) {
  char text[128];
  std::snprintf(text, sizeof text, "%s 0x%08X stride %u size %ux%u", what, a.first, a.stride, a.width, a.height);
  return text;
}

void Refuse(State& s, const std::string& why) {
  s.refused++;
  s.lastRefusal = why;
  std::fprintf(stderr, "gp2x-sim: blitter refused: %s\n", why.c_str());
  AddRecord("refused " + why);
}

// The first pixel of a row of a permitted area.
uint16_t* Row(State& s, const Area& a, uint32_t row) {
  const uint64_t at = uint64_t{a.first} + uint64_t{row} * a.stride - kUpperPhysical;
  return reinterpret_cast<uint16_t*>(s.memory + at);
}

}  // namespace

void RunBlitter() {
  State& s = Sim();
  const uint32_t* w = s.blitter;
  const uint32_t operation = w[kOperation];
  const uint32_t rop = operation & 0xFF;
  const Area dest = AreaOf(w[kDestAddress], w[kDestControl], w[kDestStride], w[kSize]);
  if (rop == 0xAA || dest.width == 0 || dest.height == 0) return;  // the destination stays

  if (rop == 0xF0) {
    if (!Permitted(s, dest)) return Refuse(s, Describe("fill", dest));
    const uint16_t colour = static_cast<uint16_t>(w[kPatternForeground]);
    for (uint32_t y = 0; y < dest.height; y++) std::fill_n(Row(s, dest, y), dest.width, colour);
    return;
  }
  if (rop == 0xCC) {
    Area source = AreaOf(w[kSourceAddress], w[kSourceControl], w[kSourceStride], w[kSize]);
    if (!Permitted(s, dest)) return Refuse(s, Describe("copy to", dest));
    if (!Permitted(s, source)) return Refuse(s, Describe("copy from", source));
    const bool keyed = operation & kKeyEnable;
    const uint16_t key = static_cast<uint16_t>(operation >> 16);
    for (uint32_t y = 0; y < dest.height; y++) {
      const uint16_t* from = Row(s, source, y);
      uint16_t* to = Row(s, dest, y);
      for (uint32_t x = 0; x < dest.width; x++) {
        const uint16_t p = from[x];
        if (!keyed || p != key) to[x] = p;
      }
    }
    return;
  }
  char text[48];
  std::snprintf(text, sizeof text, "operation 0x%08X", operation);
  Refuse(s, text);
}

}  // namespace gp2x::sim
