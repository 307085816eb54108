/*
 * Answers the engine's platform queries by upper-casing the key and dispatching on it. The time is
 * formatted here; every other answer is asked of the binding. The detail helpers read this Linux
 * machine's files: a serial hashed from the machine identifier file, the identifier text made from
 * it, and the first battery's charge under a power-supply folder. Each helper falls back to a
 * fixed answer when its file cannot be read.
 */
#include "platform_info.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "binding.h"

namespace platform_info_detail {
namespace {

const uint32_t kDefaultSerial = 0xFA17ED;
// Mixed into every identifier, so the answer is not the machine's own id.
const uint32_t kBuildConstant = 0x4D6F7276;

// Reads the first line of a small text file, without its line end.
bool ReadFirstLine(const std::string& path, std::string& line) {
  // The "e" mode opens the file close-on-exec, so spawned programs do not inherit it. At most 255
  // bytes of the first line are read.
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return false;
  char buf[256];
  bool ok = std::fgets(buf, sizeof buf, f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  line = buf;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return true;
}

}  // namespace

uint32_t MachineSerial(const char* machineIdPath) {
  std::string id;
  // A missing path, an unreadable file and an empty first line all give the same default serial.
  if (!machineIdPath || !ReadFirstLine(machineIdPath, id) || id.empty()) return kDefaultSerial;
  // FNV-1a: stable across runs and builds.
  uint32_t h = 2166136261u;
  for (unsigned char c : id) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string IdentifierText(uint32_t serial) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Bytes come out least significant first, each as two digits with the high nibble first: v =
  // 0x11223344 gives "44332211".
  uint32_t v = serial ^ kBuildConstant;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    unsigned byte = (v >> (8 * i)) & 0xFF;
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

int BatteryPercent(const char* powerSupplyFolder) {
  if (!powerSupplyFolder) return 255;
  DIR* dir = opendir(powerSupplyFolder);
  if (!dir) return 255;
  int answer = 255;
  std::string base = powerSupplyFolder;
  if (base.empty() || base.back() != '/') base += '/';
  // Entries come in readdir's order, so "first" means the first one returned. Dot entries,
  // non-batteries and capacities that do not parse are skipped.
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string type, capacity;
    if (!ReadFirstLine(base + e->d_name + "/type", type) || type != "Battery") continue;
    if (!ReadFirstLine(base + e->d_name + "/capacity", capacity)) continue;
    char* end = nullptr;
    long v = std::strtol(capacity.c_str(), &end, 10);
    // The capacity must be all digits with nothing after them; values above 100 are clamped to
    // 100.
    if (end == capacity.c_str() || *end != 0 || v < 0) continue;
    answer = v > 100 ? 100 : static_cast<int>(v);
    break;
  }
  closedir(dir);
  return answer;
}

std::string DateTimeText(const std::tm& local) {
  char buf[96];
  // Date fields are not padded. Time fields are printed as whole doubles in two places, padded
  // with spaces, so 9:05:07 appears as " 9: 5: 7".
  std::snprintf(buf, sizeof buf, "%d-%d-%d %2.0f:%2.0f:%2.0f", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                static_cast<double>(local.tm_hour), static_cast<double>(local.tm_min),
                static_cast<double>(local.tm_sec));
  return buf;
}

}  // namespace platform_info_detail

EngineString QueryPlatformInfo(EngineString& key) {
  namespace d = platform_info_detail;
  // The entry-point name after "GLEXT:" keeps the case the caller gave it.
  std::string original = key.CStr();
  // Only ASCII a-z change, and the change is made to the caller's own key.
  for (int i = 0; i < key.Length(); ++i) {
    int c = key.CharAt(i);
    if (c >= 'a' && c <= 'z') key.SetCharAt(i, c - 'a' + 'A');
  }
  const char* k = key.CStr();
  // An empty key answers the platform word.
  if (*k == 0) return EngineString(PlatformWord().c_str());
  if (std::strncmp(k, "GLEXT:", 6) == 0)
    return EngineString(PlatformHasGLEntryPoint(original.c_str() + 6) ? "1" : "0");
  if (std::strcmp(k, "ID") == 0) return EngineString(PlatformMachineId().c_str());
  if (std::strcmp(k, "DEVICE") == 0) return EngineString(PlatformDeviceName().c_str());
  if (std::strcmp(k, "TIME") == 0) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return EngineString(d::DateTimeText(local).c_str());
  }
  if (std::strcmp(k, "BATTERY") == 0) return EngineString(PlatformBatteryPercent());
  return EngineString("NO_DATA");
}
