// The program's run: WinMain, between the process entry and the game.
#include <cstdio>

#include "engine_lifecycle.h"
#include "runtime/binding.h"
#include "runtime/error_state.h"
#include "runtime/program_control.h"

int WinMain(void* instance, void* previousInstance, const char* commandLine, int show) {
  CommandLineText = commandLine ? commandLine : "";
  ProjectSettings = ProjectSettingsRecord{};
  if (!InitEngine(instance, previousInstance, CommandLineText.CStr(), show, "Blastwick")) {
    // Nothing may run without a display: the game would draw into nothing.
    std::puts("Start-up failed: the display could not be opened");
    FailWithError(kStartupFailedCode);
  }
  Errors.code = 0;
  Errors.errorLine = 0;
  Errors.sourceLine = 0;
  RunMainProgram();
  ExitProgram();
}
