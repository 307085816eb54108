#include "frame_loop.h"

#include <GL/gl.h>

#include <cmath>

#include "engine_lifecycle.h"
#include "host/host_script.h"
#include "input_device.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"
#include "runtime/error_state.h"
#include "runtime/graphics/graphics_commands.h"
#include "runtime/numbers.h"
#include "runtime/program_control.h"
#include "music.h"
#include "service_hooks.h"
#include "sound_device.h"

uint8_t Paused = 0;
uint8_t AutoPause = 0;
uint8_t EscapeEnds = 1;

namespace {

constexpr int kKeyLeftAlt = 56;
constexpr int kKeyF4 = 62;

bool Debugging() { return ProjectSettings.debugMode != 0; }

}  // namespace

void ShowFrame() {
  if (Debugging() && MainWindow) {
    host::ShowWindow(MainWindow);
    host::RaiseWindow(MainWindow);
  }
  AdvanceFrameClock();

  // The pause waits for the user, in real time: on the virtual clock a nap
  // of the program's own clock would return at once and spin a core.
  while (Paused) {
    RestartMusicIfDue();
    if (!PumpOrEnd()) EndProgram();
    host::SleepRealMilliseconds(100);
  }

  RefreshInputForFrame();
  if (EscapeEnds && EscapePressed()) EndProgram();
  if (KeyDown(kKeyLeftAlt) && KeyDown(kKeyF4)) EndProgram();

  EndShadowPass();
  RestartMusicIfDue();
  if (!Renderer) return;
  Renderer->PumpMessages();
  if (Renderer->PresentFrame() == 0) EndProgram();

  glDisable(GL_BLEND);
  Renderer->Alpha = 1.0f;
  glColor4f(1, 1, 1, 1);
  Renderer->DrawBackground(0);
  Renderer->SetViewport(0, 0, 0, 0);

  Reset3DFrameState();
}

void SetScreenMode(double width, double height, double fullscreen) {
  ProjectSettings.width = morvane::ToInt(width);
  ProjectSettings.height = morvane::ToInt(height);
  ProjectSettings.fullscreen = morvane::ToInt(fullscreen);
  if (Renderer) {
    Renderer->ApplyScreenMode(ProjectSettings.width, ProjectSettings.height, 0, ProjectSettings.fullscreen);
    AdoptRendererWindow();
  }
  // The input object gets the window first, so the pointer mode applies to
  // the window the switch may just have made.
  if (Input && Renderer) Input->Window = Renderer->Window;
  if (Input) Input->ShowPointer(Input->PointerVisible);
  if (Renderer && SoundOutput) SoundOutput->SetWindow(Renderer->Window);
  for (int i = 0; i < 5; ++i) ShowFrame();
}

void SetAutoPause(double flag) { AutoPause = flag != 0 ? 1 : 0; }
void SetEscapeEnds(double flag) { EscapeEnds = flag != 0 ? 1 : 0; }

long EngineWindowProc(host::Window* window, const host::Message& message) {
  switch (message.kind) {
    case host::MessageKind::Close:
      ExitProgram();
    case host::MessageKind::EraseBackground:
      return 1;
    case host::MessageKind::SystemCommand:
      if (message.param == host::kScreenSave || message.param == host::kMonitorPower) return 0;
      if (message.param == host::kSystemClose) ExitProgram();
      return host::DefaultWindowProcedure(window, message);
    case host::MessageKind::Activate:
      // A replay's outcome depends on its script alone: while a script
      // drives the pointer, the window system's focus changes no more pause
      // the program than its real pointer moves it.
      if (Debugging() || !AutoPause || host::PointerScriptActive()) return 0;
      if (message.param == host::kInactive) {
        EngineString title(WindowTitle);
        title += " <pause>";
        host::SetWindowTitle(MainWindow, title.CStr());
        Paused = 1;
      } else if (message.param == host::kActive || message.param == host::kClickActive) {
        host::SetWindowTitle(MainWindow, WindowTitle.CStr());
        Paused = 0;
      }
      return 0;
  }
  return host::DefaultWindowProcedure(window, message);
}
