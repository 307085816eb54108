// Fixed-point arithmetic: the functions against double-precision references
// over tables of edge values, and the worked values the renderer relies on.
#include "softraster/pipeline/fixed_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace {

using namespace swr;

constexpr double kOne = 65536.0;

TEST(FixedPoint, FloatEntrySaturatesInsteadOfOverflowing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    int32_t out;
  } cases[] = {
      {0.5f, 32768},         {-0.5f, -32768},      {1.0f / 3.0f, 21845},   {1.00001f, 65536},
      {-1.00001f, -65536},   {32767.0f, 32767 << 16}, {32768.0f, INT32_MAX}, {-32768.0f, INT32_MIN},
      {40000.0f, INT32_MAX}, {-1e30f, INT32_MIN},  {inf, INT32_MAX},       {-inf, INT32_MIN},
      {nan, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedFromFloat(c.in), c.out) << c.in;
  EXPECT_EQ(FixedFromInt(320), 320 << 16);
  EXPECT_EQ(FixedFromInt(-32768), INT32_MIN);
  EXPECT_EQ(FixedFromInt(40000), INT32_MAX);
  EXPECT_EQ(FixedFromInt(-40000), INT32_MIN);
}

TEST(FixedPoint, ReciprocalWorkedValues) {
  struct Case {
    int32_t in, out;
  } cases[] = {
      {0x10000, 0x10000}, {0x20000, 0x8000}, {0x8000, 0x20000},      {0x30000, 21845},
      {-0x20000, -0x8000}, {0x7FFFFFFF, 2},   {0, 0x7FFFFFFF},        {100 << 16, 655},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FixedReciprocal(c.in), c.out) << c.in;
    EXPECT_EQ(FixedReciprocalPrecise(c.in), c.out) << c.in;
  }
}

// Both reciprocals against 2^32 / x: two Newton steps from a seed good to an
// eighth leave a relative error below 2^-12, plus the truncation of the last
// products. Inputs below 8 units have no 16.16 seed and come out exact,
// saturated where 1/x exceeds the range.
TEST(FixedPoint, ReciprocalsAgainstDoubleReference) {
  const int32_t inputs[] = {1,        -1,          2,          3,          7,       -7,      8,
                            9,        15,          16,         100,        1000,    0x7FFF,  0x8000,
                            0x9000,   0xFFFF,      0x10000,    0x10001,    0x11FFF, 0x1C000, 0x30000,
                            123456,   -123456,     0x1000000,  0x10000000, 0x7FFFFFFE, 0x7FFFFFFF,
                            INT32_MIN, INT32_MIN + 1, -0x10000, -8};
  for (int32_t x : inputs) {
    const double exact = 4294967296.0 / x;
    const double expected = std::max(-2147483648.0, std::min(2147483647.0, exact));
    const double tolerance = std::fabs(expected) / 4096.0 + 2.0;
    EXPECT_NEAR(FixedReciprocal(x), expected, tolerance) << x;
    EXPECT_NEAR(FixedReciprocalPrecise(x), expected, tolerance) << x;
  }
  // A sweep over the whole useful range, through every seed interval.
  for (int64_t x = 8; x <= INT32_MAX; x = x * 9 / 8 + 1) {
    const double expected = 4294967296.0 / static_cast<double>(x);
    EXPECT_NEAR(FixedReciprocal(static_cast<int32_t>(x)), expected, expected / 4096.0 + 2.0) << x;
  }
}

