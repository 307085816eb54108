// Standard error held back in a memory file while a library that writes to
// it on its own is called, so that what it wrote can be looked at (and said
// once) before it reaches the user: Xlib says why a display refused the
// program at every try of the window's start. Only one section holds at a
// time, on the thread that started it. The descriptors it keeps are closed
// on exec, and standard error is put back before anything else is said, so
// a program started later has the program's own standard error. Should the
// process end while a section holds (Xlib ends it with exit() when its
// connection breaks, after writing why into the held file), what was held
// is written to the real standard error on the way out, rather than lost
// with the memory file.
#pragma once

#include <string>

namespace gp2x::sim {

class HeldStderr {
 public:
  // Holds standard error from here on, unless a section already holds it
  // or no memory file can be made (then nothing is held, and what is
  // written goes where it always went).
  HeldStderr();
  ~HeldStderr() { Release(); }
  HeldStderr(const HeldStderr&) = delete;
  HeldStderr& operator=(const HeldStderr&) = delete;

  // Puts standard error back; what was written to it meanwhile (empty when
  // nothing was held).
  std::string Release();

 private:
  bool holding_ = false;
};

}  // namespace gp2x::sim
