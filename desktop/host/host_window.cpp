#include "host_window.h"
#include "host_script.h"
#include "runtime/x_display.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace host {

struct Window {
  SDL_Window* sdl = nullptr;
  uint32_t id = 0;
  std::string title;
};

namespace {

bool videoStarted = false;
bool classRegistered = false;
WindowProcedure windowProcedure = nullptr;
std::string lastError;

std::mutex queueLock;
std::deque<Message> latched;    // messages waiting for PeekWindowMessage
std::vector<Window*> windows;   // every live window, to map SDL's ids

bool haveMode = false;
SDL_DisplayMode selectedMode{};
Window* fullscreenWindow = nullptr;
bool screenSaverAllowed = true;

Window* FindWindowLocked(uint32_t sdlId) {
  for (Window* w : windows)
    if (w->id == sdlId) return w;
  return nullptr;
}

// Runs inside SDL's event pump, whoever calls it: keeps what the window
// procedure must see, in arrival order.
int LatchWindowEvents(void*, SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT) return 0;
  std::lock_guard<std::mutex> guard(queueLock);
  Window* window = FindWindowLocked(event->window.windowID);
  if (!window) return 0;
  Message m;
  m.window = window;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      m.kind = MessageKind::Close;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      m.kind = MessageKind::Activate;
      m.param = kInactive;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      m.kind = MessageKind::Activate;
      m.param = kActive;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      m.kind = MessageKind::EraseBackground;
      break;
    default:
      return 0;
  }
  latched.push_back(m);
  return 0;
}

bool SetInEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The reason no window can be shown, naming the display asked for: a user
// whose DISPLAY names a server that is gone must not be asked whether it
// is set. A driver the user named is named with the setting that chose it,
// since SDL's words name only the driver; when that driver is one of the
// display servers', the reason is about its own display alone, never about
// the other server's, which the program did not try. SDL's own reason
// serves where nothing more telling is known.
std::string NoDisplayReason(const std::string& asked, const char* sdlReason) {
  const std::string sdl = sdlReason && *sdlReason ? sdlReason : "";
  const std::string unusable = sdl.empty() ? "the video layer could not use it" : sdl;
  const std::string setting = "SDL_VIDEODRIVER=" + asked + ": ";
  if (asked == "wayland") {
    if (!SetInEnvironment("WAYLAND_DISPLAY"))
      return setting + "the video driver cannot start here (no Wayland display: WAYLAND_DISPLAY is not set)";
    return setting + "cannot open the Wayland display " + std::getenv("WAYLAND_DISPLAY") + " (" + unusable + ")";
  }
  if (!asked.empty() && asked != "x11") {
    if (!sdl.empty()) return setting + sdl;
    return "the video driver " + asked + " (SDL_VIDEODRIVER) shows no window";
  }
  if (SetInEnvironment("DISPLAY")) {
    const std::string display = std::getenv("DISPLAY");
    std::string why = morvane::LocalDisplayProblem(display);
    if (why.empty()) why = unusable;
    return (asked.empty() ? "" : setting) + "cannot open the display " + display + " (" + why + ")";
  }
  if (asked == "x11") return setting + "the video driver cannot start here (no X display: DISPLAY is not set)";
  if (SetInEnvironment("WAYLAND_DISPLAY")) {
    const std::string display = std::getenv("WAYLAND_DISPLAY");
    return "cannot open the Wayland display " + display + " (" + unusable + ")";
  }
  return "no display to show it on (is DISPLAY or WAYLAND_DISPLAY set?)";
}

// The video drivers to try when the user named none: SDL's own list, in its
// order, less Wayland when no Wayland display is named. Tried without one,
// the Wayland library prints a complaint of its own about XDG_RUNTIME_DIR
// (unset in a root shell or an ssh login) ahead of the program's refusal,
// about a display nobody asked for.
std::string DriversToTry() {
  if (SetInEnvironment("WAYLAND_DISPLAY")) return "";
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || std::strcmp(name, "wayland") == 0) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  return drivers;
}