TEST(FixedPoint, FloorDivModAgainstReference) {
  const int32_t numerators[] = {0, 1, -1, 7, -7, -6, 15, -16, 16, 12345, -12345, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  const int32_t divisors[] = {1, 2, 3, 5, 16, 255, 65536, 1000003, INT32_MAX};
  for (int32_t n : numerators) {
    for (int32_t d : divisors) {
      int32_t q = 99, r = 99;
      FloorDivMod(n, d, q, r);
      const int64_t expectedQ = static_cast<int64_t>(std::floor(static_cast<double>(n) / d));
      EXPECT_EQ(q, expectedQ) << n << " / " << d;
      EXPECT_EQ(r, int64_t{n} - expectedQ * d) << n << " / " << d;
      EXPECT_GE(r, 0);
      EXPECT_LT(r, d);
    }
  }
  struct Case {
    int32_t n, d, q, r;
  } worked[] = {{-7, 2, -4, 1}, {7, 2, 3, 1}, {-6, 3, -2, 0}, {-1, 16, -1, 15}, {0, 5, 0, 0}, {16, 16, 1, 0}};
  for (const Case& c : worked) {
    int32_t q, r;
    FloorDivMod(c.n, c.d, q, r);
    EXPECT_EQ(q, c.q);
    EXPECT_EQ(r, c.r);
  }
  int32_t q = 5, r = 5;
  FloorDivMod(10, 0, q, r);
  EXPECT_EQ(q, 0);
  EXPECT_EQ(r, 0);
}

TEST(FixedPoint, SineAndCosine) {
  const int32_t pi = 205887, halfPi = 102943, sixthPi = 34314, twoPi = 411774;
  struct Case {
    int32_t angle, sine;
  } worked[] = {{0, 0}, {sixthPi, 32767}, {halfPi, 65534}, {pi, 0}, {-halfPi, -65534}, {twoPi, 0}};
  for (const Case& c : worked) EXPECT_EQ(FixedSin(c.angle), c.sine) << c.angle;
  EXPECT_EQ(FixedCos(0), 65534);
  EXPECT_EQ(FixedCos(pi), -65534);
  // Against the double sine: the table has 4096 steps per turn, so the
  // value can be off by one step's change (2 pi / 4096 x 65536 ~ 101).
  // Negative angles are first brought into the first turn; positive ones
  // beyond it drift with the truncated radians-to-turns scale.
  for (int32_t a = -4 * twoPi; a <= twoPi; a += 4099) {
    const double radians = a / kOne;
    EXPECT_NEAR(FixedSin(a), std::sin(radians) * kOne, 110.0) << a;
    EXPECT_NEAR(FixedCos(a), std::cos(radians) * kOne, 110.0) << a;
  }
  // Many turns wrap without error, and the extremes stay in range.
  EXPECT_EQ(FixedSin(-halfPi - 1000 * twoPi), FixedSin(-halfPi));
  for (int32_t a : {INT32_MIN, INT32_MIN + 1, INT32_MAX, -1, 1}) {
    EXPECT_LE(std::abs(FixedSin(a)), 65534) << a;
    EXPECT_LE(std::abs(FixedCos(a)), 65534) << a;
  }
}

TEST(FixedPoint, InverseSquareRootAndSquareRoot) {
  EXPECT_EQ(FixedInvSqrt(0x40000), 32767);
  EXPECT_EQ(FixedInvSqrt(0x20000), 46341);
  EXPECT_EQ(FixedInvSqrt(0x10000), 0x10000);
  EXPECT_EQ(FixedInvSqrt(0), 0x7FFFFFFF);
  EXPECT_EQ(FixedInvSqrt(-5), 0);
  const int32_t inputs[] = {1, 2, 3, 7, 8, 100, 0x4000, 0x8000, 0xFFFF, 0x10001, 0x20000, 0x30000, 0x40000,
                            100 << 16, 1000 << 16, 0x7FFFFFFF};
  for (int32_t x : inputs) {
    const double expected = kOne / std::sqrt(x / kOne);
    EXPECT_NEAR(FixedInvSqrt(x), expected, expected / 1024.0 + 4.0) << x;
  }
  EXPECT_EQ(FixedSqrt(0x10000), 0x10000);
  EXPECT_EQ(FixedSqrt(0x40000), 0x20000 - 3);
  EXPECT_EQ(FixedSqrt(0), 512);
  EXPECT_EQ(FixedSqrt(-1), 0);
  for (int32_t x : {0x8000, 0x10000, 0x20000, 0x40000, 100 << 16, 10000 << 16, 0x7FFFFFFF}) {
    const double expected = std::sqrt(x / kOne) * kOne;
    EXPECT_NEAR(FixedSqrt(x), expected, expected / 500.0 + 4.0) << x;
  }
}

// The square root as six Heron steps from (x + 1) / 2, written out here on
// their own: each quotient x / y through the table-seeded reciprocal with
// two Newton steps, both operands shifted right by 8 while y is 256.0 or
// more.
int32_t HeronSteps(int32_t x) {
  auto product = [](int64_t p, int64_t q) { return static_cast<int32_t>((p * q) >> 16); };
  auto reciprocal = [&product](int32_t m) {  // m >= 8 units here
    const int z = std::countl_zero(static_cast<uint32_t>(m));
    int64_t s = int64_t{262144 / (8 + ((m >> (28 - z)) & 7))} * 4;
    s = z > 16 ? s << (z - 16) : s >> (16 - z);
    for (int step = 0; step < 2; ++step) s = product(s, 0x20000 - product(m, s));
    return static_cast<int32_t>(s);
  };
  int32_t y = static_cast<int32_t>((int64_t{x} + 0x10000) >> 1);
  for (int step = 0; step < 6; ++step) {
    const bool large = (y >> 24) != 0 && (y >> 24) != -1;
    const int32_t quotient = large ? product(x >> 8, reciprocal(y >> 8)) : product(x, reciprocal(y));
    y = (quotient + y) >> 1;
  }
  return y;
}

TEST(FixedPoint, SquareRootTakesHeronsStepsWhereTheyConverge) {
  // Up to 400.0 the six steps from (x + 1) / 2 end within a few units of the
  // root, and the result is theirs to the last bit; from 400.0 on they fall
  // behind (near 117 for sqrt(10000.0)), so the steps start near the root
  // and the result is the root within the reciprocal's rounding.
  const struct {
    int32_t x;
    bool stepwise;
  } cases[] = {
      {0, true},           {1, true},          {0x8000, true},       {0x10000, true},
      {0x40000, true},     {0x40001, true},    {0x50000, true},      {100 << 16, true},
      {(300 << 16) + 12345, true},             {(400 << 16) - 1, true},
      {400 << 16, false},  {(400 << 16) + 1, false},                 {401 << 16, false},
      {10000 << 16, false}, {0x7FFFFFFF, false},
  };
  for (const auto& c : cases) {
    const double root = std::sqrt(c.x / kOne) * kOne;
    if (c.stepwise) {
      EXPECT_EQ(FixedSqrt(c.x), HeronSteps(c.x)) << c.x;
    } else {
      EXPECT_NEAR(FixedSqrt(c.x), root, root / 1024.0 + 4.0) << c.x;
    }
  }
  // The steps themselves at both sides of the boundary: close to the root
  // just below it, far from it well above.
  EXPECT_NEAR(HeronSteps((400 << 16) - 1), 20 * kOne, 20 * kOne / 4096.0);
  EXPECT_GT(HeronSteps(10000 << 16), 110 * kOne);
}

TEST(FixedPoint, MatrixProductOfIdentityIsExact) {
  FixedMatrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = (i * 977'777) ^ (i & 1 ? INT32_MIN : 0);
  EXPECT_EQ(MultiplyMatrices(FixedMatrix::Identity(), m), m);
  EXPECT_EQ(MultiplyMatrices(m, FixedMatrix::Identity()), m);
}

TEST(FixedPoint, OrthoAndFrustumWorkedValues) {
  FixedMatrix m;
  BuildOrthoMatrix(m, 0, 320 << 16, 240 << 16, 0, -0x10000, 0x10000);
  FixedMatrix expected{};
  expected.m[0] = 409;
  expected.m[3] = -65536;
  expected.m[5] = -546;
  expected.m[7] = 65536;
  expected.m[10] = -65536;
  expected.m[15] = 65536;
  EXPECT_EQ(m, expected);

  BuildFrustumMatrix(m, -0x10000, 0x10000, -0x10000, 0x10000, 0x10000, 10 << 16);
  expected = FixedMatrix{};
  expected.m[0] = expected.m[5] = 65536;
  expected.m[10] = -80099;   // -(11/9), truncated
  expected.m[11] = -145635;  // -(20/9), truncated
  expected.m[14] = -65536;
  EXPECT_EQ(m, expected);

  // Equal opposite bounds divide by nothing: the identity.
  BuildOrthoMatrix(m, 0x10000, 0x10000, 0, 0x10000, 0, 0x10000);
  EXPECT_EQ(m, FixedMatrix::Identity());
  BuildFrustumMatrix(m, 0, 0x10000, 0, 0x10000, 0x10000, 0x10000);
  EXPECT_EQ(m, FixedMatrix::Identity());
}

TEST(FixedPoint, PerspectiveAgainstDoubleReference) {
  FixedMatrix m;
  const int32_t aspect = FixedFromFloat(4.0f / 3.0f);
  BuildPerspectiveMatrix(m, 60 << 16, aspect, 1 << 16, 100 << 16);
  for (int i = 0; i < 16; ++i) {
    if (i != 0 && i != 5 && i != 10 && i != 11 && i != 14) {
      EXPECT_EQ(m.m[i], 0) << i;
    }
  }
  const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0);
  EXPECT_NEAR(m.m[5], cot * kOne, 40.0);
  EXPECT_NEAR(m.m[0], m.m[5] * 0.75, 4.0);
  EXPECT_NEAR(m.m[10], -101.0 / 99.0 * kOne, 2.0);
  EXPECT_NEAR(m.m[11], -200.0 / 99.0 * kOne, 2.0);
  EXPECT_EQ(m.m[14], -65536);

  // Far planes beyond 16384 units need the 64-bit product: -2nf / (f - n).
  for (int32_t farUnits : {16384, 20000, 32000}) {
    BuildPerspectiveMatrix(m, 60 << 16, aspect, 1 << 16, farUnits << 16);
    EXPECT_NEAR(m.m[11], -2.0 * farUnits / (farUnits - 1) * kOne, 2.0) << farUnits;
    BuildFrustumMatrix(m, -0x10000, 0x10000, -0x10000, 0x10000, 1 << 16, farUnits << 16);
    EXPECT_NEAR(m.m[11], -2.0 * farUnits / (farUnits - 1) * kOne, 2.0) << farUnits;
  }

  for (auto [fovy, asp, n, f] : {std::tuple{0, aspect, 1 << 16, 100 << 16}, std::tuple{60 << 16, aspect, 5 << 16, 5 << 16},
                                 std::tuple{60 << 16, 0, 1 << 16, 100 << 16}}) {
    BuildPerspectiveMatrix(m, fovy, asp, n, f);
    EXPECT_EQ(m, FixedMatrix::Identity());
  }
}

TEST(FixedPoint, QuotientSaturatesAndTruncatesTowardZero) {
  EXPECT_EQ(FixedQuotient(1, 3), 21845);
  EXPECT_EQ(FixedQuotient(-1, 3), -21845);
  EXPECT_EQ(FixedQuotient(int64_t{1} << 40, 1), INT32_MAX);
  EXPECT_EQ(FixedQuotient(-(int64_t{1} << 40), 1), INT32_MIN);
  EXPECT_EQ(FixedQuotient(5, 0), INT32_MAX);
  EXPECT_EQ(FixedQuotient(0, 0), 0);
  EXPECT_EQ(FixedQuotient(-11, 9), -80099);
}

}  // namespace
