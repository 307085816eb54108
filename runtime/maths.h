// Maths commands and the random generator.
//
// Angles are degrees. Besides the library-backed commands there are the fast
// approximations the game uses for motion: a sine and cosine in degrees that
// make no library call, and an inverse square root by the integer-bit method.
// Random numbers come from one ISAAC generator for the whole program,
// `RandomGenerator`, seeded once at start-up by the platform binding.
// Every command returns a number and records no error.
//
// Relies on numbers.h for the conversions of caller-supplied doubles.
#pragma once

#include <cstdint>

double SineDeg(double x);
double CosineDeg(double x);
double TangentDeg(double x);
// 90 / -90 (or 0 / 180) outside -1..1 instead of NaN.
double ArcSineDeg(double x);
double ArcCosineDeg(double x);
// From -180 to 180.
double ArcTangentDeg(double y, double x);
double Power(double x, double y);
double SquareRoot(double x);
double AbsoluteValue(double x);
// trunc(a) % trunc(b) with the sign of the dividend; 0 when trunc(b) is 0.
double IntegerModulo(double a, double b);
// A random integer from 0 to n inclusive; 0 without drawing for n <= 0.
double GetRandomInt(double n);

// Parabola with one correction step; error below about 0.0013.
double FastSineDeg(double angle);
double FastCosineDeg(double angle);
float FastInvSqrt(float x);
double FastSqrt(double x);

// The ISAAC generator with 256 words. Every draw runs a whole cycle and hands
// out only the cycle's first word.
class IsaacGenerator {
 public:
  // Seeds the state from s; returns the first word of the cycle it runs.
  uint32_t Seed(uint32_t s);
  // Runs one cycle; returns its first output word.
  uint32_t Next();

  uint32_t results[256] = {};
  uint32_t memory[256] = {};
  uint32_t aa = 0;
  uint32_t bb = 0;
  uint32_t cc = 0;

 private:
  static void Mix(uint32_t (&w)[8]);
};

extern IsaacGenerator RandomGenerator;

// The seed a program starts the generator with: the one from its clock,
// unless MORVANE_RANDOM_SEED holds a whole number from 0 to 4294967295 (a
// scripted run replays one game that way, on either program). Any other
// value that is not empty is reported on standard error and not used.
uint32_t StartupSeed(uint32_t clockSeed);