bool StartVideo() {
  if (videoStarted) return true;
  // Signals keep their ordinary meaning: the engine has its own exit path
  // and a terminated program must not wait for its next frame.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const std::string asked = named ? named : "";
  // The list goes through a hint, not the environment, so the programs this
  // one starts see the user's settings unchanged; an empty SDL_VIDEODRIVER
  // names no driver, and the hint must outrank it.
  const std::string drivers = asked.empty() ? DriversToTry() : "";
  if (!drivers.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // SDL words a failure of the list as the list "not available": no help.
  const std::string sdlReason = started || !drivers.empty() ? "" : SDL_GetError();
  if (!drivers.empty()) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (!started) {
    lastError = NoDisplayReason(asked, sdlReason.c_str());
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing: the
  // program would run unseen, waiting for input that can never come.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    lastError = NoDisplayReason(asked, nullptr);
    return false;
  }
  SDL_AddEventWatch(LatchWindowEvents, nullptr);
  videoStarted = true;
  AllowScreenSaver(screenSaverAllowed);
  return true;
}

int ChannelBits(int colourBits) {
  if (colourBits >= 24) return 8;
  if (colourBits >= 15) return 5;
  return 0;
}

}  // namespace

long DefaultWindowProcedure(Window*, const Message& message) {
  switch (message.kind) {
    case MessageKind::SystemCommand:
    case MessageKind::EraseBackground:
      return 1;
    default:
      return 0;
  }
}

bool RegisterWindowClass(const char* className, WindowProcedure procedure) {
  if (classRegistered) return true;
  if (className && *className) setenv("SDL_VIDEO_X11_WMCLASS", className, 0);
  if (!StartVideo()) return false;
  windowProcedure = procedure;
  classRegistered = true;
  return true;
}

bool WindowClassRegistered() { return classRegistered; }

bool PeekWindowMessage(Window* window, Message& message) {
  if (!videoStarted) return false;
  SDL_PumpEvents();
  // The watch has seen these; drop SDL's own copies so the queue never fills
  // with events that nobody reads.
  SDL_FlushEvent(SDL_WINDOWEVENT);
  SDL_FlushEvent(SDL_QUIT);
  std::lock_guard<std::mutex> guard(queueLock);
  for (auto it = latched.begin(); it != latched.end(); ++it) {
    if (window == nullptr || it->window == window) {
      message = *it;
      latched.erase(it);
      return true;
    }
  }
  return false;
}

long DispatchWindowMessage(const Message& message) {
  if (windowProcedure) return windowProcedure(message.window, message);
  return DefaultWindowProcedure(message.window, message);
}

