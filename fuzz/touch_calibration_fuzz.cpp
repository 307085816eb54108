// The touch calibration file's parser on arbitrary bytes (at most the 200
// the input object reads): it must accept seven usable numbers or refuse
// without touching the calibration, and an accepted one must convert every
// raw point without overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "touch_calibration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[201];
  const size_t n = size < 200 ? size : 200;
  std::memcpy(text, data, n);
  text[n] = 0;
  TouchCalibrationRecord calibration;
  calibration.c[0] = 12345;
  if (!ParseTouchCalibration(text, calibration)) {
    if (calibration.c[0] != 12345) abort();
    return 0;
  }
  if (calibration.c[0] == 0 || calibration.c[4] == 0) abort();
  const int32_t raw[] = {0, 1, 4095, 65535};
  for (int32_t x : raw)
    for (int32_t y : raw) {
      int32_t sx, sy;
      CalibrateTouch(calibration, x, y, sx, sy);
    }
  return 0;
}
