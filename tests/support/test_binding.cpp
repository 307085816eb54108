// The platform binding that the portable libraries' tests link in place of a
// real program's: the exit path leaves the process with the status of the
// recorded error code, running the static destructors as a program's does.
// The runtime's platform answers are the desktop's (desktop/runtime_answers.cpp
// is linked beside this file), so the runtime behaves here as it does there.
#include <cstdlib>

#include "binding.h"
#include "error_state.h"
#include "program_control.h"

void ExitProgram() { std::exit(ExitStatusForError()); }

// The machine's monotonic clock (a program reads its own device or host clock).
double PlatformClockMs() { return MonotonicClockMs(); }

// No window, no input and no OpenGL here. The one entry point that the tests'
// binding claims to have lets tests see which name reaches the binding.
#include <cstring>

uint32_t PlatformMainWindowHandle() { return 0; }
void PlatformHideMainWindow() {}
void PlatformClearPause() {}
void PlatformRefreshInput() {}
bool PlatformHasGLEntryPoint(const char* name) {
  return name && std::strcmp(name, "glTestBindingEntryPoint") == 0;
}

// Debug mode is a switch the tests set. There is no dialog to show: a test
// may put a stand-in here; without one nothing is chosen.
bool TestBindingDebugMode = false;
bool PlatformDebugMode() { return TestBindingDebugMode; }
void PlatformWaitNap(int ms) { SleepMs(ms); }
std::string (*TestBindingFileRequester)(bool openMode, const char* filter, const char* initialFolder) = nullptr;
std::string PlatformFileRequester(bool openMode, const char* filter, const char* initialFolder) {
  return TestBindingFileRequester ? TestBindingFileRequester(openMode, filter, initialFolder) : "NO_FILE";
}