void ShutdownVideo() {
  if (!videoStarted) return;
  SDL_DelEventWatch(LatchWindowEvents, nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  {
    std::lock_guard<std::mutex> guard(queueLock);
    latched.clear();
  }
  videoStarted = false;
  classRegistered = false;
  windowProcedure = nullptr;
  haveMode = false;
  fullscreenWindow = nullptr;
}

Window* CreateWindow(const WindowSpec& spec) {
  if (!StartVideo()) return nullptr;
  const PixelFormat& f = spec.format;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  int channel = ChannelBits(f.colourBits);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, f.samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, f.samples > 0 ? f.samples : 0);

  Uint32 flags = SDL_WINDOW_OPENGL | (spec.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  int width = spec.width > 0 ? spec.width : 1;
  int height = spec.height > 0 ? spec.height : 1;
  SDL_Window* sdl = SDL_CreateWindow(spec.title ? spec.title : "", spec.x, spec.y, width, height, flags);
  if (!sdl) {
    lastError = SDL_GetError();
    return nullptr;
  }
  auto* window = new Window;
  window->sdl = sdl;
  window->id = SDL_GetWindowID(sdl);
  window->title = spec.title ? spec.title : "";
  {
    std::lock_guard<std::mutex> guard(queueLock);
    windows.push_back(window);
  }
  // The window procedure decides whether the screen saver and monitor
  // power-off may start while the program's window exists.
  Message ask;
  ask.window = window;
  ask.kind = MessageKind::SystemCommand;
  ask.param = kScreenSave;
  AllowScreenSaver(DispatchWindowMessage(ask) != 0);
  return window;
}

void DestroyWindow(Window* window) {
  if (!window) return;
  if (fullscreenWindow == window) fullscreenWindow = nullptr;
  {
    std::lock_guard<std::mutex> guard(queueLock);
    for (auto it = windows.begin(); it != windows.end(); ++it)
      if (*it == window) {
        windows.erase(it);
        break;
      }
    for (auto it = latched.begin(); it != latched.end();)
      it = (it->window == window) ? latched.erase(it) : it + 1;
  }
  SDL_DestroyWindow(window->sdl);
  delete window;
}

const char* LastError() { return lastError.c_str(); }

void SetWindowTitle(Window* window, const char* title) {
  if (!window) return;
  window->title = title ? title : "";
  SDL_SetWindowTitle(window->sdl, window->title.c_str());
}

const char* GetWindowTitle(Window* window) { return window ? window->title.c_str() : ""; }

void ShowWindow(Window* window) {
  if (window) SDL_ShowWindow(window->sdl);
}

void HideWindow(Window* window) {
  if (window) SDL_HideWindow(window->sdl);
}

bool WindowVisible(Window* window) {
  return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
}

void SetWindowDecorated(Window* window, bool decorated) {
  if (window) SDL_SetWindowBordered(window->sdl, decorated ? SDL_TRUE : SDL_FALSE);
}

void PlaceWindow(Window* window, int x, int y, int width, int height) {
  if (!window) return;
  if (width > 0 && height > 0) SDL_SetWindowSize(window->sdl, width, height);
  SDL_SetWindowPosition(window->sdl, x, y);
}

bool GetWindowPosition(Window* window, int& x, int& y) {
  if (!window) return false;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  return true;
}

void GetWindowClientSize(Window* window, int& width, int& height) {
  width = height = 0;
  if (window) SDL_GL_GetDrawableSize(window->sdl, &width, &height);
}

void RaiseWindow(Window* window) {
  if (!window) return;
  SDL_RaiseWindow(window->sdl);
  // Raising asks a window manager to activate the window; without one (a
  // bare X server) nothing would, and the program would sit paused. Taking
  // the keyboard focus outright makes the window the active one either way.
  SDL_SetWindowInputFocus(window->sdl);
}

uint32_t WindowId(Window* window) { return window ? window->id : 0; }

void DesktopSize(int& width, int& height) {
  SDL_DisplayMode mode;
  if (StartVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    width = mode.w;
    height = mode.h;
  } else {
    width = height = 0;
  }
}

int DesktopBitsPerPixel() {
  SDL_DisplayMode mode;
  if (StartVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) return SDL_BITSPERPIXEL(mode.format);
  return 24;
}

bool ChangeDisplayMode(int width, int height, int bitsPerPixel) {
  if (!StartVideo()) return false;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    if (mode.w != width || mode.h != height) continue;
    if (bitsPerPixel != 0 && static_cast<int>(SDL_BITSPERPIXEL(mode.format)) != bitsPerPixel) continue;
    selectedMode = mode;
    haveMode = true;
    return true;
  }
  lastError = "no such display mode";
  return false;
}

bool EnterFullscreen(Window* window) {
  if (!window || !haveMode) return false;
  if (SDL_SetWindowDisplayMode(window->sdl, &selectedMode) != 0 ||
      SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) != 0) {
    lastError = SDL_GetError();
    return false;
  }
  fullscreenWindow = window;
  return true;
}

