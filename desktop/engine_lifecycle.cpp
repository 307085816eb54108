#include "engine_lifecycle.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "frame_loop.h"
#include "input_device.h"
#include "net/net_session.h"
#include "opengl_prismel.h"
#include "runtime/error_log.h"
#include "runtime/frame/exit_path.h"
#include "runtime/binding.h"
#include "runtime/error_state.h"
#include "runtime/graphics/graphics_commands.h"
#include "runtime/maths.h"
#include "runtime/numbers.h"
#include "runtime/packed_media.h"
#include "runtime/program_control.h"
#include "music.h"
#include "service_hooks.h"
#include "sound_device.h"

ProjectSettingsRecord ProjectSettings;
host::Window* MainWindow = nullptr;
EngineString WindowTitle;

namespace {

// A program that leaves through exit() from anywhere else still shuts the
// engine down and reports, once.
void FinishAtProcessExit() {
  exit_path::FinishOnce();
  exit_path::MarkExiting();
}

std::string ProgramPath() {
  char buffer[1024];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = '\0';
  return buffer;
}

uint32_t MillisecondSeed() {
  double ms = Renderer && Renderer->HasCounter == 1
                  ? static_cast<double>(host::PerformanceCounter()) * 1000.0 / Renderer->CounterFrequency
                  : static_cast<double>(host::TickCount());
  return static_cast<uint32_t>(morvane::TruncateTo<int64_t>(ms));
}

}  // namespace

void AdoptRendererWindow() {
  if (!Renderer) return;
  if (MainWindow != Renderer->Window && Renderer->Window) {
    host::SetWindowTitle(Renderer->Window, WindowTitle.CStr());
  }
  MainWindow = Renderer->Window;
}

bool InitEngine(void* instance, void*, const char*, int show, const char* title) {
  exit_path::Begin(FinishAtProcessExit);

  AutoPause = 1;
  Renderer = new OpenGLPrismel;
  if (!Renderer->CreateScreen(instance, ProjectSettings.width, ProjectSettings.height, 0,
                              ProjectSettings.frameRate, ProjectSettings.multisample))
    return false;

  MainWindow = Renderer->Window;
  host::SetWindowTitle(MainWindow, title);
  WindowTitle = title ? title : "";
  DeleteErrorLog();

  Input = new InputDevice;
  CreateSoundObjects();
  CreateNetSession();
  CreateRenderer3D();
  RandomGenerator.Seed(StartupSeed(MillisecondSeed()));

  if (ProjectSettings.fullscreen != 0)
    Renderer->SwitchToFullscreen();
  else
    Renderer->SwitchToWindow();
  // A switch to full screen replaces the window.
  AdoptRendererWindow();

  Input->Open(MainWindow, instance, ProjectSettings.pointer != 0 ? 1 : 0);
  if (SoundOutput) SoundOutput->Open(MainWindow);
  Input->Window = Renderer->Window;
  if (SoundOutput) SoundOutput->SetWindow(Renderer->Window);

  EngineString folder = ProgramFolderOf(ProgramPath().c_str());
  if (chdir(folder.CStr()) != 0) {
    // Media names are then resolved against the starting folder.
  }
  CreateMediaArchives();
  SetArchiveNames(folder, folder);

  Renderer->FreeBackground(0);
  glClear(GL_COLOR_BUFFER_BIT);
  StartEngineClock();
  Renderer->PresentFrame();
  Renderer->SetViewport(0, 0, 0, 0);

  // The built-in font, then "smalfont.bmp", as font 0; "Loading..." centred.
  ShowLoadingText();
  ShowFrame();

  Paused = 0;
  // Timers on this host already run at millisecond resolution.
  StartEngineClock();

  if (show == 0) {
    Renderer->LeaveFullscreen();
    host::HideWindow(MainWindow);
  }
  Input->ShowPointer(ProjectSettings.pointer != 0 ? 0 : 1);

  std::fputs("Init OK\n", stdout);
  std::fflush(stdout);
  return true;
}

void ShutdownEngine() {
  HaltMusic();
  if (Renderer) {
    // The input object must not reach for the window once it is gone.
    if (Input && Input->Window == Renderer->Window) Input->Window = nullptr;
    OpenGLPrismel* renderer = Renderer;
    DetachRenderer3D();
    delete renderer;  // textures, off-screen screens, the context and the window
    Renderer = nullptr;
  }
  exit_path::ReleaseServicesAfterRenderer();
  // The window went with the renderer that owned it.
  MainWindow = nullptr;
}

void ExitProgram() {
  if (exit_path::Exiting()) std::_Exit(ExitStatusForError());
  exit_path::FinishOnce();
  exit_path::EndProcess(ExitStatusForError());
}

void ExitAndRunProgram(const EngineString& command) {
  if (exit_path::Exiting()) std::_Exit(0);
  exit_path::ShutdownOnce();
  double exitCode = 0;
  RunProgram(command, 0, 1, exitCode);
  exit_path::EndProcess(0);
}
