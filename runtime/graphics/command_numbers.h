// The number conversions that the drawing commands (2D and 3D) share beyond
// numbers.h: positions and sizes to single precision, colours 0xBBGGRR as
// the low 32 bits of the truncated value (so 4294967295 and -1 are both
// 0xFFFFFFFF).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "runtime/numbers.h"

namespace morvane {

// Single precision, saturated at the largest finite float.
inline float ToFloat(double value) {
  if (std::isnan(value) || std::isinf(value)) return static_cast<float>(value);
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// The low 32 bits of the colour truncated toward zero.
inline int32_t ToColour(double value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ToInt64(value))));
}

}  // namespace morvane
