// What the portable runtime asks of the platform, answered by the handheld
// binding: no window and no OpenGL, the buttons as the keyboard, the file
// requester as a line of text input, names found by their last component
// without case (every open saying on standard output how the lookup went),
// messages, missing sprites and debug text on standard output, extracted
// archive members on the SD card, the handheld's number text with unsigned
// characters, the device layer's clock, and the console's own platform
// answers. ExitProgram and starting other programs are in
// engine_lifecycle.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Quietly, by the same rule as the console's lookup.
std::string PlatformResolveFileName(const std::string& name) { return morvane::ResolveLastComponentNoCase(name); }

// Every open goes through the console's lookup, which says on standard
// output how it looked, so a user sees why a file is not found.
std::string PlatformFindFileForReading(const std::string& name) {
  std::string found;
  const bool any = GetNoCaseName4Input(name.c_str(), found) != 0;
  std::fflush(stdout);
  return any ? found : std::string();
}

namespace {

// Opens a regular file for writing and empties it; never through a link,
// and a folder, device or pipe of that name is left alone.
int OpenEmptiedForWriting(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, 0);
  return fd;
}

// Opens for writing the file found under the name without case, else the
// name as given (reporting that open, and trying it up to `attempts` times).
int OpenFoundOrNamed(const std::string& name, int attempts,
                     const std::function<int(const std::string&)>& create) {
  std::string found;
  int fd = GetNoCaseName4Input(name.c_str(), found) ? create(found) : -1;
  if (fd < 0) {
    fd = create(name);
    std::printf("ok, write mode - simply fopen now (%d)\n", fd >= 0 ? 1 : 0);
    for (int i = 1; fd < 0 && i < attempts; ++i) fd = create(name);
    if (fd < 0) std::printf("can't write to file: %s\n", name.c_str());
  }
  std::fflush(stdout);
  return fd;
}

}  // namespace

int PlatformOpenForWriting(const std::string& name, const std::function<int(const std::string&)>& create) {
  return OpenFoundOrNamed(name, 1, create);
}
// The download's target is not deleted first: the file found without case
// is emptied and written, else the name as given is created.
int PlatformOpenDownloadFile(const char* name) { return OpenFoundOrNamed(name, 1, OpenEmptiedForWriting); }
// The member's old file is gone; a name that differs from it only in case is
// what the handheld's loaders would find, so that one is written.
int PlatformOpenExtractFile(const char* path) { return OpenFoundOrNamed(path, 2, OpenEmptiedForWriting); }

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

bool PlatformFoldersOpenForReading() { return true; }

void PlatformFolderChanged(const char* path, bool changed) {
  std::printf("chdir(\"%s\") = %d\n", path ? path : "", changed ? 1 : 0);
  std::fflush(stdout);
}

void PlatformSpriteNotFound(const char* name) {
  std::printf("LOADSPRITE: failed to open file: %s\n", name ? name : "");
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
