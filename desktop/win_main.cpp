// The program's run: WinMain, between the process entry and the game.
#include <cstdio>
#include <string>

#include "engine_lifecycle.h"
#include "host/host_script.h"
#include "host/host_window.h"
#include "runtime/binding.h"
#include "runtime/error_log.h"
#include "runtime/error_state.h"
#include "runtime/program_control.h"

int WinMain(void* instance, void* previousInstance, const char* commandLine, int show) {
  // A pointer script that cannot be used would make a replay that silently
  // plays nothing: the program ends before it starts anything (no window,
  // no error log), the reason already on standard error.
  if (!host::PointerScriptUsable()) return 1;

  CommandLineText = commandLine ? commandLine : "";
  ProjectSettings = ProjectSettingsRecord{};
  ProjectSettings.pointer = 1;
  ProjectSettings.frameRate = 60;
  ProjectSettings.fullscreen = 0;
  ProjectSettings.debugMode = 0;
  ProjectSettings.multisample = 0;
  ProjectSettings.height = 480;
  ProjectSettings.width = 640;

  if (!InitEngine(instance, previousInstance, CommandLineText.CStr(), show, "Blastwick")) {
    // Nothing may run without a window: the game would draw into nothing and
    // read input that does not exist.
    std::string message = std::string("cannot open a window: ") + host::LastError();
    AppendErrorLog(message.c_str());
    std::fprintf(stderr, "%s\n", message.c_str());
    FailWithError(kStartupFailedCode);
  }

  Errors.code = 0;
  Errors.errorLine = 0;
  Errors.sourceLine = 0;
  RunMainProgram();
  ExitProgram();
}
