// What the portable runtime asks of the platform, answered by the desktop
// binding. ExitProgram itself is in engine_lifecycle.cpp.
#include "engine_lifecycle.h"
#include "frame_loop.h"
#include "gl_entry_points.h"
#include "host/file_requester.h"
#include "input_device.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"

uint32_t PlatformMainWindowHandle() { return host::WindowId(MainWindow); }

void PlatformHideMainWindow() { host::HideWindow(MainWindow); }

void PlatformClearPause() { Paused = 0; }

void PlatformRefreshInput() {
  if (!Input) return;
  Input->UpdateKeyboard();
  Input->MouseRefresh = 1;
}

bool PlatformHasGLEntryPoint(const char* name) { return GLEntryPointAvailable(name); }

bool PlatformDebugMode() { return ProjectSettings.debugMode != 0; }

void PlatformWaitNap(int ms) { host::SleepMilliseconds(ms); }

// The engine's clock is the host's performance counter (its millisecond
// count where there is none), the clock the frame limiter reads as well.
double PlatformClockMs() {
  const uint64_t frequency = host::PerformanceFrequency();
  if (frequency == 0) return static_cast<double>(host::TickCount());
  return static_cast<double>(host::PerformanceCounter()) * 1000.0 / static_cast<double>(frequency);
}

// The dialog is a window of its own: full screen is left (and the program's
// window hidden) while it is shown, and the project's mode is restored after.
std::string PlatformFileRequester(bool openMode, const char* filter, const char* initialFolder) {
  if (Renderer) Renderer->LeaveFullscreen();
  std::string chosen = host::RunFileRequester(openMode, filter, initialFolder);
  if (Renderer) {
    if (ProjectSettings.fullscreen != 0)
      Renderer->SwitchToFullscreen();
    else
      Renderer->SwitchToWindow();
    AdoptRendererWindow();
    if (Input) Input->Window = Renderer->Window;
  }
  return chosen;
}
