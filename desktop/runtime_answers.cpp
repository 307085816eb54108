// The desktop's answers to the runtime's platform questions (binding.h):
// Windows-style file names, found and created without a word, the error log
// file, the temporary folder for extracted archive members and the file each
// is written to, ten-digit number text with signed characters, debug text to
// an attached debugger, a missing sprite left unreported, other programs
// started without a shell, and this Linux machine's identifier and battery.
// No SDL here: the portable libraries' tests link these same answers. (The
// clock is the host layer's, in desktop_binding.cpp.)
#include <fcntl.h>

#include "runtime/binding.h"
#include "runtime/engine_string.h"
#include "runtime/error_log.h"
#include "runtime/host_paths.h"
#include "runtime/platform_info.h"
#include "runtime/program_control.h"

std::string PlatformResolveFileName(const std::string& name) { return morvane::ResolveEveryComponentNoCase(name); }
std::string PlatformFindFileForReading(const std::string& name) { return morvane::ResolveEveryComponentNoCase(name); }
int PlatformOpenForWriting(const std::string& name, const std::function<int(const std::string&)>& create) {
  return create(morvane::ResolveEveryComponentNoCase(name));
}
// As every file the runtime creates: the old file is deleted first.
int PlatformOpenDownloadFile(const char* name) { return morvane::CreateFileFresh(name); }
// A new file only the user can read: never an existing one, never a link.
int PlatformOpenExtractFile(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
}
void PlatformLogMessage(const char* text) { AppendErrorLogFile(text); }
std::string PlatformExtractFolder() { return TemporaryFolder(); }
void PlatformNumberText(double value, char* out) { morvane::TenDigitNumberText(value, out); }
bool PlatformCharsUnsigned() { return false; }
void PlatformMediaNotFound(int, const char*) {}
bool PlatformFoldersOpenForReading() { return false; }
void PlatformFolderChanged(const char*, bool) {}
void PlatformDebugOutput(const char* text) { SendDebuggerText(text); }
void PlatformSpriteNotFound(const char*) {}
double PlatformRunProgram(const char* command, double wait, double show, double& status) {
  return RunProgramWithoutShell(command, wait, show, status);
}

std::string PlatformWord() { return "WIN32"; }
std::string PlatformDeviceName() { return "DESKTOP"; }
std::string PlatformMachineId() {
  namespace d = platform_info_detail;
  return d::IdentifierText(d::MachineSerial("/etc/machine-id"));
}
double PlatformBatteryPercent() {
  return static_cast<double>(platform_info_detail::BatteryPercent("/sys/class/power_supply"));
}
