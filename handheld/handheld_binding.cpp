// What the portable runtime asks of the platform, answered by the handheld
// binding: no window and no OpenGL, the buttons as the keyboard, the file
// requester as a line of text input, names found by their last component
// without case, messages and debug text on standard output, extracted
// archive members on the SD card, the handheld's number text with unsigned
// characters, the device layer's clock, and the console's own platform
// answers. ExitProgram itself is in engine_lifecycle.cpp.
#include <cstdio>

#include "device/gp2x_device.h"
#include "engine_lifecycle.h"
#include "frame_loop.h"
#include "handheld_files.h"
#include "input_device.h"
#include "runtime/binding.h"
#include "runtime/engine_string.h"
#include "runtime/host_paths.h"

uint32_t PlatformMainWindowHandle() { return 0; }
void PlatformHideMainWindow() {}
void PlatformClearPause() {}
void PlatformRefreshInput() {
  if (Input) Input->UpdateKeyboard();
}
bool PlatformHasGLEntryPoint(const char*) { return false; }

bool PlatformDebugMode() { return ProjectSettings.debugMode != 0; }

// A prompt instead of a dialog: there is no cancel, the answer is the line.
std::string PlatformFileRequester(bool, const char*, const char*) {
  EngineString line("File:");
  InputLine(line, 0, 100);
  return line.CStr();
}

std::string PlatformResolveFileName(const std::string& name) { return morvane::ResolveLastComponentNoCase(name); }

void PlatformLogMessage(const char* text) {
  std::puts(text ? text : "NULL");
  std::fflush(stdout);
}

std::string PlatformExtractFolder() { return SdCardFolder(); }

void PlatformNumberText(double value, char* out) { morvane::FormatNumberText(value, 10, out); }
bool PlatformCharsUnsigned() { return true; }
double PlatformClockMs() { return gp2x::NowMs(); }
void PlatformWaitNap(int ms) { gp2x::SleepMs(ms); }

void PlatformMediaNotFound(int reason, const char* name) {
  std::printf("can't open(%d): %s\n", reason, name ? name : "");
  std::fflush(stdout);
}

void PlatformFolderChanged(const char* path, bool changed) {
  std::printf("chdir(\"%s\") = %d\n", path ? path : "", changed ? 1 : 0);
  std::fflush(stdout);
}

void PlatformDebugOutput(const char* text) {
  if (!text || !*text) return;
  std::fputs(text, stdout);
  std::fflush(stdout);
}

std::string PlatformWord() { return "GP2X"; }
std::string PlatformDeviceName() { return Input && Input->TouchOpen ? "F200" : "F100"; }
std::string PlatformMachineId() { return HardwareIdText(); }
double PlatformBatteryPercent() { return ReadBatteryLevel(); }
