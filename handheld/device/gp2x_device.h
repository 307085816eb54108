// The GP2X hardware as the handheld binding sees it: physical memory and the
// MMSP2 register blocks behind a few accessors, the device files, the
// buttons and the touch screen, the menu program and the clock.
//
// Two backends define these functions. The real one (device/real/, built for
// the console) maps /dev/mem and reads and writes the registers with plain
// volatile accesses. The simulated one (device/sim/, the default on a PC)
// keeps one 32 MB block standing for upper memory, models the registers the
// binding relies on and the blitter's operations, shows the displayed
// framebuffer in a window or writes it to files, and records what the real
// device would have done (modules loaded, /dev/mem opened, the menu program
// started) without doing any of it.
//
// The simulation takes its settings from the environment, so the program's
// own command line stays as it is:
//   GP2X_SIM_HEADLESS=1         no window; frames only go to GP2X_SIM_FRAMES
//                               (without it, a program that finds no display
//                               to open its window on does not start; the
//                               window is SDL's X11 one unless SDL_VIDEODRIVER
//                               names another driver)
//   GP2X_SIM_FRAMES=<dir>       write shown frames there as frame-NNNNNN.png
//                               and frame-NNNNNN.rgb565 (raw, little-endian);
//                               the folder is made when missing
//   GP2X_SIM_CAPTURE=<list>     which shows to write, e.g. "0,5,10-20"
//                               (default: every one; a list that cannot be
//                               read writes none); show 0 is the one that
//                               opening the display makes, show n the n-th flip
//   GP2X_SIM_SCRIPT=<file>      timed button and touch input (see gp2x_sim.h);
//                               a program whose script cannot be used does
//                               not start; a script without steps is said
//                               and the program starts without it
//   GP2X_SIM_VIRTUAL_CLOCK=1    a clock that moves only as the program polls
//                               it, so waits and frame times are exact
//   GP2X_SIM_ROOT=<dir>         the folder standing for the device's file
//                               system: device files are looked up under it
//   GP2X_SIM_RECORD=<file>      also append the record of device actions there
//   GP2X_SIM_EEPROM=<file>      the bytes of the I2C memory that holds the
//                               hardware identifier (a built-in one otherwise)
// The two switches take 1, yes, true or on, and 0, no, false or off (any
// case); unset or empty is off. Relative paths count from the folder the
// program was started in. A value that cannot be used is reported on
// standard error in one line, and the setting keeps its default (a capture
// list that cannot be read is the exception above). Files the settings name
// are read only when they are regular files of at most 16 MiB.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace gp2x {

// ---- Physical memory ----
// The upper 32 MB that the kernel leaves alone: images, the depth buffer and
// the two framebuffers live there, and the blitter reads it by address.
constexpr uint32_t kUpperPhysical = 0x02000000;
constexpr uint32_t kUpperBytes = 0x02000000;
// The display's two framebuffers (320 x 240 RGB565) inside it.
constexpr uint32_t kFramebuffer0 = 0x03101000;
constexpr uint32_t kFramebuffer1 = 0x03381000;
constexpr uint32_t kFramebufferBytes = 320 * 240 * 2;
// The MMSP2 register block (16-bit registers) and the blitter (32-bit words).
constexpr uint32_t kRegisterPhysical = 0xC0000000;
constexpr uint32_t kRegisterBytes = 0x10000;
constexpr uint32_t kBlitterPhysical = 0xE0020000;
constexpr uint32_t kBlitterBytes = 0x100;

// Opens the memory device (/dev/mem) read-write; true when it is open.
// Opening it again while open does nothing.
bool OpenMemoryDevice();
// Closes the memory device; mappings already made stay valid.
void CloseMemoryDevice();
// Maps bytes of physical memory from physical (page-aligned) shared and
// writable through the open memory device; null when that fails. Only upper
// memory can be mapped this way: the register blocks go through the
// accessors below.
void* MapPhysical(uint32_t physical, uint32_t bytes);
// Maps the register block and the blitter's registers; true when both are.
bool MapRegisters();
// Where this process reaches the blitter's registers (the mapping made by
// MapRegisters); null before that.
const volatile void* BlitterMapping();

