// The touch screen's calibration: the seven numbers of "/etc/pointercal"
// and the conversion of a raw panel point to a screen point. Plain C++, no
// device: the file's parser is fuzzed on its own.
#pragma once

#include <cstdint>

// The seven numbers of the touch calibration: a raw point (x, y) becomes
// ((c0 x + c2) >> 16, (c4 y + c5) >> 16); c1, c3 and c6 are read, not used.
struct TouchCalibrationRecord {
  int32_t c[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
};
extern TouchCalibrationRecord TouchCalibration;

// Parses the calibration text: the first seven blank-separated decimal
// numbers. False (calibration unchanged) when there are fewer than seven or
// they are unusable: a zero scale, or a screen point far outside the panel.
bool ParseTouchCalibration(const char* text, TouchCalibrationRecord& calibration);
// The screen point of a raw touch, computed without overflow.
void CalibrateTouch(const TouchCalibrationRecord& calibration, int32_t rawX, int32_t rawY, int32_t& x, int32_t& y);
