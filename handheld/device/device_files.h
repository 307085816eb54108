// What both backends of the device layer do the same way: reading the start
// of a file, sleeping, and the monotonic clock.
#pragma once

namespace gp2x {

// Reads up to bytes from the start of a file; the count read, or -1 when
// the file does not open.
int ReadFileStart(const char* path, void* buffer, int bytes);
// Sleeps ms milliseconds of real time (nothing for 0, negatives and NaN).
void SleepRealMs(double ms);
// Milliseconds of the system's monotonic clock.
double MonotonicMs();

}  // namespace gp2x
