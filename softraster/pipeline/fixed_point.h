// Fixed-point arithmetic of the software renderer.
//
// Provides the number formats every stage shares (16.16 values, 28.4 screen
// positions, 8.24 clip parameters, 16-bit depth), the defined-behaviour
// helpers for wrapping sums, shifts and 64-bit products, the float entry
// conversion, the table-seeded reciprocal, floor division, sine and cosine,
// inverse square root and square root, the 4 x 4 matrix with its product and
// the projection builders.
//
// Relies on the runtime's number helpers (wrap-around and saturating
// truncation, header only). Everything is integer code with
// explicit widths: the handheld has no floating-point unit, so floats are
// turned into fixed point once, where they enter the renderer. Signed
// wrap-around and shifts of negative values never happen on raw operators:
// they go through the helpers below, so the sanitizers stay quiet and a
// 32-bit ARM build computes the same bits.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/numbers.h"

namespace swr {

constexpr int32_t kFixedOne = 0x10000;          // 1.0 in 16.16
constexpr int32_t kFixedHuge = 0x7FFFFFFF;      // the largest 16.16 value
constexpr int32_t kClipOne = 0x1000000;         // 1.0 in 8.24 (clip parameter)
constexpr int32_t kSubpixels = 16;              // 28.4: subpixels per pixel

// The light level that leaves a colour unchanged. The vertex stage makes the
// light varying 0 .. kFullLight (16.16, integer part) and the pixel stage
// multiplies a channel by level / kFullLight with a shift, so full light gives
// exactly the unlit colour.
constexpr int32_t kFullLight = 256;
constexpr int32_t kFullLightShift = 8;

// ---- Defined-behaviour integer helpers ----------------------------------

// The low 32 bits of a 64-bit value, as a signed 32-bit value (wraps).
inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

using morvane::WrapAdd;
using morvane::WrapMul;
using morvane::WrapSub;
inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
inline int64_t WrapAdd64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Shifts: left shifts go through unsigned values (they wrap), right shifts of
// signed values are arithmetic (toward minus infinity).
inline int32_t Shl(int32_t v, int s) { return morvane::ShiftLeftWrap(v, s); }
inline int64_t Shl64(int64_t v, int s) { return static_cast<int64_t>(static_cast<uint64_t>(v) << s); }
inline int32_t Sar(int32_t v, int s) { return v >> s; }
inline int64_t Sar64(int64_t v, int s) { return v >> s; }

// The full signed 64-bit product of two 32-bit values (never overflows).
inline int64_t Mul64(int32_t a, int32_t b) { return static_cast<int64_t>(a) * static_cast<int64_t>(b); }

// Fixed product: (a * b) >> 16 in 64 bits, low 32 bits kept.
inline int32_t FixedMul(int32_t a, int32_t b) { return Low32(Mul64(a, b) >> 16); }

// (a * b) >> s in 64 bits, low 32 bits kept.
inline int32_t MulShift(int32_t a, int32_t b, int s) { return Low32(Mul64(a, b) >> s); }

// Dot sums: the products are added in 64 bits (wrapping, so even four
// extreme products stay defined), then shifted once.
inline int32_t FixedDot3(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
  return Low32(WrapAdd64(WrapAdd64(Mul64(a0, b0), Mul64(a1, b1)), Mul64(a2, b2)) >> 16);
}
inline int32_t FixedDot4(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3,
                         int32_t b3) {
  return Low32(WrapAdd64(WrapAdd64(Mul64(a0, b0), Mul64(a1, b1)), WrapAdd64(Mul64(a2, b2), Mul64(a3, b3))) >> 16);
}

// A 64-bit value saturated into the 32-bit range.
inline int32_t Saturate32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// ---- Entry conversions --------------------------------------------------

// float -> 16.16: the float times 65536 in single precision, truncated toward
// zero. NaN gives 0; values outside the 16.16 range saturate.
inline int32_t FixedFromFloat(float f) { return morvane::TruncateTo<int32_t>(f * 65536.0f); }

// whole number -> 16.16, saturated outside -32768 .. 32767.
inline int32_t FixedFromInt(int32_t v) {
  if (v > 32767) return INT32_MAX;
  if (v < -32768) return INT32_MIN;
  return Shl(v, 16);
}

// (num * 65536) / den with truncation toward zero, saturated to 32 bits,
// without a 64-bit overflow for any 48-bit numerator. den = 0 gives the
// saturated value of num's sign (0 for num = 0).
int32_t FixedQuotient(int64_t num, int64_t den);

// ---- Reciprocal family --------------------------------------------------

// trunc(262144 / (8 + i)): 1/m for the three bits below m's leading one.
extern const uint16_t kReciprocalSeed[8];
// trunc(65536 / sqrt(2 + i / 4)).
extern const uint16_t kInvSqrtSeed[8];
// trunc(65535 * sin(1.5707963 * i / 1023)): a quarter wave.
extern const uint16_t kQuarterSine[1024];

// Seed of 2^32 / m from m's leading bit and the three bits below it. m >= 8.
inline uint32_t ReciprocalSeed(uint32_t m, int z) {
  const uint32_t i = (m >> (28 - z)) & 7u;
  const uint32_t s = static_cast<uint32_t>(kReciprocalSeed[i]) * 4u;
  return z > 16 ? s << (z - 16) : s >> (16 - z);
}

// 1/m for 0 < m < 8 units, where the 16.16 answer exceeds 8192.0: the exact
// quotient 2^32 / m, saturated (m = 1 would be 65536.0).
inline int32_t TinyReciprocal(uint32_t m) {
  const uint64_t q = 0x100000000ull / m;
  return q > 0x7FFFFFFFull ? kFixedHuge : static_cast<int32_t>(q);
}

// The reciprocal family: the table seed and two Newton steps
// s := s (2 - m s), with m s kept to Bits fraction bits (16, or 24 for the
// finer correction). x = 0 gives 0x7FFFFFFF.
template <int Bits>
inline int32_t NewtonReciprocal(int32_t x) {
  if (x == 0) return kFixedHuge;
  const bool negative = x < 0;
  const uint32_t m = negative ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  int32_t s;
  if (m < 8u) {
    s = TinyReciprocal(m);
  } else {
    constexpr int64_t kTwo = int64_t{2} << Bits;
    const int z = std::countl_zero(m);
    const int64_t mm = static_cast<int64_t>(m);
    int64_t seed = static_cast<int64_t>(ReciprocalSeed(m, z));
    int64_t t = kTwo - ((mm * seed) >> (32 - Bits));
    seed = (seed * t) >> Bits;
    t = kTwo - ((mm * seed) >> (32 - Bits));
    s = Low32((seed * t) >> Bits);
  }
  return negative ? WrapNeg(s) : s;
}

// 1/x in 16.16. Exact for powers of two, within a few units elsewhere.
inline int32_t FixedReciprocal(int32_t x) { return NewtonReciprocal<16>(x); }

// 1/x in 16.16 with the correction step in 8.24.
inline int32_t FixedReciprocalPrecise(int32_t x) { return NewtonReciprocal<24>(x); }

// Floor division: q = floor(n / d), r = n - q * d in [0, d). d <= 0 has no
// meaning here and gives q = r = 0.
inline void FloorDivMod(int32_t n, int32_t d, int32_t& q, int32_t& r) {
  if (d <= 0) {
    q = 0;
    r = 0;
    return;
  }
  const int64_t n64 = n;
  int64_t quotient = n64 / d;
  int64_t remainder = n64 % d;
  if (remainder < 0) {
    quotient -= 1;
    remainder += d;
  }
  q = static_cast<int32_t>(quotient);
  r = static_cast<int32_t>(remainder);
}

// Sine and cosine of a 16.16 angle in radians, in 16.16 (-65534 .. 65534).
int32_t FixedSin(int32_t angle);
int32_t FixedCos(int32_t angle);

// 1/sqrt(x) for a 16.16 x: table seed and three Newton steps. x = 0 gives
// 0x7FFFFFFF, exactly 1.0 gives 1.0; a negative x has no root and gives 0.
int32_t FixedInvSqrt(int32_t x);

// sqrt(x) for a 16.16 x >= 0 by six Heron steps (a negative x gives 0).
int32_t FixedSqrt(int32_t x);

// ---- Matrices ------------------------------------------------------------

// 16 elements in 16.16, row-major (element (r, c) at 4r + c), transforming
// column vectors: p' = M p, translation in elements 3, 7 and 11.
struct FixedMatrix {
  int32_t m[16];

  int32_t& operator[](int i) { return m[i]; }
  const int32_t& operator[](int i) const { return m[i]; }
  bool operator==(const FixedMatrix&) const = default;

  static FixedMatrix Identity() {
    FixedMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = kFixedOne;
    return r;
  }
};

// a x b: each element one 64-bit dot sum of four products, shifted once.
FixedMatrix MultiplyMatrices(const FixedMatrix& a, const FixedMatrix& b);

// Projection builders, all bounds in 16.16. Equal opposite bounds (a zero
// divisor) give the identity, as does a perspective of angle or aspect 0.
void BuildOrthoMatrix(FixedMatrix& out, int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t nearZ,
                      int32_t farZ);
void BuildFrustumMatrix(FixedMatrix& out, int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t nearZ,
                        int32_t farZ);
// fovy in 16.16 degrees; aspect, near and far in 16.16.
void BuildPerspectiveMatrix(FixedMatrix& out, int32_t fovy, int32_t aspect, int32_t nearZ, int32_t farZ);

}  // namespace swr
