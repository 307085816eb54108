// The simulated GP2X's own controls, for tests and for the frame dumps of
// headless runs. The device itself is used through gp2x_device.h; this adds
// what only a simulation has: its settings, the record of what the real
// device would have done, the trace of register writes, the blitter's
// refusals, the picture on show, direct input, and the input script.
//
// Input script (GP2X_SIM_SCRIPT): one step per line, "#" starts a comment;
// times are milliseconds of the device clock (NowMs), steps in any order.
//   <ms> press <button>...     hold buttons down
//   <ms> release <button>...   let them go
//   <ms> touch <x> <y>         touch the screen at pixel (x, y), or move
//   <ms> lift                  stop touching
// Buttons: UP DOWN LEFT RIGHT UPLEFT UPRIGHT DOWNLEFT DOWNRIGHT START SELECT
// L R A B X Y VOLUP VOLDOWN CLICK (any case).
//
// In the window, the keyboard holds the buttons (the same keys as the PC
// keys the handheld reports for them: cursor keys for the stick, A or Z for
// A, D or X for B, S or left Ctrl for X, W or Caps Lock for Y, the two Shift
// keys for L and R, Space for the stick click, Enter for START, Tab for
// SELECT, Page Up and Page Down for the volume buttons, Esc for both volume
// buttons), and the left mouse button touches the screen. Closing the window
// holds both volume buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gp2x::sim {

struct Settings {
  bool headless = false;
  bool virtualClock = false;
  std::string framesDir;   // where shown frames are written; empty: nowhere
  std::string capture;     // which shows to write ("0,5,10-20"); empty: every one
  std::string scriptPath;  // input script; empty: none
  std::string root;        // folder standing for the device's file system
  std::string recordPath;  // file the record is appended to; empty: none
  std::string eepromPath;  // bytes of the identifier's I2C memory
  // A setting among the paths above whose relative name leads nowhere (the
  // folder the program was started in is gone): its path stays empty, and
  // the setting is refused as one whose file or folder cannot be used.
  struct Unplaced {
    std::string variable;  // GP2X_SIM_...
    std::string name;      // as the setting gives it
    std::string why;
  };
  std::vector<Unplaced> unplaced;
};

// The settings the environment gives (GP2X_SIM_*).
Settings SettingsFromEnvironment();
// Starts a fresh device with these settings: memory cleared, registers at
// their power-on values, nothing mapped or open, the clock at 0 (virtual) or
// now, the record, trace and refusals empty. Makes the frames' folder when
// it is missing and reports a root or a record file that cannot be used,
// and a capture list that cannot be read (no frame is then written).
// Reads the script and the EEPROM file; false (with the reason on standard
// error) when the script cannot be used, which then leaves the device
// without one; a script without steps is said and used. Configured from
// the environment (at the program's first use of the device), a script
// that cannot be used ends the process with status 1 instead.
bool Configure(const Settings& settings);
const Settings& CurrentSettings();

// What the device would have done: "open /dev/mem", "map 0x02000000 33554432",
// "run /sbin/insmod mmuhack.o", "sync", "exec gp2xmenu.gpe gp2xmenu.gpe",
// "refused copy ..." and the like, in order.
const std::vector<std::string>& Record();

// Register and blitter writes, in order, while tracing is on.
struct RegisterWrite {
  bool blitter;  // true: a blitter word, else a 16-bit register
  uint32_t offset;
  uint32_t value;
  bool operator==(const RegisterWrite&) const = default;
};
void SetTracing(bool on);
const std::vector<RegisterWrite>& Trace();
void ClearTrace();

// Blitter operations refused because they would touch memory outside an
// allocated run or a framebuffer, or because the model does not know them.
int RefusedOperations();
const std::string& LastRefusal();

// A blitter that never becomes idle, a display whose vertical-sync bit never
// comes up: for the bounded waits.
void SetBlitterStuck(bool stuck);
void SetVsyncStuck(bool stuck);

// The 32 MB block standing for upper memory, and a pointer into it for a
// physical address (null outside).
uint8_t* Memory();
uint16_t* PixelsAt(uint32_t physical);

// The display: how many times a framebuffer address was shown, the last
// address shown (0 before the first) and its 320 x 240 pixels (black when
// the address lies outside memory).
uint32_t ShowCount();
uint32_t ShownAddress();
std::vector<uint16_t> ShownPixels();

// Writes 320 x 240 RGB565 pixels as a PNG (8 bits per channel, each 5- or
// 6-bit field repeated into the low bits, so the fields read back exactly).
bool WriteFramePng(const std::string& path, const uint16_t* pixels);

// Direct input, beside the script and the window.
void SetButtons(uint32_t word);
void Touch(int32_t x, int32_t y);
void Lift();
// Replaces the script; false with the reason in error when a line is bad.
bool LoadScript(const std::string& text, std::string* error);

// Moves the clock on (virtual clock only).
void AdvanceClock(double ms);
// How far the virtual clock moves at each poll of the clock, of the
// vertical-sync register or of an input device.
constexpr double kPollStepMs = 0.01;
// The display's refresh period and how long its vertical-sync bit stays up.
constexpr double kRefreshPeriodMs = 1000.0 / 60.0;
constexpr double kVsyncPulseMs = 1.0;

}  // namespace gp2x::sim
