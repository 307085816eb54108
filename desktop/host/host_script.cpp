/*
 * Supplies a virtual clock and a replay of timed pointer steps for scripted runs. The virtual
 * clock is one microsecond counter that every reading and every sleep moves forward, which lets
 * ClockFromEnvironment hand it out in place of the system clock. Script() reads the script lazily
 * and once, and every public query goes through it. TakeDuePointerSteps walks a cursor through the
 * sorted steps against the host's program clock, handing out each step once.
 */
#include "host_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "runtime/host_paths.h"
#include "runtime/on_off_settings.h"
#include "runtime/setting_paths.h"

namespace host {
namespace {

// ---- The virtual clock ------------------------------------------------------

constexpr uint64_t kReadStepUs = 10;
uint64_t virtualUs = 0;

// Each read moves the clock 10 µs, so 100 reads make 1 ms. With a frequency of 1000000 the counter
// is in microseconds.
uint64_t VirtualCounter() { return virtualUs += kReadStepUs; }
uint64_t VirtualFrequency() { return 1000000; }
uint32_t VirtualTicks() { return static_cast<uint32_t>((virtualUs += kReadStepUs) / 1000); }
// A 16 ms nap adds 16000 µs at once, without waiting.
void VirtualSleep(uint32_t ms) { virtualUs += uint64_t{ms} * 1000; }

// ---- The script -------------------------------------------------------------

struct ScriptState {
  bool read = false;
  bool usable = true;              // false: set, but unreadable or not steps
  std::vector<PointerStep> steps;  // in time order
  size_t next = 0;
};

// When the setting is unset, there are no steps and the script stays usable. A failed parse leaves
// the steps empty, so PointerScriptActive is false whenever the script is unusable.
ScriptState& Script() {
  static ScriptState state;
  if (!state.read) {
    state.read = true;
    std::string unplaced;
    const std::string path = morvane::SettingPath("DESKTOP_HOST_SCRIPT", &unplaced);
    if (!unplaced.empty()) {
      // Read from the program's own folder, the name would be another file.
      std::fprintf(stderr, "host: cannot read the pointer script %s (%s)\n", std::getenv("DESKTOP_HOST_SCRIPT"),
                   unplaced.c_str());
      state.usable = false;
    } else if (!path.empty()) {
      std::string error;
      if (!ReadPointerScript(path, &state.steps, &error)) {
        std::fprintf(stderr, "host: %s\n", error.c_str());
        state.usable = false;
      } else if (state.steps.empty()) {
        std::fprintf(stderr, "host: pointer script %s has no steps\n", path.c_str());
      }
    }
  }
  return state;
}

}  // namespace

bool ParsePointerScript(const std::string& text, std::vector<PointerStep>* steps, std::string* error) {
  struct Timed {
    double atMs;
    bool lift;
    int x, y;
  };
  std::vector<Timed> timed;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // find gives npos on a line without '#', and the min turns that into erasing nothing.
    line.erase(std::min(line.find('#'), line.size()));
    std::istringstream words(line);
    std::string time, verb, rest;
    if (!(words >> time)) continue;
    char* end = nullptr;
    const double at = std::strtod(time.c_str(), &end);
    Timed t{at, false, 0, 0};
    // The time must be the whole first word and lie from 0 to 1e12. A NaN fails both comparisons
    // and is refused.
    bool ok = *end == '\0' && at >= 0 && at <= 1e12 && static_cast<bool>(words >> verb);
    if (ok && verb == "touch") {
      long x = 0, y = 0;
      ok = (words >> x >> y) && !(words >> rest) && x >= -100000 && x <= 100000 && y >= -100000 && y <= 100000;
      t.x = static_cast<int>(x);
      t.y = static_cast<int>(y);
    } else if (ok && verb == "lift") {
      t.lift = true;
      ok = !(words >> rest);
    } else {
      ok = false;
    }
    if (!ok) {
      if (error)
        *error = "line " + std::to_string(number) + ": not a pointer step (<ms> touch <x> <y>, or <ms> lift)";
      return false;
    }
    timed.push_back(t);
  }
  std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.atMs < b.atMs; });
  // A lift leaves the pointer where the last touch put it.
  std::vector<PointerStep> out;
  // Before any touch, a lift reports (0, 0). For "20 lift" then "10 touch 5 7", the sort yields
  // down at (5, 7) at 10 ms and up at (5, 7) at 20 ms.
  int x = 0, y = 0;
  for (const Timed& t : timed) {
    if (!t.lift) x = t.x, y = t.y;
    out.push_back(PointerStep{t.atMs, !t.lift, x, y});
  }
  // On any failure above, the caller's steps are left untouched.
  if (steps) *steps = std::move(out);
  return true;
}

bool ReadPointerScript(const std::string& path, std::vector<PointerStep>* steps, std::string* error) {
  std::string text, why;
  if (!morvane::ReadWholeFile(path, &text, &why)) {
    if (error) *error = "cannot read the pointer script " + path + " (" + why + ")";
    return false;
  }
  if (!ParsePointerScript(text, steps, &why)) {
    if (error) *error = "pointer script " + path + ": " + why;
    return false;
  }
  return true;
}

ClockSource ClockFromEnvironment(const ClockSource& system) {
  if (!OnOffSetting("host", "DESKTOP_HOST_VIRTUAL_CLOCK", false)) return system;
  return ClockSource{VirtualCounter, VirtualFrequency, VirtualTicks, VirtualSleep};
}

bool PointerScriptUsable() { return Script().usable; }

bool PointerScriptActive() { return !Script().steps.empty(); }

std::vector<PointerStep> TakeDuePointerSteps() {
  ScriptState& s = Script();
  std::vector<PointerStep> due;
  // Once every step is out, the clock is not read at all; on the virtual clock a read would move
  // it on by 10 µs.
  if (s.next >= s.steps.size()) return due;
  const double now = ProgramClockMs();
  while (s.next < s.steps.size() && s.steps[s.next].atMs <= now) due.push_back(s.steps[s.next++]);
  return due;
}

}  // namespace host
