// The simulated GP2X: settings, memory, registers, device files, programs
// and the clock. Nothing of the real device is run: opening /dev/mem,
// loading modules, syncing and starting the menu program are recorded.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "device_files.h"
#include "runtime/host_paths.h"
#include "runtime/on_off_settings.h"
#include "runtime/setting_paths.h"
#include "sim_state.h"

namespace gp2x::sim {
namespace {

// Power-on values of the display registers the binding saves and restores.
constexpr uint16_t kPowerOn0904 = 0x0201;
constexpr uint16_t kPowerOn090A = 0x00F0;

// The I2C controller's registers.
constexpr uint32_t kI2cControl = 0x0D00, kI2cStatus = 0x0D02, kI2cData = 0x0D06;
constexpr uint16_t kI2cDoneBit = 0x10;
constexpr uint8_t kEepromDevice = 0xA0;
constexpr uint32_t kEepromIdOffset = 0x20;
constexpr char kBuiltinId[] = "SIMULATED-GP2X-000000001";

constexpr uint32_t kVsyncRegister = 0x1182;
constexpr uint16_t kVsyncBit = 0x10;
constexpr uint32_t kBlitterRun = 0x34;

// Set once the record file could not be opened or written: that is said
// once, and no later line goes there (the record stays in memory).
bool recordFileLost = false;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// One line about a setting whose value cannot be used as it stands.
void ReportSetting(const char* name, const std::string& value, const std::string& problem) {
  std::fprintf(stderr, "gp2x-sim: %s=%s: %s\n", name, value.c_str(), problem.c_str());
}

// The setting's relative name that leads nowhere; null when it has none.
const Settings::Unplaced* UnplacedSetting(const Settings& settings, const char* variable) {
  for (const Settings::Unplaced& u : settings.unplaced)
    if (u.variable == variable) return &u;
  return nullptr;
}

// The folders the settings name: the frames' folder is made when missing
// (false when it cannot be: no frame is then written); a root or a record
// that cannot be used is reported and otherwise taken as it is (the device
// then simply has no files, the record stays in memory).
bool CheckSettingsFolders(const Settings& settings) {
  bool framesFolder = true;
  if (const Settings::Unplaced* u = UnplacedSetting(settings, "GP2X_SIM_FRAMES")) {
    ReportSetting(u->variable.c_str(), u->name, "cannot make the folder (" + u->why + "); no frames are written");
    framesFolder = false;
  } else if (!settings.framesDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(settings.framesDir, error);
    if (error) {
      ReportSetting("GP2X_SIM_FRAMES", settings.framesDir,
                    "cannot make the folder (" + error.message() + "); no frames are written");
      framesFolder = false;
    }
  }
  if (const Settings::Unplaced* u = UnplacedSetting(settings, "GP2X_SIM_ROOT")) {
    ReportSetting(u->variable.c_str(), u->name, u->why);
  } else if (!settings.root.empty()) {
    struct stat st {};
    if (stat(settings.root.c_str(), &st) != 0)
      ReportSetting("GP2X_SIM_ROOT", settings.root, std::string("no such folder (") + std::strerror(errno) + ")");
    else if (!S_ISDIR(st.st_mode))
      ReportSetting("GP2X_SIM_ROOT", settings.root, "not a folder");
    else if (access(settings.root.c_str(), W_OK) != 0)
      ReportSetting("GP2X_SIM_ROOT", settings.root, std::string("cannot be written (") + std::strerror(errno) + ")");
  }
  if (const Settings::Unplaced* u = UnplacedSetting(settings, "GP2X_SIM_RECORD")) {
    ReportSetting(u->variable.c_str(), u->name, "cannot be written (" + u->why + "); the record stays in memory");
    recordFileLost = true;
  } else if (!settings.recordPath.empty()) {
    if (FILE* f = std::fopen(settings.recordPath.c_str(), "a")) {
      std::fclose(f);
    } else {
      ReportSetting("GP2X_SIM_RECORD", settings.recordPath,
                    std::string("cannot be written (") + std::strerror(errno) + "); the record stays in memory");
      recordFileLost = true;
    }
  }
  return framesFolder;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

void MakeEeprom(State& s) {
  s.eeprom.assign(256, 0xFF);
  std::memcpy(s.eeprom.data() + kEepromIdOffset, kBuiltinId, sizeof kBuiltinId - 1);
  std::string path = s.settings.eepromPath, bytes, why;
  if (const Settings::Unplaced* u = UnplacedSetting(s.settings, "GP2X_SIM_EEPROM")) {
    path = u->name;
    why = u->why;
  } else if (path.empty()) {
    return;
  }
  if (!why.empty() || !morvane::ReadWholeFile(path, &bytes, &why)) {
    std::fprintf(stderr, "gp2x-sim: cannot read the EEPROM file %s (%s)\n", path.c_str(), why.c_str());
    return;
  }
  s.eeprom.assign(bytes.begin(), bytes.end());
  if (s.eeprom.empty()) s.eeprom.assign(1, 0xFF);
}

// The I2C controller, as far as the identifier read uses it: a start sends
// the device address, further bytes sent set the memory pointer, bytes
// received come from the memory; every step raises the done bit, and a
// write of the control register with the bit clear starts the next step.
void I2cStart(State& s) {
  s.i2cDevice = static_cast<uint8_t>(s.registers[kI2cData / 2]);
  s.i2cMode = (s.registers[kI2cStatus / 2] & 0xC0) == 0xC0 ? State::kI2cTransmit : State::kI2cReceive;
  if (s.i2cMode == State::kI2cTransmit) s.i2cAddressBytes = 0;
  s.i2cStartDeferred = false;
  s.i2cPending = true;
}

void I2cStep(State& s) {
  if (s.i2cStartDeferred) {
    I2cStart(s);
    return;
  }
  if (s.i2cMode == State::kI2cTransmit) {
    s.i2cPointer = ((s.i2cPointer << 8) | (s.registers[kI2cData / 2] & 0xFF)) & 0xFFFF;
    s.i2cAddressBytes++;
    s.i2cPending = true;
  } else if (s.i2cMode == State::kI2cReceive) {
    uint8_t byte = 0xFF;
    if ((s.i2cDevice & 0xFE) == kEepromDevice && !s.eeprom.empty())
      byte = s.eeprom[s.i2cPointer % s.eeprom.size()];
    s.i2cPointer = (s.i2cPointer + 1) & 0xFFFF;
    s.registers[kI2cData / 2] = byte;
    s.i2cPending = true;
  }
}

void WriteI2c(State& s, uint32_t offset, uint16_t value) {
  if (offset == kI2cStatus) {
    if (value & 0x20) {
      // A start waits until the step before it has been acknowledged.
      if (s.i2cPending) s.i2cStartDeferred = true;
      else I2cStart(s);
    } else if ((value & 0xC0) == 0x80 || value == 0) {
      s.i2cMode = State::kI2cIdle;
      s.i2cStartDeferred = false;
    }
  } else if (offset == kI2cControl && !(value & kI2cDoneBit) && s.i2cPending) {
    s.i2cPending = false;
    I2cStep(s);
  }
}

void StartState(State& s, const Settings& settings) {
  s.settings = settings;
  recordFileLost = false;
  s.configured = true;
  if (!s.memory) {
    void* block = mmap(nullptr, kUpperBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) {
      std::perror("gp2x-sim: no memory for the upper 32 MB");
      std::abort();
    }
    s.memory = static_cast<uint8_t*>(block);
  } else {
    // Fresh zero pages, without touching the untouched ones.
    madvise(s.memory, kUpperBytes, MADV_DONTNEED);
  }
  s.memoryOpen = s.registersMapped = false;
  std::memset(s.registers, 0, sizeof s.registers);
  std::memset(s.blitter, 0, sizeof s.blitter);
  s.registers[0x0904 / 2] = kPowerOn0904;
  s.registers[0x090A / 2] = kPowerOn090A;
  s.runs.clear();
  s.blitterBusy = s.blitterStuck = s.vsyncStuck = false;
  s.refused = 0;
  s.lastRefusal.clear();
  s.i2cPending = s.i2cStartDeferred = false;
  s.i2cMode = State::kI2cIdle;
  s.i2cPointer = 0;
  s.i2cAddressBytes = 0;
  MakeEeprom(s);
  s.record.clear();
  s.trace.clear();
  s.tracing = false;
  s.modules.clear();
  s.virtualNow = 0;
  s.realStart = MonotonicMs();
  s.spinPolls = 0;
  s.lastPollEndMs = 0;
  s.lastVsyncReadMs = -1;
  s.buttonsOpen = s.touchOpen = false;
  s.directButtons = s.scriptButtons = s.keyboardButtons = 0;
  s.quitHeld = false;
  s.directTouch = s.scriptTouch = s.mouseTouch = State::Pointer{};
  const int32_t defaults[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
  std::memcpy(s.calibration, defaults, sizeof defaults);
  s.script.clear();
  s.scriptNext = 0;
  ResetDisplay();
}

}  // namespace

namespace {
// Never destroyed: the video device's clean-up at process exit still
// talks to the device after the static objects have gone.
State& RawState() {
  static State& state = *new State;
  return state;
}
}  // namespace

State& Sim() {
  State& s = RawState();
  // The program's own run: an input script that cannot be used would leave
  // it without input for good (headless, it would never end).
  if (!s.configured && !Configure(SettingsFromEnvironment())) RefuseToStart();
  return s;
}

void RefuseToStart() {
  std::fflush(nullptr);
  std::_Exit(1);
}

Settings SettingsFromEnvironment() {
  Settings s;
  s.headless = OnOffSetting("gp2x-sim", "GP2X_SIM_HEADLESS", false);
  s.virtualClock = OnOffSetting("gp2x-sim", "GP2X_SIM_VIRTUAL_CLOCK", false);
  auto path = [&s](const char* variable) {
    std::string why;
    std::string placed = morvane::SettingPath(variable, &why);
    if (!why.empty()) s.unplaced.push_back({variable, Env(variable), why});
    return placed;
  };
  s.framesDir = path("GP2X_SIM_FRAMES");
  s.capture = Env("GP2X_SIM_CAPTURE");
  s.scriptPath = path("GP2X_SIM_SCRIPT");
  s.root = path("GP2X_SIM_ROOT");
  s.recordPath = path("GP2X_SIM_RECORD");
  s.eepromPath = path("GP2X_SIM_EEPROM");
  return s;
}

bool Configure(const Settings& settings) {
  State& s = RawState();
  StartState(s, settings);
  bool ok = true;
  // A list that cannot be read asked for some frames, not for all of them
  // (every frame of a game is thousands of files): none is written. Without
  // a frames folder the list means nothing, and nothing is said of it.
  if (!ParseCaptureList(settings.capture, &s.captureRanges) && !settings.framesDir.empty()) {
    ReportSetting("GP2X_SIM_CAPTURE", settings.capture,
                  "not a list of show numbers (such as 0,5,10-20); no frames are written");
    s.captureStopped = true;
  }
  if (!CheckSettingsFolders(settings)) s.captureStopped = true;
  if (const Settings::Unplaced* u = UnplacedSetting(settings, "GP2X_SIM_SCRIPT")) {
    std::fprintf(stderr, "gp2x-sim: cannot read the input script %s (%s)\n", u->name.c_str(), u->why.c_str());
    ok = false;
  } else if (!settings.scriptPath.empty()) {
    std::string text, error;
    if (!morvane::ReadWholeFile(settings.scriptPath, &text, &error)) {
      std::fprintf(stderr, "gp2x-sim: cannot read the input script %s (%s)\n", settings.scriptPath.c_str(),
                   error.c_str());
      ok = false;
    } else if (!ParseScript(text, &s.script, &error)) {
      std::fprintf(stderr, "gp2x-sim: input script %s: %s\n", settings.scriptPath.c_str(), error.c_str());
      s.script.clear();
      ok = false;
    } else if (s.script.empty()) {
      // Not an error (the program runs on, with the other input), but
      // likely not what was meant.
      std::fprintf(stderr, "gp2x-sim: input script %s has no steps\n", settings.scriptPath.c_str());
    }
  }
  return ok;
}

const Settings& CurrentSettings() { return Sim().settings; }

void AddRecord(const std::string& line) {
  State& s = Sim();
  s.record.push_back(line);
  if (s.settings.recordPath.empty() || recordFileLost) return;
  // Appended and closed at once: the process may end without running any
  // clean-up (the menu program replaces it).
  std::string why;
  if (morvane::AppendLine(s.settings.recordPath, line + "\n", &why) != morvane::LineAppend::kAppended) {
    // A file with steps missing from its middle would tell another story than
    // the one in memory: it ends with the last step that reached it.
    recordFileLost = true;
    std::fprintf(stderr, "gp2x-sim: cannot write the record %s (%s); no further steps are written to it\n",
                 s.settings.recordPath.c_str(), why.c_str());
  }
}

const std::vector<std::string>& Record() { return Sim().record; }

void SetTracing(bool on) { Sim().tracing = on; }
const std::vector<RegisterWrite>& Trace() { return Sim().trace; }
void ClearTrace() { Sim().trace.clear(); }
int RefusedOperations() { return Sim().refused; }
const std::string& LastRefusal() { return Sim().lastRefusal; }
void SetBlitterStuck(bool stuck) {
  Sim().blitterStuck = stuck;
  if (!stuck) Sim().blitterBusy = false;
}
void SetVsyncStuck(bool stuck) { Sim().vsyncStuck = stuck; }
uint8_t* Memory() { return Sim().memory; }

uint16_t* PixelsAt(uint32_t physical) {
  if (physical < kUpperPhysical || physical - kUpperPhysical >= kUpperBytes || (physical & 1)) return nullptr;
  return reinterpret_cast<uint16_t*>(Sim().memory + (physical - kUpperPhysical));
}

void Poll() {
  State& s = Sim();
  if (s.settings.virtualClock) s.virtualNow += kPollStepMs;
}

namespace {
// Polls closer together than this are one busy wait; after this many of
// them in a row the wait naps. The program's own code between two reads
// takes longer, and a few reads in a row are no wait.
constexpr double kSpinGapMs = 0.02;
constexpr int kSpinPollsBeforeNap = 64;
// A nap ends this much before the vertical-sync bit comes up, and never
// starts while it is up.
constexpr double kWakeBeforeEdgeMs = 0.5;
}  // namespace

void NapWhileSpinning() {
  State& s = Sim();
  if (s.settings.virtualClock) return;
  double now = MonotonicMs();
  s.spinPolls = now - s.lastPollEndMs < kSpinGapMs ? std::min(s.spinPolls + 1, kSpinPollsBeforeNap) : 0;
  if (s.spinPolls >= kSpinPollsBeforeNap) {
    const double phase = std::fmod(now - s.realStart, kRefreshPeriodMs);
    const double nap =
        phase < kVsyncPulseMs ? 0 : std::min(kSpinNapMs, kRefreshPeriodMs - phase - kWakeBeforeEdgeMs);
    if (nap > 0) {
      SleepRealMs(nap);
      now = MonotonicMs();
    }
  }
  s.lastPollEndMs = now;
}

double ClockMs() {
  State& s = Sim();
  return s.settings.virtualClock ? s.virtualNow : MonotonicMs() - s.realStart;
}

void AdvanceClock(double ms) {
  State& s = Sim();
  if (s.settings.virtualClock && ms > 0) s.virtualNow += ms;
}

}  // namespace gp2x::sim

namespace gp2x {
using sim::AddRecord;
using sim::Sim;
using sim::State;

bool OpenMemoryDevice() {
  State& s = Sim();
  if (!s.memoryOpen) {
    s.memoryOpen = true;
    AddRecord("open /dev/mem");
  }
  return true;
}

void CloseMemoryDevice() {
  State& s = Sim();
  if (!s.memoryOpen) return;
  s.memoryOpen = false;
  AddRecord("close /dev/mem");
}

void* MapPhysical(uint32_t physical, uint32_t bytes) {
  State& s = Sim();
  if (!s.memoryOpen || bytes == 0 || (physical & 0xFFF)) return nullptr;
  if (physical < kUpperPhysical || physical - kUpperPhysical >= kUpperBytes ||
      bytes > kUpperBytes - (physical - kUpperPhysical))
    return nullptr;
  AddRecord("map " + sim::Hex(physical) + " " + std::to_string(bytes));
  return s.memory + (physical - kUpperPhysical);
}

bool MapRegisters() {
  State& s = Sim();
  if (!s.memoryOpen) return false;
  if (!s.registersMapped) {
    s.registersMapped = true;
    AddRecord("map " + sim::Hex(kRegisterPhysical) + " " + std::to_string(kRegisterBytes));
    AddRecord("map " + sim::Hex(kBlitterPhysical) + " " + std::to_string(kBlitterBytes));
  }
  return true;
}

// The model's blitter words stand where the console maps the blitter.
const volatile void* BlitterMapping() { return Sim().registersMapped ? Sim().blitter : nullptr; }

uint16_t ReadRegister(uint32_t offset) {
  State& s = Sim();
  if (!s.registersMapped || offset >= kRegisterBytes || (offset & 1)) return 0;
  if (offset == sim::kVsyncRegister) {
    sim::NapWhileSpinning();
    sim::Poll();
    if (s.vsyncStuck) return 0;
    const double now = sim::ClockMs();
    const uint16_t rest = s.registers[offset / 2] & static_cast<uint16_t>(~sim::kVsyncBit);
    bool up = std::fmod(now, sim::kRefreshPeriodMs) < sim::kVsyncPulseMs;
    if (!s.settings.virtualClock) {
      // The console's program, alone on its processor, sees every pulse it
      // polls for. On a PC the process may not run for a while (a nap of
      // the simulation woke late, the machine ran something else): a pulse
      // that came and went since the last read is seen at this one.
      if (s.lastVsyncReadMs >= 0 &&
          std::floor(now / sim::kRefreshPeriodMs) > std::floor(s.lastVsyncReadMs / sim::kRefreshPeriodMs))
        up = true;
      s.lastVsyncReadMs = now;
    }
    return up ? static_cast<uint16_t>(rest | sim::kVsyncBit) : rest;
  }
  if (offset == sim::kI2cControl) {
    const uint16_t v = s.registers[offset / 2] & static_cast<uint16_t>(~sim::kI2cDoneBit);
    return s.i2cPending ? static_cast<uint16_t>(v | sim::kI2cDoneBit) : v;
  }
  return s.registers[offset / 2];
}

void WriteRegister(uint32_t offset, uint16_t value) {
  State& s = Sim();
  if (!s.registersMapped || offset >= kRegisterBytes || (offset & 1)) return;
  if (s.tracing) s.trace.push_back({false, offset, value});
  if (offset == sim::kVsyncRegister) return;  // a status the display drives
  s.registers[offset / 2] = value;
  if (offset >= sim::kI2cControl && offset <= sim::kI2cData) sim::WriteI2c(s, offset, value);
  // The address of the framebuffer on show is complete with its high half.
  if (offset == 0x2914) sim::ShowFramebuffer(uint32_t{s.registers[0x2912 / 2]} | uint32_t{value} << 16);
}

uint32_t ReadBlitter(uint32_t offset) {
  State& s = Sim();
  if (!s.registersMapped || offset >= kBlitterBytes || (offset & 3)) return 0;
  if (offset == sim::kBlitterRun) {
    // The operation has run by the time anyone looks: busy once, then idle.
    const bool busy = s.blitterStuck || s.blitterBusy;
    s.blitterBusy = false;
    return busy ? 1u : 0u;
  }
  return s.blitter[offset / 4];
}

void WriteBlitter(uint32_t offset, uint32_t value) {
  State& s = Sim();
  if (!s.registersMapped || offset >= kBlitterBytes || (offset & 3)) return;
  if (s.tracing) s.trace.push_back({true, offset, value});
  if (offset == sim::kBlitterRun) {
    if (value & 1) {
      sim::RunBlitter();
      s.blitterBusy = true;
    }
    return;
  }
  s.blitter[offset / 4] = value;
}

void NoteMemoryRun(uint32_t physical, uint32_t bytes) {
  State& s = Sim();
  if (bytes == 0) s.runs.erase(physical);
  else s.runs[physical] = bytes;
}

void ForgetMemoryRuns() { Sim().runs.clear(); }

std::string DevicePath(const char* path) {
  const std::string p = path ? path : "";
  const std::string& root = Sim().settings.root;
  if (root.empty() || p.empty() || p[0] != '/') return p;
  return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + p;
}

namespace {

// The devices the simulation stands for itself, whatever the root holds.
bool ModelledDevice(const std::string& path) {
  State& s = Sim();
  if (path == "/dev/mem" || path == "/dev/GPIO" || path == "/dev/touchscreen/wm97xx") return true;
  return path == "/dev/mmuhack" && s.modules.count("mmuhack") != 0;
}

}  // namespace

bool ProbeDeviceFile(const char* path, bool readWrite) {
  if (!path) return false;
  if (ModelledDevice(path)) return true;
  if (Sim().settings.root.empty() || path[0] != '/') return false;
  const int fd = open(DevicePath(path).c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int ReadDeviceFile(const char* path, void* buffer, int bytes) {
  if (!path || path[0] != '/' || Sim().settings.root.empty()) return -1;
  return ReadFileStart(DevicePath(path).c_str(), buffer, bytes);
}

int ReadDriveSerial(const char* device, char* buffer, int bytes) { return ReadDeviceFile(device, buffer, bytes); }

int RunTool(const char* const argv[]) {
  if (!argv || !argv[0]) return -1;
  std::string line = "run";
  for (int i = 0; argv[i]; i++) line += std::string(" ") + argv[i];
  AddRecord(line);
  // Loading a module is what the device would have done; any other tool is
  // not there.
  const std::string tool = argv[0];
  const std::string base = tool.substr(tool.find_last_of('/') + 1);
  if ((base != "insmod" && base != "modprobe") || !argv[1]) return -1;
  std::string module = argv[1];
  module = module.substr(module.find_last_of('/') + 1);
  for (const char* ext : {".ko", ".o"}) {
    const size_t n = std::strlen(ext);
    if (module.size() > n && module.compare(module.size() - n, n, ext) == 0) module.resize(module.size() - n);
  }
  Sim().modules.insert(module);
  return 0;
}

void SyncFileSystems() { AddRecord("sync"); }

bool ReplaceProcess(const char* path, const char* argv0) {
  if (!path) return false;
  AddRecord(std::string("exec ") + path + " " + (argv0 ? argv0 : ""));
  // A program that is there takes the console over: the process ends as an
  // exec would end it, without exit handlers.
  const std::string where = path[0] == '/' ? DevicePath(path) : std::string(path);
  struct stat st {};
  if (stat(where.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    AddRecord("exec failed");
    return false;
  }
  AddRecord("exec started");
  std::fflush(nullptr);
  std::_Exit(0);
}

double NowMs() {
  sim::NapWhileSpinning();
  sim::Poll();
  return sim::ClockMs();
}

void SleepMs(double ms) {
  State& s = Sim();
  if (!s.settings.virtualClock) return SleepRealMs(ms);
  if (ms > 0) s.virtualNow += ms;
}

}  // namespace gp2x
