// The input waits and line input of every program, over the binding's
// input object and renderer: they call only what both bindings' InputDevice
// and OpenGLPrismel offer under the same names.
#include "frame_commands.h"

#include <cmath>

#include "graphics_commands.h"
#include "input_device.h"
#include "music.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"
#include "runtime/numbers.h"
#include "runtime/program_control.h"

namespace {

constexpr int kKeyEscape = 1;
constexpr int kKeyEscapeAlternative = 129;

// The pointer as WaitForInput compares it: clamped to the screen, upper
// bound first, and the first two buttons.
struct PointerSample {
  int32_t x = 0, y = 0;
  bool left = false, right = false;
  bool operator!=(const PointerSample& o) const {
    return x != o.x || y != o.y || left != o.left || right != o.right;
  }
};

PointerSample SamplePointer() {
  PointerSample s;
  if (!Input) return s;
  MouseState mouse{};
  Input->ReadMouse(mouse);
  int32_t width = Renderer ? Renderer->ScreenWidth : 0;
  int32_t height = Renderer ? Renderer->ScreenHeight : 0;
  if (Input->MouseX > width - 1) Input->MouseX = width - 1;
  if (Input->MouseX < 0) Input->MouseX = 0;
  if (Input->MouseY > height - 1) Input->MouseY = height - 1;
  if (Input->MouseY < 0) Input->MouseY = 0;
  s.x = Input->MouseX;
  s.y = Input->MouseY;
  s.left = mouse.left != 0;
  s.right = mouse.right != 0;
  return s;
}

double AxisValue(int32_t raw) {
  double v = raw / 32767.0;
  return v < -1 ? -1 : (v > 1 ? 1 : v);
}

// Any button, an axis beyond 0.1, or a hat direction of joystick j, each
// read afresh as the joystick commands read them.
bool JoystickActive(int j) {
  auto read = [j]() {
    JoystickState state = NeutralJoystickState();
    Input->ReadJoystick(state, j);
    return state;
  };
  {
    JoystickState s = read();
    for (uint8_t b : s.buttons)
      if (b != 0) return true;
  }
  if (std::fabs(AxisValue(read().x)) > 0.1) return true;
  if (std::fabs(AxisValue(read().y)) > 0.1) return true;
  if (std::fabs(AxisValue(read().z)) > 0.1) return true;
  uint32_t pov = read().pov[0];
  if ((pov == 9000 || pov == 27000)) return true;
  pov = read().pov[0];
  if ((pov == 0 || pov == 18000)) return true;
  return false;
}

}  // namespace

// A key is down by the input object's key state (bit 7), read afresh as
// the key command reads it.
bool KeyDown(int code) {
  if (!Input) return false;
  Input->UpdateKeyboard();
  return (Input->KeyState[code & 0xFF] & 0x80) != 0;
}

bool EscapePressed() { return KeyDown(kKeyEscapeAlternative) || KeyDown(kKeyEscape); }

void RefreshInputForFrame() { PlatformRefreshInput(); }

bool PumpOrEnd() {
  return Renderer ? Renderer->PumpMessages() != 0 : true;
}

void WaitForInput() {
  PointerSample before = SamplePointer();
  for (int pass = 0; pass < 15; ++pass) {
    RestartMusicIfDue();
    if (!PumpOrEnd()) ExitProgram();
    RefreshInputForFrame();
    if (EscapeEnds && EscapePressed()) ExitProgram();
    for (int code = 0; code <= 254; ++code)
      if (KeyDown(code)) return;
    if (SamplePointer() != before) return;
    if (Input)
      for (int j = Input->GetJoystickCount() - 1; j >= 0; --j)
        if (JoystickActive(j)) return;
    PlatformWaitNap(5);
  }
}

void WaitForKey() {
  if (!Input) return;
  if (!Input->AnyKey()) {
    do {
      RestartMusicIfDue();
      if (!PumpOrEnd()) ExitProgram();
      WaitForInput();
    } while (!Input->AnyKey());
  }
  while (Input->AnyKey()) {
  }
}

void WaitForMouse() {
  if (!Input) return;
  while (Input->AnyMouseButton()) {
  }
  while (!Input->AnyMouseButton()) WaitForInput();
}

void InputLine(EngineString& text, double x, double y) {
  if (Renderer) {
    Renderer->GrabBackground(3);
    Renderer->DrawBackground(3);
  }
  PrintText(text, x, y);
  bool cursor = false;
  int blink = 0;
  for (;;) {
    ShowFrame();
    int c = Input ? Input->ReadTypedChar() : 0;
    if (c == 0) {
      if (++blink > 20) {
        blink = 0;
        cursor = !cursor;
      }
    } else if (c == 10) {
      if (Renderer) Renderer->FreeBackground(3);
      return;
    } else if (c == 8) {
      if (text.Length() > 0) text.Truncate(text.Length() - 1);
    } else {
      char typed[2] = {static_cast<char>(c), '\0'};
      text += typed;
    }
    if (Renderer) Renderer->DrawBackground(3);
    EngineString shown(text);
    if (cursor) shown += "_";
    PrintText(shown, morvane::ToInt(x), morvane::ToInt(y));
  }
}

void InputNumber(double& number, double x, double y) {
  EngineString text("");
  InputLine(text, x, y);
  number = text.ToNumber();
}
