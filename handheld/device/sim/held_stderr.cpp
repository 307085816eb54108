#include "held_stderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gp2x::sim {
namespace {

// The one section that holds standard error: the memory file it goes to,
// the real standard error kept aside, and the process that made them. Both
// descriptors are closed on exec, so a program started meanwhile gets
// neither; a child forked without exec inherits them, with this record,
// and must leave them to the process that holds them.
int heldFile = -1, realStderr = -1;
pid_t holder = -1;

void Drop() {
  if (realStderr >= 0) close(realStderr);
  if (heldFile >= 0) close(heldFile);
  realStderr = heldFile = -1;
  holder = -1;
}

// Puts the real standard error back and gives what the memory file holds.
std::string TakeBack() {
  std::string text;
  std::fflush(stderr);
  while (dup2(realStderr, STDERR_FILENO) < 0 && errno == EINTR) {
  }
  char block[512];
  for (off_t at = 0;;) {
    const ssize_t n = pread(heldFile, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
    at += n;
  }
  Drop();
  return text;
}

// Runs at exit(): a section still holding means something ended the process
// in the middle of it, and what it held is the only word of why.
void SayHeldAtExit() {
  if (heldFile < 0 || holder != getpid()) return;
  const std::string text = TakeBack();
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

}  // namespace

HeldStderr::HeldStderr() {
  if (heldFile >= 0) return;
  static const bool hooked = std::atexit(SayHeldAtExit) == 0;
  if (!hooked) return;
  std::fflush(stderr);
  heldFile = memfd_create("gp2x-sim-stderr", MFD_CLOEXEC);
  if (heldFile < 0) return;
  realStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (realStderr < 0 || dup2(heldFile, STDERR_FILENO) < 0) {
    Drop();
    return;
  }
  holder = getpid();
  holding_ = true;
}

std::string HeldStderr::Release() {
  if (!holding_) return "";
  holding_ = false;
  return TakeBack();
}

}  // namespace gp2x::sim
