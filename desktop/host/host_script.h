// Scripted runs of the desktop program: a virtual clock and timed pointer
// input, so a test sees the same play on every run. Both come from the
// environment, so the program's own command line stays as it is:
//   DESKTOP_HOST_VIRTUAL_CLOCK=1  the host clock starts at 0 and moves only
//                                 as the program reads it (10 microseconds a
//                                 read) or sleeps (the whole nap at once);
//                                 1, yes, true or on switch it on, 0, no,
//                                 false, off or nothing leave it off, and
//                                 any other value is reported on standard
//                                 error and leaves it off
//   DESKTOP_HOST_SCRIPT=<file>    timed pointer input, one step per line, "#"
//                                 starts a comment, times in milliseconds of
//                                 the host clock since the program started
//                                 (on either clock), steps in any order; a
//                                 relative name counts from the folder the
//                                 program was started in:
//     <ms> touch <x> <y>   left button down at window pixel (x, y), or a move
//                          there while it is down
//     <ms> lift            left button up where the pointer is
// The steps are the handheld simulation's touch steps, so one script drives
// the pointer of both programs. While a script runs, the window system's own
// pointer events are ignored, and its focus changes do not pause the
// program. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "host_window.h"

namespace host {

struct PointerStep {
  double atMs = 0;
  bool down = false;  // left button after the step
  int x = 0, y = 0;   // window pixel after the step
};

// The steps of a script text in time order (steps of equal time keep their
// order); false, with the line and the reason in error, when a line is not a
// step this script knows.
bool ParsePointerScript(const std::string& text, std::vector<PointerStep>* steps, std::string* error);

// Reads and parses the script file: false, with a one-line report naming the
// file (and the system's reason, or the line and what is wrong with it) in
// error, when the file cannot be read or a line is not a step.
bool ReadPointerScript(const std::string& path, std::vector<PointerStep>* steps, std::string* error);

// The clock the environment asks for: the virtual one with
// DESKTOP_HOST_VIRTUAL_CLOCK=1, else the given system clock.
ClockSource ClockFromEnvironment(const ClockSource& system);

// Reads the script DESKTOP_HOST_SCRIPT names (once; later calls give the
// same answer) and reports on standard error a script that cannot be read
// or has a line that is not a step, and then answers false: a replay that
// plays nothing must not run. True without a script, and for a script with
// no steps (reported, but it is not wrong). The program asks before it
// starts anything.
bool PointerScriptUsable();
// True when DESKTOP_HOST_SCRIPT names a usable script with steps (read once,
// as above).
bool PointerScriptActive();
// Removes and returns the steps whose time the host clock has reached.
std::vector<PointerStep> TakeDuePointerSteps();

}  // namespace host
