// What both backends of the device layer do the same way: reading a file
// descriptor to its end, sleeping, and the monotonic clock.
#pragma once

namespace gp2x {

// Reads up to bytes from fd (until its end or an error); the count read.
int ReadUpTo(int fd, void* buffer, int bytes);
// Sleeps ms milliseconds of real time (nothing for 0, negatives and NaN).
void SleepRealMs(double ms);
// Milliseconds of the system's monotonic clock.
double MonotonicMs();

}  // namespace gp2x
