// The handheld program's life: the entry WinMain (called by main with every
// argument, the program's own path included, each followed by a blank),
// engine start-up (InitEngine creates every service in a fixed order),
// ShutdownEngine (releases them in a fixed order, copes with a partial
// start-up), the one exit path ExitProgram (shutdown once, the debug-mode
// end report on standard output, then the console's menu program) and
// ExitAndRunProgram. Also the start-up settings ProjectSettings.
//
// Relies on the renderer, the input and sound objects, the network session,
// the media archives, the runtime's clock and error record, and the device
// layer for the program's folder and the menu program.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/engine_string.h"
#include "runtime/program_control.h"  // ProgramFolderOf

struct ProjectSettingsRecord {
  int32_t pointer = 1;      // 1: system pointer hidden
  int32_t frameRate = 60;
  int32_t fullscreen = 1;
  int32_t debugMode = 0;
  int32_t multisample = 0;
  int32_t height = 240;
  int32_t width = 320;
};
extern ProjectSettingsRecord ProjectSettings;

// The title given at start-up (nothing shows it on the handheld).
extern EngineString WindowTitle;

// The error code recorded when the program cannot start (no display); it
// makes the exit status non-zero.
constexpr double kStartupFailedCode = 1;

// The command line main hands over: every argument followed by one blank.
std::string HandheldCommandLine(int argc, const char* const* argv);

// The whole program run: stores the command line, fills ProjectSettings,
// starts the engine, runs RunMainProgram and ends through ExitProgram.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int show);

// Start-up. False when the display cannot be opened; only the renderer
// exists then.
bool InitEngine(void* instance, void* previousInstance, const char* commandLine, int show,
                const char* title);
// Releases every service that exists, in order; every pointer ends null.
void ShutdownEngine();
// Ends the program by replacing it with the program at the path (the whole
// text is the path and the program's only argument); when that cannot be
// done, says so and ends as EndProgram does.
[[noreturn]] void ExitAndRunProgram(const EngineString& command);

// The program's folder, with the messages of the search on standard output:
// the /proc link of the process, else the shell's "_" variable, else ".".
std::string FindProgramFolder();
// Changes the working directory, printing chdir("<folder>") = 1 or 0.
bool ChangeFolderLoudly(const char* folder);

// Spins on the engine clock for ms milliseconds.
void BusyWaitMs(double ms);
// 1 when the path is a directory, else 0.
int IsDirectory(const char* path);

// The game's main routine.
double RunMainProgram();
