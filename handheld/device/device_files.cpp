/*
 * POSIX helpers shared by the device backends; each reads the system directly and keeps no state
 * of its own.
 */
#include "device_files.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace gp2x {

int ReadFileStart(const char* path, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int total = 0;
  while (total < bytes) {
    const ssize_t n = read(fd, static_cast<char*>(buffer) + total, static_cast<size_t>(bytes - total));
    // A read interrupted by a signal is retried; end of file or any other error stops with the
    // bytes read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<int>(n);
  }
  close(fd);
  return total;
}

void SleepRealMs(double ms) {
  if (!(ms > 0)) return;
  const double capped = ms > 1e7 ? 1e7 : ms;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(capped / 1000.0);
  ts.tv_nsec = static_cast<long>((capped - static_cast<double>(ts.tv_sec) * 1000.0) * 1e6);
  // nanosleep writes the time left back into ts, so an interrupted sleep resumes with only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace gp2x
