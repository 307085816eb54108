// The simulated buttons and touch screen: the button word and the touch
// panel's records come from direct calls, the input script and the window.
// A touch at a screen pixel becomes the raw panel point that the input
// layer's calibration turns back into that pixel.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "sim_state.h"

namespace gp2x::sim {
namespace {

// Pressure reported while a pointer is down; a release record reports 0.
constexpr uint16_t kTouchPressure = 400;

// Rounds toward negative infinity rather than toward zero: FloorDiv(-7, 2) gives -4 where -7 / 2
// gives -3. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A raw coordinate that the calibration (scale, offset) maps to the screen
// coordinate: (scale * raw + offset) / 65536, rounded down.
uint16_t RawFor(int32_t screen, int32_t scale, int32_t offset) {
  // A zero scale maps every raw value to the same screen coordinate, so none can be chosen and 0
  // is returned.
  if (scale == 0) return 0;
  const int64_t target = int64_t{screen};
  // Inverts the map, aiming at the middle of the pixel's raw range. With the default x calibration
  // (6203, -1501397) and screen 0: (0 + 32768 + 1501397) / 6203 floors to 247, and (6203 * 247 -
  // 1501397) / 65536 floors to 0, so 247 is kept.
  const int64_t guess = FloorDiv(target * 65536 + 32768 - offset, scale);
  int64_t best = guess;
  // Tries the five raw values around the guess in ascending order and keeps the first in 0..0xFFFF
  // that maps back exactly; when none does, the guess is clamped into 16 bits.
  for (int64_t raw = guess - 2; raw <= guess + 2; raw++)
    if (raw >= 0 && raw <= 0xFFFF && FloorDiv(int64_t{scale} * raw + offset, 65536) == target) {
      best = raw;
      break;
    }
  return static_cast<uint16_t>(std::clamp<int64_t>(best, 0, 0xFFFF));
}

const struct {
  const char* name;
  uint32_t bit;
} kButtonNames[] = {
    {"UP", kStickUp},           {"UPLEFT", kStickUpLeft},     {"LEFT", kStickLeft}, {"DOWNLEFT", kStickDownLeft},
    {"DOWN", kStickDown},       {"DOWNRIGHT", kStickDownRight}, {"RIGHT", kStickRight}, {"UPRIGHT", kStickUpRight},
    {"START", kStart},          {"SELECT", kSelect},          {"L", kButtonL},      {"R", kButtonR},
    {"A", kButtonA},            {"B", kButtonB},              {"X", kButtonX},      {"Y", kButtonY},
    {"VOLUP", kVolumeUp},       {"VOLDOWN", kVolumeDown},     {"CLICK", kStickClick},
};

// Names match without case; an unknown name gives 0, which ParseScript reports as an error.
uint32_t ButtonNamed(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& b : kButtonNames)
    if (name == b.name) return b.bit;
  return 0;
}

// Press and release only touch the script's own word, apart from the direct and keyboard words. A
// lift marks a release pending only when the pointer was down, so lifting twice gives one release
// record.
void Apply(State& s, const ScriptStep& step) {
  switch (step.kind) {
    case ScriptStep::kPress: s.scriptButtons |= step.buttons; break;
    case ScriptStep::kRelease: s.scriptButtons &= ~step.buttons; break;
    case ScriptStep::kTouch:
      s.scriptTouch.down = true;
      s.scriptTouch.x = step.x;
      s.scriptTouch.y = step.y;
      break;
    case ScriptStep::kLift:
      if (s.scriptTouch.down) s.scriptTouch.releasePending = true;
      s.scriptTouch.down = false;
      break;
  }
}

// Brings the input up to date before a read.
void Refresh() {
  // Poll moves the virtual clock on first, so script steps due by the new time are applied before
  // the read.
  Poll();
  PumpWindowEvents();
  ApplyScript();
}

}  // namespace

