// The simulated GP2X's state, shared by its parts: the device files and
// memory (sim_device.cpp), the blitter (sim_blitter.cpp), the display and
// window (sim_display.cpp) and the input (sim_input.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gp2x_device.h"
#include "gp2x_sim.h"

namespace gp2x::sim {

struct ScriptStep {
  double atMs = 0;
  enum Kind { kPress, kRelease, kTouch, kLift } kind = kPress;
  uint32_t buttons = 0;
  int32_t x = 0, y = 0;
};

struct State {
  Settings settings;
  bool configured = false;

  // Memory and registers.
  uint8_t* memory = nullptr;  // kUpperBytes, mapped once per process
  bool memoryOpen = false;
  bool registersMapped = false;
  uint16_t registers[kRegisterBytes / 2] = {};
  uint32_t blitter[kBlitterBytes / 4] = {};
  std::map<uint32_t, uint32_t> runs;  // physical start -> bytes
  bool blitterBusy = false;
  bool blitterStuck = false;
  bool vsyncStuck = false;
  int refused = 0;
  std::string lastRefusal;

  // The I2C controller and the memory behind it.
  bool i2cPending = false;
  bool i2cStartDeferred = false;
  enum I2cMode { kI2cIdle, kI2cTransmit, kI2cReceive } i2cMode = kI2cIdle;
  uint8_t i2cDevice = 0;
  int i2cAddressBytes = 0;
  uint32_t i2cPointer = 0;
  std::vector<uint8_t> eeprom;

  // Record and trace.
  std::vector<std::string> record;
  bool tracing = false;
  std::vector<RegisterWrite> trace;
  std::set<std::string> modules;

  // Display.
  uint32_t showCount = 0;
  uint32_t shownAddress = 0;
  std::vector<std::pair<uint32_t, uint32_t>> captureRanges;  // inclusive; empty: all
  // Set when a frame could not be written (or the folder not made): that is
  // said once, and no further frame is tried.
  bool captureStopped = false;
  bool windowTried = false;
  bool windowOpen = false;

  // Clock.
  double virtualNow = 0;
  double realStart = 0;
  // Polls of the clock and of the vertical-sync bit that follow each other
  // with nothing in between (a busy wait), and when the last one ended, on
  // the monotonic clock.
  int spinPolls = 0;
  double lastPollEndMs = 0;
  // When the vertical-sync bit was last read (real clock; -1: not yet).
  double lastVsyncReadMs = -1;

  // Input.
  bool buttonsOpen = false, touchOpen = false;
  uint32_t directButtons = 0, scriptButtons = 0, keyboardButtons = 0;
  bool quitHeld = false;
  struct Pointer {
    bool down = false;
    bool releasePending = false;
    int32_t x = 0, y = 0;
  };
  Pointer directTouch, scriptTouch, mouseTouch;
  int32_t calibration[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
  std::vector<ScriptStep> script;
  size_t scriptNext = 0;
};

// The one state; configured from the environment at first use.
State& Sim();

void AddRecord(const std::string& line);
// A poll of something that takes time on the console: moves the virtual
// clock on by one step.
void Poll();
double ClockMs();
// On the real clock, a read of the clock or of the vertical-sync bit that is
// part of a busy wait gives the processor away until shortly before the
// vertical-sync bit comes up, and never longer than kSpinNapMs, so a wait
// for the clock ends about that late at most and a wait for the bit sees
// the pulse (a pulse that came and went since the bit's last read is seen
// at the next read, so a nap that wakes late costs no frame).
void NapWhileSpinning();
constexpr double kSpinNapMs = 1.0;
// Ends the process before the program has done anything the settings could
// spoil: the reason is on standard error already.
[[noreturn]] void RefuseToStart();

// Parts of the model.
void RunBlitter();
void ShowFramebuffer(uint32_t physical);
void ResetDisplay();
void PumpWindowEvents();
void CloseWindow();
bool ParseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error);
bool ParseCaptureList(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>* ranges);
void ApplyScript();

}  // namespace gp2x::sim
