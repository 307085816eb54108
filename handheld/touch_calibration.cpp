#include "touch_calibration.h"

#include <cerrno>
#include <cstdlib>

TouchCalibrationRecord TouchCalibration;

namespace {

constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 240;

int32_t Saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

}  // namespace

bool ParseTouchCalibration(const char* text, TouchCalibrationRecord& calibration) {
  if (!text) return false;
  TouchCalibrationRecord parsed;
  const char* p = text;
  for (int i = 0; i < 7; ++i) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    parsed.c[i] = static_cast<int32_t>(v);
    p = end;
  }
  if (parsed.c[0] == 0 || parsed.c[4] == 0) return false;
  // The panel's raw range (12 bits) must land near the screen: a scale or
  // offset that throws every touch far away is a damaged file.
  constexpr int32_t kRawMax = 4095;
  int32_t x0, y0, x1, y1;
  CalibrateTouch(parsed, 0, 0, x0, y0);
  CalibrateTouch(parsed, kRawMax, kRawMax, x1, y1);
  auto lands = [](int32_t a, int32_t b, int32_t limit) {
    int64_t lo = a < b ? a : b, hi = a < b ? b : a;
    return hi >= 0 && lo < limit && hi - lo <= 64LL * limit;
  };
  if (!lands(x0, x1, kScreenWidth) || !lands(y0, y1, kScreenHeight)) return false;
  calibration = parsed;
  return true;
}

void CalibrateTouch(const TouchCalibrationRecord& calibration, int32_t rawX, int32_t rawY, int32_t& x, int32_t& y) {
  const int32_t* c = calibration.c;
  // 64-bit products; the shift of a negative sum is an arithmetic one.
  x = Saturate((static_cast<int64_t>(c[0]) * rawX + c[2]) >> 16);
  y = Saturate((static_cast<int64_t>(c[4]) * rawY + c[5]) >> 16);
}
