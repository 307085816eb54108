/*
 * Exercises the runtime's maths commands. These are degree-based trigonometry with clamped
 * inverses, an integer modulo over doubles, and fast approximations of sine, cosine and square
 * roots with their error bounds. They also include the ISAAC generator behind GetRandomInt and
 * StartupSeed, which takes a seed from the environment. The random tests share the global
 * RandomGenerator, so each one seeds it first.
 */
#include "maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(MathsDegrees, LibraryCommandsWorkInDegrees) {
  EXPECT_NEAR(SineDeg(30), 0.5, 1e-15);
  EXPECT_NEAR(CosineDeg(60), 0.5, 1e-15);
  EXPECT_NEAR(TangentDeg(45), 1.0, 1e-15);
  EXPECT_NEAR(ArcSineDeg(0.5), 30, 1e-12);
  EXPECT_NEAR(ArcCosineDeg(0.5), 60, 1e-12);
  // ArcTangentDeg takes y, then x. The point (-1, 1) lies at 135 degrees, and a point on the
  // negative x axis lies at exactly 180.
  EXPECT_NEAR(ArcTangentDeg(1, -1), 135, 1e-12);
  EXPECT_NEAR(ArcTangentDeg(-1, -1), -135, 1e-12);
  EXPECT_EQ(ArcTangentDeg(0, -1), 180);
}

TEST(MathsDegrees, ArcFunctionsClampOutsideTheirDomain) {
  const struct {
    double x, asin, acos;
  } cases[] = {{2, 90, 0}, {1, 90, 0}, {-1, -90, 180}, {-3, -90, 180}, {kInf, 90, 0}, {-kInf, -90, 180}};
  // Inputs beyond plus or minus 1, infinities included, give the end values exactly instead of
  // NaN.
  for (const auto& c : cases) {
    EXPECT_EQ(ArcSineDeg(c.x), c.asin) << c.x;
    EXPECT_EQ(ArcCosineDeg(c.x), c.acos) << c.x;
  }
}

