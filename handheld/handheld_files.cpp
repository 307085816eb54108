#include "handheld_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "device/gp2x_device.h"
#include "runtime/error_log.h"
#include "runtime/host_paths.h"

namespace {

// The I2C controller's registers in the MMSP2 block.
constexpr uint32_t kI2cControl = 0xD00;
constexpr uint32_t kI2cStatus = 0xD02;
constexpr uint32_t kI2cAddress = 0xD04;
constexpr uint32_t kI2cData = 0xD06;
constexpr uint16_t kI2cDone = 0x10;
constexpr long kMaxPolls = 10000000;
constexpr int kIdentifierBytes = 24;
constexpr int kDriveSerialBytes = 20;

// Tried without blocking: a pipe or a device of that name must not stall
// the lookup that every open of the program goes through.
bool OpensForReading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

int GetNoCaseName4Input(const char* name, std::string& out) {
  if (!name || !*name || std::strlen(name) > kMaxLookupName) {
    std::puts("GetNoCaseName4Input - bailing out");
    return 0;
  }
  if (OpensForReading(name)) {
    out = name;
    return 1;
  }
  std::printf("fopen(\"%s\", \"rb\") failed.\n", name);
  const char* slash = std::strrchr(name, '/');
  if (slash) std::puts("internal error: relative pathname and non-matching case sensitivity");
  // The text before the last '/' (the root for a name right under it), else
  // the current folder.
  const std::string folder = !slash          ? std::string(".")
                             : slash == name ? std::string("/")
                                             : std::string(name, static_cast<size_t>(slash - name));
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    std::printf("cannot read directory %s - watch case sensitivity for directory names!\n", folder.c_str());
  } else {
    closedir(dir);
    // The runtime's rule: the last component without case, folders exact.
    std::string found = morvane::ResolveLastComponentNoCase(name);
    // In the current folder the entry's name stands alone.
    if (folder == "." && found.compare(0, 2, "./") == 0) found.erase(0, 2);
    if (found != name && OpensForReading(found)) {
      std::printf("can open(\"%s\") luckily\n", found.c_str());
      out = found;
      return 1;
    }
  }
  std::puts("GetNoCaseName4Input - bailing out");
  return 0;
}

std::string SdCardFolder() {
  std::string folder = gp2x::DevicePath("/mnt/sd/");
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
  return TemporaryFolder();
}

int ReadBatteryLevel() {
  uint8_t raw[4] = {};
  int n = gp2x::ReadDeviceFile("/dev/batt", raw, 2);
  if (n >= 0) {
    unsigned r = n == 2 ? static_cast<unsigned>(raw[0] | (raw[1] << 8)) : 0;
    if (r > 745) return 100;
    if (r <= 678) return 0;
    return static_cast<int>(static_cast<float>(r - 678) * 100.0f / 67.0f);
  }
  n = gp2x::ReadDeviceFile("/dev/mmsp2adc", raw, 4);
  if (n < 2) return 0;
  switch (raw[0] | (raw[1] << 8)) {
    case 0: return 100;
    case 1: return 67;
    case 2: return 33;
    default: return 0;
  }
}

int WaitRegisterBit() {
  for (long i = 0; i < kMaxPolls; ++i)
    if (gp2x::ReadRegister(kI2cControl) & kI2cDone) return 1;
  return 0;
}

int ReadHardwareId(char* buffer) {
  buffer[0] = 0;
  if (!gp2x::OpenMemoryDevice() || !gp2x::MapRegisters()) return 0;
  int count = 0;
  // Each step ends in a wait; a wait that runs out stops the transfer.
  bool ok = true;
  auto step = [&ok](uint16_t data, bool setData) {
    if (!ok) return;
    if (setData) gp2x::WriteRegister(kI2cData, data);
    gp2x::WriteRegister(kI2cControl, 0xEF);
    ok = WaitRegisterBit() != 0;
  };
  gp2x::WriteRegister(kI2cControl, 0xEF);
  gp2x::WriteRegister(kI2cAddress, 0xA0);
  gp2x::WriteRegister(kI2cStatus, 0x10);
  gp2x::WriteRegister(kI2cData, 0xA0);
  gp2x::WriteRegister(kI2cStatus, 0xF0);  // start, transmit
  ok = WaitRegisterBit() != 0;
  step(0x00, true);
  step(0x20, true);
  if (ok) {
    gp2x::WriteRegister(kI2cData, 0xA0);
    gp2x::WriteRegister(kI2cStatus, 0xB0);  // start, receive
  }
  step(0, false);
  for (int i = 0; ok && i < kIdentifierBytes; ++i) {
    step(0, false);
    if (!ok) break;
    buffer[i] = static_cast<char>(gp2x::ReadRegister(kI2cData) & 0xFF);
    buffer[i + 1] = 0;
    count = i + 1;
  }
  gp2x::WriteRegister(kI2cStatus, 0x90);  // stop
  gp2x::WriteRegister(kI2cControl, 0xEF);
  timespec pause{0, 10 * 1000000L};
  nanosleep(&pause, nullptr);
  gp2x::WriteRegister(kI2cControl, 0x40);
  gp2x::WriteRegister(kI2cStatus, 0);
  return count == kIdentifierBytes ? 1 : 0;
}

namespace {

// Only printable characters of the bytes, up to the first zero.
std::string PrintableText(const char* bytes, int count) {
  std::string text;
  for (int i = 0; i < count && bytes[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) text += static_cast<char>(c);
  }
  return text;
}

}  // namespace

std::string HardwareIdText() {
  char buffer[kIdentifierBytes + 1] = {};
  ReadHardwareId(buffer);
  std::string text = PrintableText(buffer, kIdentifierBytes);
  if (text.empty()) {
    // Consoles without the identifier memory: the disk's serial number.
    char serial[kDriveSerialBytes] = {};
    int n = gp2x::ReadDriveSerial("/dev/hda", serial, kDriveSerialBytes);
    if (n > 0) text = PrintableText(serial, n);
    // A drive pads its serial number with blanks.
    size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  return text.empty() ? std::string("FA17ED") : text;
}