void RestoreDisplayMode() {
  if (fullscreenWindow) SDL_SetWindowFullscreen(fullscreenWindow->sdl, 0);
  fullscreenWindow = nullptr;
  haveMode = false;
}

bool DisplayModeChanged() { return haveMode; }

GLContext CreateContext(Window* window) {
  if (!window) return nullptr;
  SDL_GLContext context = SDL_GL_CreateContext(window->sdl);
  if (!context) lastError = SDL_GetError();
  return context;
}

bool MakeCurrent(Window* window, GLContext context) {
  if (!videoStarted) return false;
  return SDL_GL_MakeCurrent(window ? window->sdl : nullptr, context) == 0;
}

void DeleteContext(GLContext context) {
  if (context) SDL_GL_DeleteContext(context);
}

void SwapBuffers(Window* window) {
  if (window) SDL_GL_SwapWindow(window->sdl);
}

void SetSwapInterval(int interval) {
  if (videoStarted) SDL_GL_SetSwapInterval(interval);
}

int SwapInterval() { return videoStarted ? SDL_GL_GetSwapInterval() : 0; }

void* GetProcAddress(const char* name) {
  if (!videoStarted || !name) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

int CurrentSampleCount() {
  int buffers = 0, samples = 0;
  if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers) != 0 || buffers == 0) return 0;
  if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples) != 0) return 0;
  return samples;
}

namespace {
WarningBoxHandler warningBoxHandler = nullptr;
}  // namespace

void SetWarningBoxHandler(WarningBoxHandler handler) { warningBoxHandler = handler; }

void ShowWarningBox(const char* caption, const char* text) {
  if (warningBoxHandler) {
    warningBoxHandler(caption, text);
    return;
  }
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
}

void Beep() {}

void AllowScreenSaver(bool allowed) {
  screenSaverAllowed = allowed;
  if (!videoStarted) return;
  if (allowed)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

bool ScreenSaverAllowed() { return videoStarted ? SDL_IsScreenSaverEnabled() == SDL_TRUE : screenSaverAllowed; }

namespace {
uint64_t SystemCounter() { return SDL_GetPerformanceCounter(); }
uint64_t SystemFrequency() { return SDL_GetPerformanceFrequency(); }
uint32_t SystemTicks() { return SDL_GetTicks(); }
void SystemSleep(uint32_t ms) { SDL_Delay(ms); }
constexpr ClockSource kSystemClock{SystemCounter, SystemFrequency, SystemTicks, SystemSleep};

double ClockMs(const ClockSource& clock) {
  const uint64_t frequency = clock.frequency();
  return frequency > 0 ? static_cast<double>(clock.counter()) * 1000.0 / static_cast<double>(frequency)
                       : static_cast<double>(clock.ticks());
}

// The system clock counts from the machine's start; the program's start is
// read before main runs.
const double programStartMs = ClockMs(kSystemClock);
// A scripted run asks for the virtual clock from the first reading on.
ClockSource clockSource = ClockFromEnvironment(kSystemClock);
double clockStartMs = clockSource.counter == SystemCounter ? programStartMs : 0;
}  // namespace

void SetClockSource(const ClockSource& source) {
  clockSource = source;
  clockStartMs = source.counter == SystemCounter ? programStartMs : 0;
}
void ResetClockSource() { SetClockSource(kSystemClock); }
uint64_t PerformanceCounter() { return clockSource.counter(); }
uint64_t PerformanceFrequency() { return clockSource.frequency(); }
uint32_t TickCount() { return clockSource.ticks(); }
double ProgramClockMs() { return ClockMs(clockSource) - clockStartMs; }
void SleepMilliseconds(int ms) {
  if (ms > 0) clockSource.sleep(static_cast<uint32_t>(ms));
}
void SleepRealMilliseconds(int ms) {
  if (ms > 0) SystemSleep(static_cast<uint32_t>(ms));
}

}  // namespace host