TEST(MathsArithmetic, IntegerModuloTruncatesAndKeepsTheDividendsSign) {
  const struct {
    double a, b, expected;
  } cases[] = {
      {7, 3, 1},    {7, -3, 1},   {-7, 3, -1},  {-7, -3, -1}, {7.9, 2.5, 1}, {7, 0, 0},
      {7, 0.5, 0},  {kNaN, 3, 0}, {7, kNaN, 0}, {-2147483648.0, -1, 0},      {1e12, 7, 2147483647 % 7},
      {-1e12, -1, 0},
  };
  // Both operands are truncated toward zero and the remainder keeps the dividend's sign, so 7.9
  // mod 2.5 is 7 mod 2 = 1. A divisor that truncates to 0, a NaN operand, or -2^31 mod -1 gives 0,
  // and 1e12 is held at 2^31 - 1 before the remainder is taken.
  for (const auto& c : cases) EXPECT_EQ(IntegerModulo(c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST(MathsArithmetic, PowerRootAndAbsolute) {
  EXPECT_EQ(Power(2, 10), 1024);
  EXPECT_EQ(SquareRoot(81), 9);
  EXPECT_TRUE(std::isnan(SquareRoot(-1)));
  EXPECT_EQ(AbsoluteValue(-2.5), 2.5);
  EXPECT_EQ(AbsoluteValue(3), 3);
}

TEST(MathsFast, SineAndCosineMatchTheParabola) {
  const struct {
    double angle, expected, tolerance;
  } cases[] = {
      {0, 0, 0},           {90, 0.99988, 2e-5},   {450, 0.99988, 2e-5},  {270, -0.99988, 2e-5},
      {-90, -0.99988, 2e-5}, {180, -0.0002, 1e-4},  {360, 0.0002, 1e-4},  {720, 0.0002, 1e-4},
      {-720, 0, 1e-12},    {30, 0.5, 1.3e-3},     {-330, 0.5, 1.3e-3},   {1e300, std::sin(std::fmod(1e300, 360.0) * M_PI / 180), 1.3e-3},
  };
  // The fast sine peaks at 0.99988 rather than 1 and misses zero at 180 and 360 by about 0.0002.
  // Angles are reduced by whole turns, so 450 acts as 90 and -330 acts as 30.
  for (const auto& c : cases) EXPECT_NEAR(FastSineDeg(c.angle), c.expected, c.tolerance) << c.angle;
  EXPECT_NEAR(FastCosineDeg(0), 0.99988, 2e-5);
  EXPECT_NEAR(FastCosineDeg(180), -0.99988, 2e-5);
}

TEST(MathsFast, SineStaysWithinItsErrorBoundOverManyTurns) {
  // Quarter-degree steps over three turns each way are checked against the library sine and
  // cosine, within 1.3e-3.
  for (double a = -1080; a <= 1080; a += 0.25) {
    ASSERT_NEAR(FastSineDeg(a), std::sin(a * M_PI / 180), 1.3e-3) << a;
    ASSERT_NEAR(FastCosineDeg(a), std::cos(a * M_PI / 180), 1.3e-3) << a;
  }
}

TEST(MathsFast, HugeInfiniteAndNanAnglesReturnWithoutLooping) {
  // These angles are far too large to reduce one turn at a time, yet every call must return.
  // Finite angles stay within [-1, 1], and infinities or NaN give NaN.
  for (double a : {1e308, -1e308, 1e17, -1e17, kInf, -kInf, kNaN}) {
    const double s = FastSineDeg(a);
    const double c = FastCosineDeg(a);
    if (std::isfinite(a)) {
      EXPECT_LE(std::fabs(s), 1.0) << a;
      EXPECT_LE(std::fabs(c), 1.0) << a;
    } else {
      EXPECT_TRUE(std::isnan(s)) << a;
      EXPECT_TRUE(std::isnan(c)) << a;
    }
  }
}

TEST(MathsFast, InverseSquareRootByTheIntegerBitMethod) {
  // FastSqrt(0) gives a tiny positive number rather than 0.
  EXPECT_NEAR(FastInvSqrt(4.0f), 0.49915, 1e-5);
  EXPECT_NEAR(FastSqrt(100), 10.0155, 1e-4);
  const double zero = FastSqrt(0);
  EXPECT_GT(zero, 0);
  EXPECT_NEAR(zero, 5e-20, 1e-20);
  // Across twenty-two decades the relative error stays below 2e-3.
  for (float x : {0.01f, 1.0f, 2.0f, 1000.0f, 1e20f}) EXPECT_NEAR(FastInvSqrt(x) * std::sqrt(x), 1.0, 2e-3) << x;
}

TEST(IsaacGeneratorTest, ReproducesKnownSequences) {
  const struct {
    uint32_t seed;
    uint32_t next[3];
  } cases[] = {{12345, {0xC79536EE, 0xF1C4793D, 0xC0BCF2A7}}, {0, {0x52F1B2DA, 0x2BDD209E, 0x688C57F1}}};
  for (const auto& c : cases) {
    IsaacGenerator g;
    // Seed returns the first value of the new cycle, results[0], and leaves the counter cc at 1.
    const uint32_t first = g.Seed(c.seed);
    EXPECT_EQ(first, g.results[0]);
    EXPECT_EQ(g.cc, 1u);
    for (uint32_t expected : c.next) EXPECT_EQ(g.Next(), expected) << "seed " << c.seed;
  }
}

TEST(IsaacGeneratorTest, ReseedingFoldsInThePreviousResults) {
  IsaacGenerator fresh, reused;
  reused.Seed(99);
  reused.Next();
  EXPECT_EQ(reused.Seed(12345), reused.results[0]);
  fresh.Seed(12345);
  // Seeding a used generator mixes its earlier results into the new state, so the same seed no
  // longer gives a fresh generator's memory.
  EXPECT_NE(std::memcmp(fresh.memory, reused.memory, sizeof fresh.memory), 0);
}

TEST(RandomInt, NonPositiveLimitsDrawNothing) {
  RandomGenerator.Seed(7);
  const uint32_t cc = RandomGenerator.cc;
  // Limits of zero or below, and NaN, give 0 without drawing, so cc stays where seeding left it.
  for (double n : {0.0, -5.0, -kInf, kNaN}) EXPECT_EQ(GetRandomInt(n), 0) << n;
  EXPECT_EQ(RandomGenerator.cc, cc);
}

TEST(RandomInt, ResultsLieFromZeroToTheTruncatedLimit) {
  RandomGenerator.Seed(12345);
  bool seen[3] = {};
  for (int i = 0; i < 200; ++i) {
    // 2.9 truncates to 2, so every result is a whole number from 0 to 2, and 200 draws reach all
    // three.
    const double r = GetRandomInt(2.9);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 2);
    ASSERT_EQ(r, std::trunc(r));
    seen[static_cast<int>(r)] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

  // The value is the cycle's first word modulo trunc(n) + 1.
  RandomGenerator.Seed(4242);
  // A copy of the seeded generator predicts the draws that follow.
  IsaacGenerator twin = RandomGenerator;
  EXPECT_EQ(GetRandomInt(1000), twin.Next() % 1001);
  // From 2^32 - 1 up the whole word is the result.
  EXPECT_EQ(GetRandomInt(4294967295.0), twin.Next());
  EXPECT_EQ(GetRandomInt(1e30), twin.Next());
  EXPECT_EQ(GetRandomInt(kInf), twin.Next());
}

TEST(StartupSeedTest, TakesAWholeNumberFromTheEnvironmentElseTheClocksAndReportsOtherValues) {
  struct Case {
    const char* text;  // null: unset
    uint32_t seed;
    bool reported;  // one line on standard error naming the setting and the value
  };
  // 77 is the fallback passed in, returned whenever the variable is unset, empty or unusable. Only
  // plain decimal digits from 0 to 2^32 - 1 are taken. A sign, a space, trailing letters or a
  // too-large value each produce one line on standard error that starts with the setting and its
  // text.
  const Case cases[] = {
      {nullptr, 77, false},
      {"", 77, false},
      {"0", 0, false},
      {"20261214", 20261214, false},
      {"4294967295", 4294967295u, false},
      {"4294967296", 77, true},
      {"-1", 77, true},
      {"12x", 77, true},
      {" 5", 77, true},
      {"abc", 77, true},
      {"99999999999999999999999", 77, true},
  };
  for (const Case& c : cases) {
    const std::string name = c.text ? c.text : "(unset)";
    if (c.text)
      setenv("MORVANE_RANDOM_SEED", c.text, 1);
    else
      unsetenv("MORVANE_RANDOM_SEED");
    testing::internal::CaptureStderr();
    EXPECT_EQ(StartupSeed(77), c.seed) << name;
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.reported) {
      EXPECT_EQ(said.rfind(std::string("MORVANE_RANDOM_SEED=") + c.text + ": ", 0), 0u) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    } else {
      EXPECT_EQ(said, "") << name;
    }
  }
  // Unset at the end so later tests do not see the last value.
  unsetenv("MORVANE_RANDOM_SEED");
}
