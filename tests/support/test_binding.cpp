// The platform binding that the portable libraries' tests link in place of a
// real program's: the exit path leaves the process with the status of the
// recorded error code, running the static destructors as a program's does.
// The runtime's platform answers are the desktop's (desktop/runtime_answers.cpp
// is linked beside this file), so the runtime behaves here as it does there.
#include <cstdlib>

#include "binding.h"
#include "error_state.h"

void ExitProgram() { std::exit(ExitStatusForError()); }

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

// Debug mode is a switch the tests set; there is no dialog to show.
bool TestBindingDebugMode = false;
bool PlatformDebugMode() { return TestBindingDebugMode; }
std::string PlatformFileRequester(bool, const char*, const char*) { return "NO_FILE"; }
