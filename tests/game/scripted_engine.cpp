/*
 * Answers the game's engine commands from the global Engine record and writes down what each call
 * did, so tests can script input and inspect draws, backgrounds and settings. Every key or pointer
 * read passes through CountInput, which charges the read budget and then runs onInput, the hook an
 * InputScript installs to advance its steps. ShowFrame likewise charges the frame budget, keeps
 * the pending draws as a shown frame, moves the clock and calls onFrame. A test resets Engine
 * before scripting and clears onInput before the script it points to goes away.
 */
#include "scripted_engine.h"

#include <algorithm>

#include "engine_commands.h"

// One engine shared by every test; ResetScriptedEngine replaces it whole, hooks and budgets
// included.
ScriptedEngine Engine;

void ResetScriptedEngine() { Engine = ScriptedEngine{}; }

std::vector<DrawCall> DrawsOfSlot(const std::vector<DrawCall>& frame, int slot) {
  std::vector<DrawCall> out;
  for (const DrawCall& d : frame)
    if (d.slot == slot) out.push_back(d);
  return out;
}

namespace {

// The budget is charged before the hook runs, so the read past the budget throws without advancing
// the script; the hook runs before the caller looks at keys or pointer, so a Press reached on this
// read is already seen by it.
void CountInput() {
  if (++Engine.inputReads > Engine.inputBudget) throw ScriptExhausted("input read budget used up");
  if (Engine.onInput) Engine.onInput();
}

}  // namespace

// ---- Clock and random numbers ----------------------------------------------
double GetTimerMs() { return Engine.clockMs; }

double GetRandomInt(double n) {
  Engine.randomArguments.push_back(n);
  // The argument is recorded even when the queue is empty and 0 is answered.
  if (Engine.randoms.empty()) return 0;
  const double v = Engine.randoms.front();
  Engine.randoms.pop_front();
  return v;
}

// ---- Program and platform --------------------------------------------------
void EndProgram() { throw ProgramEnded{}; }

EngineString QueryPlatformInfo(EngineString& key) {
  // Only the DEVICE key is answered; any other key gets NO_DATA.
  if (std::string(key.CStr()) == "DEVICE") return EngineString(Engine.deviceName.c_str());
  return EngineString("NO_DATA");
}

// ---- Frames and screen -----------------------------------------------------
void ShowFrame() {
  // The counter is raised before the check, so frameBudget frames can be shown and the next one
  // throws; the hook runs last and sees the new frame count and the advanced clock.
  if (++Engine.frames > Engine.frameBudget) throw ScriptExhausted("frame budget used up");
  Engine.shownFrames.push_back(Engine.draws);
  Engine.draws.clear();
  Engine.clockMs += Engine.frameStepMs;
  if (Engine.onFrame) Engine.onFrame(Engine.frames);
}

void SetScreenMode(double w, double h, double full) {
  Engine.settings.push_back("mode " + std::to_string(int(w)) + "x" + std::to_string(int(h)) + " " +
                            std::to_string(int(full)));
}
void SetEscapeEnds(double flag) { Engine.settings.push_back("escape " + std::to_string(int(flag))); }
void SetFrameRate(double fps) { Engine.settings.push_back("fps " + std::to_string(int(fps))); }
void ShowPointer(double flag) { Engine.settings.push_back("pointer " + std::to_string(int(flag))); }

// ---- Input -----------------------------------------------------------------
double ReadKey(double code) {
  CountInput();
  return Engine.keysDown.count(static_cast<int>(code)) ? 1.0 : 0.0;
}

void ReadMouse(double& x, double& y, double& left, double& right) {
  CountInput();
  // mouseReads counts pointer reads alone, while inputReads counts them together with key reads.
  ++Engine.mouseReads;
  x = Engine.mouseX;
  y = Engine.mouseY;
  left = Engine.button1;
  right = Engine.button2;
}

// ---- 2D drawing ------------------------------------------------------------
void DrawAnimFrame(double slot, double frame, double x, double y) {
  // slot and frame are truncated to int; x and y keep their fractions.
  Engine.draws.push_back({static_cast<int>(slot), static_cast<int>(frame), x, y});
}

void LoadAnimation(const EngineString& name, double slot, double w, double h) {
  Engine.animationsLoaded.push_back(std::string(name.CStr()) + " " + std::to_string(int(slot)) + " " +
                                    std::to_string(int(w)) + " " + std::to_string(int(h)));
}

void LoadBackground(const EngineString& name) {
  Engine.backgrounds.push_back(name.CStr());
  // Draws made before a background is loaded are dropped and never reach a shown frame.
  Engine.draws.clear();
}

// The overlap rule of the 2D commands: on each axis a box spans from
// min(p, p + s) to max(p, p + s); touching boxes overlap.
double BoxesOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2) {
  // For example p1 10 with s1 -5 spans 5 to 10 and p2 10 with s2 3 spans 10 to 13; lo 10 and hi 10
  // count as overlapping.
  auto axis = [](double p1, double s1, double p2, double s2) {
    const double lo = std::max(std::min(p1, p1 + s1), std::min(p2, p2 + s2));
    const double hi = std::min(std::max(p1, p1 + s1), std::max(p2, p2 + s2));
    return lo <= hi;
  };
  return axis(x1, w1, x2, w2) && axis(y1, h1, y2, h2) ? 1.0 : 0.0;
}

// ---- Input scripts ---------------------------------------------------------
InputScript& InputScript::Frames(int n) {
  steps_.push_back({0, n, nullptr, nullptr});
  return *this;
}
InputScript& InputScript::Reads(int n) {
  steps_.push_back({1, n, nullptr, nullptr});
  return *this;
}
InputScript& InputScript::Do(std::function<void()> action) {
  steps_.push_back({2, 0, std::move(action), nullptr});
  return *this;
}
InputScript& InputScript::Until(std::function<bool()> condition) {
  steps_.push_back({3, 0, nullptr, std::move(condition)});
  return *this;
}
InputScript& InputScript::Press(int key) {
  // Press and Release are action steps on the shared key set, taking effect when the script
  // reaches them.
  return Do([key] { Engine.keysDown.insert(key); });
}
InputScript& InputScript::Release(int key) {
  return Do([key] { Engine.keysDown.erase(key); });
}
InputScript& InputScript::Pointer(double x, double y, double button) {
  return Do([x, y, button] {
    Engine.mouseX = x;
    Engine.mouseY = y;
    Engine.button1 = button;
  });
}

void InputScript::Start() {
  // The hook holds this script, so the script must stay alive until onInput is cleared or
  // replaced.
  Engine.onInput = [this] { Advance(); };
}

void InputScript::Advance() {
  // Runs steps until one must wait; action steps run at once, so every step between two waits
  // takes effect during one read.
  while (next_ < steps_.size()) {
    Step& step = steps_[next_];
    if (step.kind == 2) {
      step.action();
    } else if (step.kind == 3) {
      // A false condition leaves next_ in place and is asked again on the next read.
      if (!step.condition()) return;
    } else {
      // A wait notes the counter when first reached and passes once n more were counted: Frames(2)
      // first seen at frame 3 passes on the first read at frame 5 or later, since frame waits are
      // checked only on reads.
      const int now = step.kind == 0 ? Engine.frames : Engine.inputReads;
      if (base_ < 0) base_ = now;
      if (now - base_ < step.n) return;
    }
    ++next_;
    // base_ is cleared so the next wait counts from the moment it is reached.
    base_ = -1;
  }
}
