/*
 * Ends every frame in a fixed order: the frame clock moves on, the keyboard state is updated, the
 * exit chord is checked, the shadow pass ends, and then, when a renderer exists, its messages are
 * pumped, the frame is presented and blending, alpha, background, viewport and 3D state are reset
 * for the next frame. The commands keep AutoPause and EscapeEnds as 0 or 1 bytes.
 */
#include "frame_loop.h"

#include "engine_lifecycle.h"
#include "input_device.h"
#include "opengl_prismel.h"
#include "runtime/numbers.h"
#include "runtime/program_control.h"
#include "service_hooks.h"

uint8_t AutoPause = 0;
uint8_t EscapeEnds = 1;

namespace {

// Both volume buttons: the handheld's ESC.
constexpr int kVolumeDownButton = 7;
constexpr int kVolumeUpButton = 8;

// Without an input object this is false; otherwise joystick 0 is read into a neutral state and
// both volume buttons must be held at once.
bool ExitChordHeld() {
  if (!Input) return false;
  JoystickState state = NeutralJoystickState();
  Input->ReadJoystick(state, 0);
  return state.buttons[kVolumeDownButton] != 0 && state.buttons[kVolumeUpButton] != 0;
}

}  // namespace

void ShowFrame() {
  AdvanceFrameClock();
  if (Input) Input->UpdateKeyboard();
  if (EscapeEnds && ExitChordHeld()) EndProgram();

  EndShadowPass();
  if (!Renderer) return;
  Renderer->PumpMessages();
  // A present that returns 0 ends the program, before the next frame's state is reset.
  if (Renderer->PresentFrame() == 0) EndProgram();

  Renderer->SetBlendMode(0);
  Renderer->Alpha = 1.0f;
  Renderer->DrawBackground(0);
  Renderer->SetViewport(0, 0, 0, 0);
  Reset3DFrameState();
}

void SetScreenMode(double width, double height, double fullscreen) {
  ProjectSettings.width = morvane::ToInt(width);
  ProjectSettings.height = morvane::ToInt(height);
  ProjectSettings.fullscreen = morvane::ToInt(fullscreen);
  if (Renderer)
    Renderer->ApplyScreenMode(ProjectSettings.width, ProjectSettings.height, 0, ProjectSettings.fullscreen);
  // Five frames are shown after a mode change, even when no renderer exists.
  for (int i = 0; i < 5; ++i) ShowFrame();
}

void SetAutoPause(double flag) { AutoPause = flag != 0 ? 1 : 0; }
void SetEscapeEnds(double flag) { EscapeEnds = flag != 0 ? 1 : 0; }
