// A scripted stand-in for the engine commands the game calls: the clock,
// the random generator, the pointer, the keys, the platform name and the
// drawing. The game's tests link it in place of the command layers; every
// call is answered from the script and recorded.
//
// Loops of the game that wait for input would spin forever on a script
// that never lets go, so every input read and every frame counts against a
// budget: past it the stand-in throws ScriptExhausted and the test fails.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Thrown by EndProgram, so a test sees the program end without leaving.
struct ProgramEnded {};

struct DrawCall {
  int slot, frame;
  double x, y;
  bool operator==(const DrawCall&) const = default;
};

struct ScriptedEngine {
  // The clock GetTimerMs answers; each shown frame adds frameStepMs.
  double clockMs = 0;
  double frameStepMs = 0;

  // GetRandomInt answers from the front of this queue (0 when it is empty,
  // which the test then sees in randomArguments being longer than expected).
  std::deque<double> randoms;
  std::vector<double> randomArguments;

  // The pointer and the keys as the next reads see them.
  double mouseX = 0, mouseY = 0, button1 = 0, button2 = 0;
  std::set<int> keysDown;
  std::string deviceName = "PC";

  // Called before every ShowFrame returns, with the number of the frame
  // just shown (1 for the first); and before every input read.
  std::function<void(int)> onFrame;
  std::function<void()> onInput;

  int inputBudget = 200000;
  int frameBudget = 20000;

  // What the game did.
  int frames = 0;
  int inputReads = 0;
  int mouseReads = 0;
  std::vector<DrawCall> draws;             // since the last frame was shown
  std::vector<std::vector<DrawCall>> shownFrames;
  std::vector<std::string> backgrounds;    // every LoadBackground, in order
  std::vector<std::string> animationsLoaded;  // "name slot w h"
  std::vector<std::string> settings;       // screen mode, frame rate, ESC, pointer
};

extern ScriptedEngine Engine;

// Back to the start state (a fresh script, nothing recorded).
void ResetScriptedEngine();

// A player's input over time: steps run one after another as the game reads
// its input. A wait step holds until that many frames were shown (or input
// reads made) since it began; an action step changes the keys or the pointer.
class InputScript {
 public:
  InputScript& Frames(int n);
  InputScript& Reads(int n);
  InputScript& Do(std::function<void()> action);
  // Holds until the condition is true.
  InputScript& Until(std::function<bool()> condition);
  InputScript& Press(int key);
  InputScript& Release(int key);
  InputScript& Pointer(double x, double y, double button);
  // Makes the script answer the game's input reads from now on.
  void Start();
  bool Finished() const { return next_ >= steps_.size(); }

 private:
  struct Step {
    int kind;  // 0 frames, 1 reads, 2 action, 3 condition
    int n;
    std::function<void()> action;
    std::function<bool()> condition;
  };
  void Advance();
  std::vector<Step> steps_;
  size_t next_ = 0;
  int base_ = -1;
};

// The draws that held the given slot in the last shown frame.
std::vector<DrawCall> DrawsOfSlot(const std::vector<DrawCall>& frame, int slot);
