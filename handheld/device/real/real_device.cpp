// The console itself: physical memory and the register blocks mapped
// through /dev/mem and reached with plain volatile accesses, the device
// files read as they are, tools and the menu program started without a
// shell. Built only for the console (MORVANE_GP2X_REAL).
#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device_files.h"
#include "gp2x_device.h"

// The register blocks lie above 2 GB of the memory device.
static_assert(sizeof(off_t) >= 8, "build with -D_FILE_OFFSET_BITS=64");

namespace gp2x {
namespace {

// Descriptor of /dev/mem, or -1 while closed; MapBlock maps nothing until OpenMemoryDevice has set
// it.
int MemoryFile = -1;
volatile uint16_t* Registers = nullptr;
volatile uint32_t* BlitterWords = nullptr;
int ButtonsFile = -1;
int TouchFile = -1;

// Maps bytes of physical memory at the given address through /dev/mem, shared so that writes reach
// the hardware. The address becomes the file offset, which is why off_t must be 64 bits for the
// blocks above 2 GB. Null when the device is closed, the length is zero or mmap fails.
void* MapBlock(uint32_t physical, uint32_t bytes) {
  if (MemoryFile < 0 || bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, MemoryFile, static_cast<off_t>(physical));
  return p == MAP_FAILED ? nullptr : p;
}

// Taken during static initialisation, so NowMs counts from about the program's start.
const double ClockStart = MonotonicMs();

// Resetting to -1 lets a later Open call reopen the file and keeps a second close from reaching a
// reused descriptor.
void CloseFile(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

bool OpenMemoryDevice() {
  // Opened once; later calls reuse the descriptor until CloseMemoryDevice.
  if (MemoryFile < 0) MemoryFile = open("/dev/mem", O_RDWR | O_CLOEXEC);
  return MemoryFile >= 0;
}

void CloseMemoryDevice() { CloseFile(MemoryFile); }

void* MapPhysical(uint32_t physical, uint32_t bytes) {
  // Refuses an address that is not page aligned or lies outside the upper window, and a length
  // that would run past its end. The check subtracts rather than adds, so physical + bytes cannot
  // overflow: with 4096 bytes left in the window, 4096 is accepted and 8192 refused.
  if ((physical & 0xFFF) || physical < kUpperPhysical || physical - kUpperPhysical >= kUpperBytes ||
      bytes > kUpperBytes - (physical - kUpperPhysical))
    return nullptr;
  return MapBlock(physical, bytes);
}

bool MapRegisters() {
  // Each block is mapped only while still missing, so after one mapping fails a later call retries
  // only that one; true only when both are mapped.
  if (!Registers) Registers = static_cast<volatile uint16_t*>(MapBlock(kRegisterPhysical, kRegisterBytes));
  if (!BlitterWords) BlitterWords = static_cast<volatile uint32_t*>(MapBlock(kBlitterPhysical, kBlitterBytes));
  return Registers && BlitterWords;
}

const volatile void* BlitterMapping() { return BlitterWords; }

uint16_t ReadRegister(uint32_t offset) {
  // Offsets are in bytes and name 16-bit registers, so they must be even: 0x0904 reads index
  // 0x482. An unmapped block or a bad offset reads as 0, like a cleared register.
  if (!Registers || offset >= kRegisterBytes || (offset & 1)) return 0;
  return Registers[offset / 2];
}

void WriteRegister(uint32_t offset, uint16_t value) {
  if (!Registers || offset >= kRegisterBytes || (offset & 1)) return;
  Registers[offset / 2] = value;
}

uint32_t ReadBlitter(uint32_t offset) {
  // Blitter registers are 32-bit words, so the offset must be a multiple of 4.
  if (!BlitterWords || offset >= kBlitterBytes || (offset & 3)) return 0;
  return BlitterWords[offset / 4];
}

void WriteBlitter(uint32_t offset, uint32_t value) {
  if (!BlitterWords || offset >= kBlitterBytes || (offset & 3)) return;
  BlitterWords[offset / 4] = value;
}

// The console keeps no record of allocated runs; nothing checks blitter areas here.
void NoteMemoryRun(uint32_t, uint32_t) {}
void ForgetMemoryRuns() {}

std::string DevicePath(const char* path) { return path ? path : ""; }

bool ProbeDeviceFile(const char* path, bool readWrite) {
  if (!path) return false;
  const int fd = open(path, (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int ReadDeviceFile(const char* path, void* buffer, int bytes) {
  return path ? ReadFileStart(path, buffer, bytes) : -1;
}

// Copies at most the identity's serial field, raw and without a terminator, and returns how many
// bytes were copied.
int ReadDriveSerial(const char* device, char* buffer, int bytes) {
  if (!device || !buffer || bytes <= 0) return -1;
  const int fd = open(device, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct hd_driveid id;
  std::memset(&id, 0, sizeof id);
  const int asked = ioctl(fd, HDIO_GET_IDENTITY, &id);
  close(fd);
  if (asked != 0) return -1;
  const int n = bytes < static_cast<int>(sizeof id.serial_no) ? bytes : static_cast<int>(sizeof id.serial_no);
  std::memcpy(buffer, id.serial_no, static_cast<size_t>(n));
  return n;
}

// execv does not search PATH, so argv[0] must be a full path. A child that cannot exec ends with
// status 127. The result is the tool's exit status, or -1 when fork or wait fails or the tool did
// not exit normally.
int RunTool(const char* const argv[]) {
  if (!argv || !argv[0]) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  // A wait cut short by a signal is retried.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SyncFileSystems() { sync(); }

// Returns only when execv fails; on success this process becomes the program, which gets argv0
// alone as its argument list.
bool ReplaceProcess(const char* path, const char* argv0) {
  if (!path || !argv0) return false;
  char* const argv[] = {const_cast<char*>(argv0), nullptr};
  execv(path, argv);
  return false;
}

bool OpenButtons() {
  if (ButtonsFile < 0) ButtonsFile = open("/dev/GPIO", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  return ButtonsFile >= 0;
}

bool ReadButtons(uint32_t* word) {
  if (!word) return false;
  uint32_t value = 0;
  // A failed or short read counts as no buttons held.
  const bool whole = ButtonsFile >= 0 && read(ButtonsFile, &value, sizeof value) == sizeof value;
  *word = whole ? value : 0;
  return whole;
}

void CloseButtons() { CloseFile(ButtonsFile); }

bool OpenTouch() {
  if (TouchFile < 0) TouchFile = open("/dev/touchscreen/wm97xx", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return TouchFile >= 0;
}

bool ReadTouch(TouchEvent* event) {
  return event && TouchFile >= 0 && read(TouchFile, event, sizeof *event) == sizeof *event;
}

void CloseTouch() { CloseFile(TouchFile); }

// The console's panel needs no help: its raw points are real.
void SetTouchCalibration(const int32_t*) {}

double NowMs() { return MonotonicMs() - ClockStart; }

void SleepMs(double ms) { SleepRealMs(ms); }

}  // namespace gp2x
