// The desktop program's life: the entry WinMain, engine start-up
// (InitEngine creates every service in a fixed order), ShutdownEngine
// (releases them in a fixed order and copes with a partial start-up), the
// one exit path ExitProgram (shutdown once, the debug-mode end report, the
// process end) and ExitAndRunProgram. Also the start-up settings
// ProjectSettings and the main window.
//
// Relies on the renderer (opengl_prismel.h), the input object, the network
// session, the media archives, the runtime's clock, error record and error
// log, and the frame loop (frame_loop.h).
#pragma once

#include <cstdint>

#include "host/host_window.h"
#include "runtime/engine_string.h"
#include "runtime/program_control.h"  // ProgramFolderOf

struct ProjectSettingsRecord {
  int32_t pointer = 1;      // 1: system pointer hidden, mouse held exclusively
  int32_t frameRate = 60;
  int32_t fullscreen = 0;
  int32_t debugMode = 0;
  int32_t multisample = 0;
  int32_t height = 480;
  int32_t width = 640;
};
extern ProjectSettingsRecord ProjectSettings;

// The renderer's window while the engine runs; null before and after.
extern host::Window* MainWindow;
// The title given at start-up.
extern EngineString WindowTitle;

// The error code recorded when the program cannot start (no window or no
// OpenGL context); it makes the exit status non-zero.
constexpr double kStartupFailedCode = 1;

// The whole program run: stores the command line, fills ProjectSettings,
// starts the engine, runs RunMainProgram and ends through ExitProgram.
// Returns 1, before anything starts, when the pointer script the
// environment names cannot be used (host_script.h).
int WinMain(void* instance, void* previousInstance, const char* commandLine, int show);

// Start-up. False when the window or its OpenGL context cannot be made; only
// the renderer exists then.
bool InitEngine(void* instance, void* previousInstance, const char* commandLine, int show,
                const char* title);
// Releases every service that exists, in order; every pointer ends null.
void ShutdownEngine();
// Ends the program after starting the command as a new process (without a
// shell); the status is 0 whether or not it started.
[[noreturn]] void ExitAndRunProgram(const EngineString& command);

// Makes MainWindow follow the renderer's window after a screen switch made
// a new one, carrying the title over.
void AdoptRendererWindow();


// The game's main routine.
double RunMainProgram();