// The 16-bit register at a byte offset of the register block, and the 32-bit
// blitter word at a byte offset of the blitter's block. Offsets outside the
// blocks read 0 and are not written.
uint16_t ReadRegister(uint32_t offset);
void WriteRegister(uint32_t offset, uint16_t value);
uint32_t ReadBlitter(uint32_t offset);
void WriteBlitter(uint32_t offset, uint32_t value);

// What the upper-memory allocator hands out and takes back, so that the
// simulated blitter can refuse operations outside them (the real device
// ignores this). bytes 0 releases the run that starts at physical.
void NoteMemoryRun(uint32_t physical, uint32_t bytes);
// Every run is given back at once (the allocator starts afresh).
void ForgetMemoryRuns();

// ---- Device files and programs ----
// A path of the device's file system as this process reaches it: unchanged
// on the console, under GP2X_SIM_ROOT in the simulation.
std::string DevicePath(const char* path);
// True when the device file opens for reading (readWrite: for reading and
// writing); it is closed again at once.
bool ProbeDeviceFile(const char* path, bool readWrite);
// Reads up to bytes of a device file from its start. The count read, or -1
// when the file does not open.
int ReadDeviceFile(const char* path, void* buffer, int bytes);
// The serial number of a disk's drive identification, as the drive gives it
// (blank-padded, not terminated): up to bytes of it into buffer. The count
// read, or -1 when the device cannot be asked. In the simulation the device
// file under GP2X_SIM_ROOT holds the serial number itself.
int ReadDriveSerial(const char* device, char* buffer, int bytes);
// Runs a system tool (argv[0] is its path; the list ends with null) without
// a shell and waits for it: loading a kernel module. Its exit status, or -1
// when it could not be run.
int RunTool(const char* const argv[]);
// Flushes the file systems before the program hands the console back.
void SyncFileSystems();
// Replaces this process by the program at path (relative to the working
// directory unless absolute) with the single argument argv0 and the
// environment unchanged. Returns only when that failed.
bool ReplaceProcess(const char* path, const char* argv0);

// ---- Buttons and touch screen ----
// The button word: one bit per control held down (bit 0 stick up ... bit 18
// stick click, the console's own numbering).
enum Button : uint32_t {
  kStickUp = 1u << 0,
  kStickUpLeft = 1u << 1,
  kStickLeft = 1u << 2,
  kStickDownLeft = 1u << 3,
  kStickDown = 1u << 4,
  kStickDownRight = 1u << 5,
  kStickRight = 1u << 6,
  kStickUpRight = 1u << 7,
  kStart = 1u << 8,
  kSelect = 1u << 9,
  kButtonL = 1u << 10,
  kButtonR = 1u << 11,
  kButtonA = 1u << 12,
  kButtonB = 1u << 13,
  kButtonX = 1u << 14,
  kButtonY = 1u << 15,
  kVolumeUp = 1u << 16,
  kVolumeDown = 1u << 17,
  kStickClick = 1u << 18,
};

// The buttons' device (/dev/GPIO, non-blocking). True when it is open.
bool OpenButtons();
// Reads the button word; false when no full word could be read (the word is
// then 0).
bool ReadButtons(uint32_t* word);
void CloseButtons();

// One record of the touch-screen device, as the driver delivers it.
struct TouchEvent {
  uint16_t pressure;  // 0: released
  uint16_t x, y;      // raw panel coordinates
  uint16_t unused;
  uint8_t stamp[8];
};
static_assert(sizeof(TouchEvent) == 16, "the driver's record is 16 bytes");

// The touch screen's device (/dev/touchscreen/wm97xx), opened non-blocking.
bool OpenTouch();
// Reads one record without waiting; false when no whole record was there.
bool ReadTouch(TouchEvent* event);
void CloseTouch();
// The calibration the input layer converts raw points with (the seven
// numbers of the calibration file). The simulated panel produces raw points
// through its inverse, so that a click lands where it was made.
void SetTouchCalibration(const int32_t c[7]);

// ---- Clock ----
// Milliseconds since an arbitrary start, never going back.
double NowMs();
// Waits ms milliseconds (without spinning).
void SleepMs(double ms);

}  // namespace gp2x
