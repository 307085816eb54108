/*
 * Provides the maths commands: trigonometry in degrees over the C library, clamped inverse
 * functions, truncating integer modulo, fast approximations that make no library call, and random
 * integers. Every random draw goes through the one ISAAC generator. Seed spreads a 32-bit value
 * over its 256 memory words with Mix, then runs a cycle. Next rewrites all 256 words, and
 * GetRandomInt reduces the first of them to the asked range. StartupSeed picks the value the
 * generator is seeded with.
 */
#include "maths.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "numbers.h"

IsaacGenerator RandomGenerator;

uint32_t StartupSeed(uint32_t clockSeed) {
  const char* text = std::getenv("MORVANE_RANDOM_SEED");
  if (!text || !*text) return clockSeed;
  errno = 0;
  char* end = nullptr;
  // strtoull would also accept leading spaces and a minus sign (turning "-1" into a huge value),
  // so only text that starts with a digit is parsed; any other text leaves end null and is
  // rejected below.
  const unsigned long long value = *text >= '0' && *text <= '9' ? std::strtoull(text, &end, 10) : 0;
  if (!end || errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) {
    // A replay that meant to fix the seed would otherwise differ unnoticed.
    std::fprintf(stderr, "MORVANE_RANDOM_SEED=%s: not a whole number from 0 to 4294967295; the seed comes from the clock\n",
                 text);
    return clockSeed;
  }
  return static_cast<uint32_t>(value);
}

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The integer-bit estimate of 1 / sqrt(x) refined by one Newton step.
float InvSqrtEstimate(float x) {
  const int32_t bits = std::bit_cast<int32_t>(x);
  // The wrap and arithmetic-shift helpers keep this integer step free of signed overflow for any
  // bit pattern, negative inputs included.
  const int32_t guess = morvane::WrapSub(0x5F3759D5, morvane::ShiftRightArith(bits, 1));
  const float y = std::bit_cast<float>(guess);
  return y * (1.5f - (x * 0.5f) * y * y);
}

}  // namespace

double SineDeg(double x) { return std::sin(x * kRadiansPerDegree); }
double CosineDeg(double x) { return std::cos(x * kRadiansPerDegree); }
double TangentDeg(double x) { return std::tan(x * kRadiansPerDegree); }

double ArcSineDeg(double x) {
  if (x >= 1) return 90;
  if (x <= -1) return -90;
  return std::asin(x) * kDegreesPerRadian;
}

double ArcCosineDeg(double x) {
  if (x >= 1) return 0;
  if (x <= -1) return 180;
  return std::acos(x) * kDegreesPerRadian;
}

double ArcTangentDeg(double y, double x) { return std::atan2(y, x) * kDegreesPerRadian; }
double Power(double x, double y) { return std::pow(x, y); }
double SquareRoot(double x) { return std::sqrt(x); }
double AbsoluteValue(double x) { return x < 0 ? -x : x; }

// Both sides are truncated first, and % keeps the dividend's sign: 7.9 and -2.5 give 7 % -2 = 1,
// while -7 and 2 give -1.
double IntegerModulo(double a, double b) {
  const int32_t dividend = morvane::ToInt(a);
  const int32_t divisor = morvane::ToInt(b);
  if (divisor == 0) return 0;
  // The one quotient that does not fit: its remainder is 0.
  if (divisor == -1) return 0;
  return dividend % divisor;
}

double GetRandomInt(double n) {
  if (!(n > 0)) return 0;
  // At n of 2^32 - 1 or more the modulus is 2^32: every word is a result.
  const uint64_t modulus = static_cast<uint64_t>(morvane::ToUInt32(n)) + 1;
  return static_cast<double>(RandomGenerator.Next() % modulus);
}

double FastSineDeg(double angle) {
  // Folding by remainder gives what repeated subtraction of 360 gives (an
  // angle above 360 lands in (0, 360], a negative one in [0, 360]) without a
  // loop whose length depends on the angle. Infinity folds to NaN.
  if (angle > 360) {
    angle = std::fmod(angle, 360.0);
    if (angle == 0) angle = 360;
  } else if (angle < 0) {
    angle = std::fmod(angle, 360.0);
    if (angle < 0) angle += 360;
  }
  // Angles in (180, 360] become negative, so the odd formula below yields the lower half of the
  // wave: 270 becomes -90, giving about -1; 720 folds to 360, becomes -180 and gives about 0.
  if (angle > 180) angle = 180 - angle;
  const double r = angle / 57.296;
  const double y = 1.2732 * r - 0.4053 * r * AbsoluteValue(r);
  return y + 0.225 * (y * AbsoluteValue(y) - y);
}

double FastCosineDeg(double angle) { return FastSineDeg(angle + 90); }

float FastInvSqrt(float x) { return InvSqrtEstimate(x); }

// The estimate works in float, so x is narrowed first and a large or finely given double loses
// digits before the root is taken.
double FastSqrt(double x) { return 1.0 / InvSqrtEstimate(static_cast<float>(x)); }

// ---------------------------------------------------------------------------

uint32_t IsaacGenerator::Next() {
  cc = cc + 1;
  bb = bb + cc;
  for (int i = 0; i < 256; ++i) {
    const uint32_t x = memory[i];
    switch (i & 3) {
      case 0: aa ^= aa << 13; break;
      case 1: aa ^= aa >> 6; break;
      case 2: aa ^= aa << 2; break;
      default: aa ^= aa >> 16; break;
    }
    aa = aa + memory[(i + 128) & 255];
    const uint32_t y = memory[(x >> 2) & 255] + aa + bb;
    memory[i] = y;
    bb = memory[(y >> 10) & 255] + x;
    results[i] = bb;
  }
  return results[0];
}

void IsaacGenerator::Mix(uint32_t (&w)[8]) {
  w[0] ^= w[1] << 11; w[3] += w[0]; w[1] += w[2];
  w[1] ^= w[2] >> 2;  w[4] += w[1]; w[2] += w[3];
  w[2] ^= w[3] << 8;  w[5] += w[2]; w[3] += w[4];
  w[3] ^= w[4] >> 16; w[6] += w[3]; w[4] += w[5];
  w[4] ^= w[5] << 10; w[7] += w[4]; w[5] += w[6];
  w[5] ^= w[6] >> 4;  w[0] += w[5]; w[6] += w[7];
  w[6] ^= w[7] << 8;  w[1] += w[6]; w[7] += w[0];
  w[7] ^= w[0] >> 9;  w[2] += w[7]; w[0] += w[1];
}

uint32_t IsaacGenerator::Seed(uint32_t s) {
  aa = bb = cc = 0;
  uint32_t w[8];
  for (uint32_t& word : w) word = 0x9e3779b9u;

  for (int q = 0; q < 32; ++q) {
    w[0] += s;
    Mix(w);
    for (int k = 0; k < 8; ++k) memory[8 * q + k] = w[k];
  }
  for (int round = 0; round < 4; ++round) Mix(w);
  for (int q = 0; q < 32; ++q) {
    for (int k = 0; k < 8; ++k) w[k] += results[8 * q + k];
    Mix(w);
    for (int k = 0; k < 8; ++k) memory[8 * q + k] = w[k];
  }
  for (int q = 0; q < 32; ++q) {
    for (int k = 0; k < 8; ++k) w[k] += memory[8 * q + k];
    Mix(w);
    for (int k = 0; k < 8; ++k) memory[8 * q + k] = w[k];
  }
  // Running one cycle leaves results filled and the counters moved on, so the first Next after
  // Seed continues from that state.
  return Next();
}