// Each line is a time in milliseconds and a verb; text from '#' is dropped and blank lines are
// skipped. Steps gather in a local vector, so on failure *steps is unchanged; error may be null.
bool ParseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error) {
  std::vector<ScriptStep> parsed;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); number++) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string time, verb;
    if (!(words >> time)) continue;
    auto fail = [&](const std::string& why) {
      if (error) *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    ScriptStep step;
    char* end = nullptr;
    step.atMs = std::strtod(time.c_str(), &end);
    // strtod must use the whole word, and the negated comparison also rejects NaN; times run from
    // 0 to 1e12.
    if (*end || !(step.atMs >= 0) || step.atMs > 1e12) return fail("\"" + time + "\" is not a time in milliseconds");
    if (!(words >> verb)) return fail("a step is missing after the time");
    for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string extra;
    if (verb == "press" || verb == "release") {
      step.kind = verb == "press" ? ScriptStep::kPress : ScriptStep::kRelease;
      std::string name;
      while (words >> name) {
        const uint32_t bit = ButtonNamed(name);
        if (!bit) return fail("no button is called \"" + name + "\"");
        step.buttons |= bit;
      }
      if (!step.buttons) return fail(verb + " names no button");
    } else if (verb == "touch") {
      step.kind = ScriptStep::kTouch;
      long x = 0, y = 0;
      if (!(words >> x >> y) || (words >> extra) || x < -100000 || x > 100000 || y < -100000 || y > 100000)
        return fail("touch takes a pixel position: touch <x> <y>");
      step.x = static_cast<int32_t>(x);
      step.y = static_cast<int32_t>(y);
    } else if (verb == "lift") {
      step.kind = ScriptStep::kLift;
      if (words >> extra) return fail("lift takes nothing more");
    } else {
      return fail("\"" + verb + "\" is not press, release, touch or lift");
    }
    parsed.push_back(step);
  }
  // Stable, so steps at the same time keep the script's order, e.g. a press written before a
  // release at 10 ms is applied first.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const ScriptStep& a, const ScriptStep& b) { return a.atMs < b.atMs; });
  *steps = std::move(parsed);
  return true;
}

void ApplyScript() {
  State& s = Sim();
  const double now = ClockMs();
  while (s.scriptNext < s.script.size() && s.script[s.scriptNext].atMs <= now) Apply(s, s.script[s.scriptNext++]);
}

bool LoadScript(const std::string& text, std::string* error) {
  State& s = Sim();
  std::vector<ScriptStep> steps;
  if (!ParseScript(text, &steps, error)) return false;
  s.script = std::move(steps);
  // Buttons and touch held by the old script stay as they are.
  s.scriptNext = 0;
  return true;
}

void SetButtons(uint32_t word) { Sim().directButtons = word; }

void Touch(int32_t x, int32_t y) {
  State& s = Sim();
  s.directTouch.down = true;
  s.directTouch.x = x;
  s.directTouch.y = y;
}

void Lift() {
  State& s = Sim();
  if (s.directTouch.down) s.directTouch.releasePending = true;
  s.directTouch.down = false;
}

}  // namespace gp2x::sim

namespace gp2x {
using sim::AddRecord;
using sim::Sim;
using sim::State;

bool OpenButtons() {
  State& s = Sim();
  // Only a closed-to-open change adds a record; the open always succeeds.
  if (!s.buttonsOpen) AddRecord("open /dev/GPIO");
  s.buttonsOpen = true;
  return true;
}

bool ReadButtons(uint32_t* word) {
  State& s = Sim();
  // Refreshed even when word is null. A closed device reads 0 and returns false.
  sim::Refresh();
  if (!word) return false;
  *word = s.buttonsOpen ? (s.directButtons | s.scriptButtons | s.keyboardButtons) : 0;
  return s.buttonsOpen;
}

void CloseButtons() { Sim().buttonsOpen = false; }

bool OpenTouch() {
  State& s = Sim();
  if (!s.touchOpen) AddRecord("open /dev/touchscreen/wm97xx");
  s.touchOpen = true;
  return true;
}

bool ReadTouch(TouchEvent* event) {
  State& s = Sim();
  sim::Refresh();
  if (!event || !s.touchOpen) return false;
  State::Pointer* active = nullptr;
  // Pressed pointers win over pending releases, each set tried as direct, script, then mouse; with
  // none, the event is left untouched.
  for (State::Pointer* p : {&s.directTouch, &s.scriptTouch, &s.mouseTouch})
    if (p->down) {
      active = p;
      break;
    }
  if (!active)
    for (State::Pointer* p : {&s.directTouch, &s.scriptTouch, &s.mouseTouch})
      if (p->releasePending) {
        active = p;
        break;
      }
  if (!active) return false;
  std::memset(event, 0, sizeof *event);
  event->pressure = active->down ? sim::kTouchPressure : 0;
  // The x map uses entries 0 and 2, the y map entries 4 and 5. A release record carries the last
  // position.
  event->x = sim::RawFor(active->x, s.calibration[0], s.calibration[2]);
  event->y = sim::RawFor(active->y, s.calibration[4], s.calibration[5]);
  // Cleared so each release is reported once.
  if (!active->down) active->releasePending = false;
  return true;
}

void CloseTouch() { Sim().touchOpen = false; }

void SetTouchCalibration(const int32_t c[7]) {
  // A null array is ignored; otherwise all seven entries are replaced.
  if (c) std::memcpy(Sim().calibration, c, sizeof Sim().calibration);
}

}  // namespace gp2x
