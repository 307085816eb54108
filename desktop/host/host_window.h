// Host window services: the desktop binding's window, OpenGL context,
// display modes, window messages and clock, over SDL2 and OpenGL (Mesa).
//
// Provides one program window class with a window procedure, windows whose
// client area is the asked size, OpenGL compatibility contexts (double
// buffer, depth 24, stencil 8, optional alpha and multisampling) that can be
// moved from one window to the next, full-screen display modes, the message
// queue that feeds the window procedure, the performance counter and the
// millisecond tick count. Relies on SDL2's video subsystem; nothing above
// this layer includes SDL.
//
// Window messages: SDL reports closing and focus changes as events. A watch
// on SDL's event stream latches them as they arrive, whoever pumps SDL (the
// input layer pumps on every read), and they reach the window procedure only
// through PeekWindowMessage / DispatchWindowMessage, so a close request is
// handled at the next place that dispatches messages (the next frame).
#pragma once

#include <cstdint>

namespace host {

struct Window;               // opaque: one program window
using GLContext = void*;     // an OpenGL context, null = none

// ---- Window messages --------------------------------------------------------

enum class MessageKind {
  Close,            // the user asked to close the window (button, Alt+F4)
  Activate,         // the window became active or inactive (see ActivateState)
  SystemCommand,    // a system request (see SystemCommandKind)
  EraseBackground,  // the system wants the client area erased
};

enum ActivateState { kInactive = 0, kActive = 1, kClickActive = 2 };
enum SystemCommandKind { kScreenSave = 0, kMonitorPower = 1, kSystemClose = 2, kOtherCommand = 3 };

struct Message {
  Window* window = nullptr;
  MessageKind kind = MessageKind::Close;
  int param = 0;  // ActivateState or SystemCommandKind
};

// The window procedure: answers a message; what is not handled goes to
// DefaultWindowProcedure.
using WindowProcedure = long (*)(Window* window, const Message& message);

// The host's default handling: a close destroys nothing by itself (answer 0),
// a screen-saver or monitor-power request is allowed (answer 1), an erase
// request is done (answer 1).
long DefaultWindowProcedure(Window* window, const Message& message);

// Starts the video layer once per process and records the class: the name
// becomes the windows' class hint, the procedure receives their messages.
// False when the video layer cannot be started.
bool RegisterWindowClass(const char* className, WindowProcedure procedure);
bool WindowClassRegistered();

// Pumps the host's events and removes the oldest latched message for the
// window (for any window when null). False when there is none.
bool PeekWindowMessage(Window* window, Message& message);
// Hands the message to the registered window procedure.
long DispatchWindowMessage(const Message& message);

// Stops the video layer (the end of the process); windows must be gone.
void ShutdownVideo();

// ---- Windows ----------------------------------------------------------------

struct PixelFormat {
  int colourBits = 24;  // red + green + blue
  int alphaBits = 0;
  int depthBits = 24;
  int stencilBits = 8;
  int samples = 0;      // 0: no multisample buffer
};

struct WindowSpec {
  const char* title = "";
  int x = 0, y = 0;               // top-left corner of the client area
  int width = 640, height = 480;  // client area
  bool visible = false;
  PixelFormat format;
};

// Creates a window with an OpenGL-capable surface of the format; null on
// failure (the reason is in LastError()).
Window* CreateWindow(const WindowSpec& spec);
// Destroys the window; its latched messages are dropped.
void DestroyWindow(Window* window);
// The host's reason for the last failure.
const char* LastError();

void SetWindowTitle(Window* window, const char* title);
const char* GetWindowTitle(Window* window);
void ShowWindow(Window* window);
void HideWindow(Window* window);
bool WindowVisible(Window* window);
// Decorated (caption, system menu) or bare (pop-up) window.
void SetWindowDecorated(Window* window, bool decorated);
// Places the client area's top-left corner and sets the client size.
void PlaceWindow(Window* window, int x, int y, int width, int height);
// The client area's top-left corner; false when it cannot be read.
bool GetWindowPosition(Window* window, int& x, int& y);
void GetWindowClientSize(Window* window, int& width, int& height);
// Brings the window to the top and gives it the input focus.
void RaiseWindow(Window* window);
// A number that names the window for the program (never 0 for a window).
uint32_t WindowId(Window* window);

// ---- Display modes ------------------------------------------------------------

void DesktopSize(int& width, int& height);
int DesktopBitsPerPixel();
// Selects the display mode width x height (and bits, when not 0) for full
// screen; false when the display offers no such mode.
bool ChangeDisplayMode(int width, int height, int bitsPerPixel);
// Shows the window full screen in the selected display mode.
bool EnterFullscreen(Window* window);
// Returns the display to the desktop's mode (the full-screen window, if any,
// becomes a plain window again).
void RestoreDisplayMode();
bool DisplayModeChanged();

// ---- OpenGL -------------------------------------------------------------------

GLContext CreateContext(Window* window);
// Makes the context current on the window (null context: none current).
bool MakeCurrent(Window* window, GLContext context);
void DeleteContext(GLContext context);
void SwapBuffers(Window* window);
// Buffer swaps wait for no vertical blank (0) or for one (1), for the
// current context's window; the frame limiter paces the program itself.
void SetSwapInterval(int interval);
int SwapInterval();
// SDL answers for any name; callers only ask for names the driver offers.
void* GetProcAddress(const char* name);
// Multisample samples of the current context's surface (0 = none).
int CurrentSampleCount();

// ---- Messages to the user -----------------------------------------------------

// A modal warning box with the caption and the UTF-8 text.
void ShowWarningBox(const char* caption, const char* text);
// Where warning boxes go instead of the screen (null: the screen again), so
// tests can see them without a box waiting for a click.
using WarningBoxHandler = void (*)(const char* caption, const char* text);
void SetWarningBoxHandler(WarningBoxHandler handler);
// The exclamation beep; this host has no system sound for it.
void Beep();
// While not allowed, neither screen saver nor monitor power-off starts.
void AllowScreenSaver(bool allowed);
bool ScreenSaverAllowed();

// ---- Clock --------------------------------------------------------------------

// The clock source; tests replace it to control time.
struct ClockSource {
  uint64_t (*counter)();    // performance counter ticks
  uint64_t (*frequency)();  // ticks per second, 0 = no counter
  uint32_t (*ticks)();      // milliseconds
  void (*sleep)(uint32_t ms);  // gives the processor away for about ms
};
void SetClockSource(const ClockSource& source);
void ResetClockSource();
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();
uint32_t TickCount();
// Milliseconds of the clock since the program started, in the counter's
// precision: the system clock's reading at start-up is taken away, the
// virtual clock starts at 0 with the program, and a clock a test sets
// counts from its own 0.
double ProgramClockMs();
// A nap of the clock source (the virtual clock only counts it).
void SleepMilliseconds(int ms);
// A nap of real time whatever the clock source, for waits on the user: the
// processor is given away even on the virtual clock.
void SleepRealMilliseconds(int ms);

}  // namespace host
