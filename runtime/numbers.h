// Number conversions used by every command.
//
// Commands take and return doubles. Where an integer is needed the value is
// truncated toward zero; NaN gives 0 and values outside the target range
// saturate, so no caller-supplied double ever reaches an undefined cast.
// The wrap helpers give two's-complement results without signed overflow.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace morvane {

template <class Int>
constexpr Int TruncateTo(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (value >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// The usual case: a 32-bit signed integer.
constexpr int ToInt(double value) { return TruncateTo<int32_t>(value); }
constexpr uint32_t ToUInt32(double value) { return TruncateTo<uint32_t>(value); }
constexpr int64_t ToInt64(double value) { return TruncateTo<int64_t>(value); }

// Truth values cross the command interface as 1.0 and 0.0.
constexpr double Truth(bool b) { return b ? 1.0 : 0.0; }

// Two's-complement arithmetic with defined wrap-around.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Arithmetic shift right of a possibly negative value (sign kept).
constexpr int32_t ShiftRightArith(int32_t v, int s) {
  return v >= 0 ? (v >> s) : static_cast<int32_t>(~(~static_cast<uint32_t>(v) >> s));
}
// Left shift of a possibly negative value, as the bits would move.
constexpr int32_t ShiftLeftWrap(int32_t v, int s) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << s);
}

}  // namespace morvane
