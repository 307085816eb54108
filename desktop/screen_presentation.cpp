// The renderer's window: creation with its pixel format and context,
// switching between window and full screen, message dispatch and frame
// presentation with the frame-rate limiter.
#include <GL/gl.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl_entry_points.h"
#include "host/host_window.h"
#include "opengl_prismel.h"
#include "runtime/error_log.h"

namespace {

// The frame limiter's wait: polled for its last kPolledMs, slept before.
constexpr double kPolledMs = 1.0;
constexpr double kLongestNapMs = 10.0;

bool softwareWarningGiven = false;
bool rendererNameRead = false;
char rendererName[256] = "";

const char kSoftwareCaption[] = "!!OpenGL Software Emulation!!";
// The warning in both languages; the host's message box takes UTF-8.
const char kSoftwareText[] =
    "Please update your GFX adapter's driver\nso it can render OpenGL by HARDWARE\n\n\n"
    "Bitte aktualisieren Sie Ihren\nGrafkkartentreiber, damit er OpenGL\nper HARDWARE unterst\xC3\xBCtzt!";

bool SoftwareRenderingAskedFor() {
  const char* asked = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (!asked) return false;
  for (const char* yes : {"1", "true", "yes"})
    if (strcasecmp(asked, yes) == 0) return true;
  return false;
}

// The pixel format of a multisample window: the multisample formats ask for
// an alpha channel, the plain one does not.
host::PixelFormat FormatFor(int depth, int samples) {
  host::PixelFormat f;
  f.colourBits = depth > 24 ? 24 : depth;
  f.alphaBits = samples > 0 ? 8 : 0;
  f.depthBits = 24;
  f.stencilBits = 8;
  f.samples = samples;
  return f;
}

}  // namespace

bool IsSoftwareRenderer(const char* rendererName) {
  // Mesa's software rasterizers, here and on Windows.
  static const char* const kSoftwareNames[] = {"llvmpipe", "softpipe", "Software Rasterizer",
                                               "Mesa Windows GDI Driver"};
  if (!rendererName) return false;
  for (const char* name : kSoftwareNames)
    if (std::strstr(rendererName, name)) return true;
  return false;
}

int ChooseMultisampleFormat(int samples) {
  if (samples <= 0) return 0;
  if (!HasGLExtension("GL_ARB_multisample")) return 0;
  for (int s = samples; s != 0; s /= 2) {
    // A window of the format is the probe: the host refuses to create one
    // when the display has no such visual.
    host::WindowSpec spec;
    spec.title = "";
    spec.width = 16;
    spec.height = 16;
    spec.visible = false;
    spec.format = FormatFor(24, s);
    host::Window* probe = host::CreateWindow(spec);
    if (probe) {
      host::DestroyWindow(probe);
      return s;
    }
  }
  return 0;
}

host::Window* OpenGLPrismel::OpenWindow(int32_t width, int32_t height, int samples) {
  int desktopWidth = 0, desktopHeight = 0;
  host::DesktopSize(desktopWidth, desktopHeight);
  host::WindowSpec spec;
  spec.title = "Morvane";
  spec.x = (desktopWidth - width) / 2;
  spec.y = (desktopHeight - height) / 2;
  spec.width = width;
  spec.height = height;
  spec.visible = false;
  spec.format = FormatFor(ColourDepth > 0 ? ColourDepth : host::DesktopBitsPerPixel(), samples);
  return host::CreateWindow(spec);
}

bool OpenGLPrismel::CreateScreen(void* instance, int32_t width, int32_t height, int32_t depth,
                                 int32_t fps, int32_t samples) {
  FramePeriod = fps > 0 ? 1000.0 / fps : 2.0;
  if (!host::WindowClassRegistered() && !host::RegisterWindowClass("Morvane", EngineWindowProc))
    return false;
  Instance = instance;
  MultisampleCount = samples;

  if (depth == 0) depth = host::DesktopBitsPerPixel();
  ColourDepth = depth;
  host::Window* window = OpenWindow(width, height, 0);
  if (!window) {
    AppendErrorLog(host::LastError());
    return false;
  }
  if (width == 0 || height == 0) {
    int w = 0, h = 0;
    host::GetWindowClientSize(window, w, h);
    if (width == 0) width = w;
    if (height == 0) height = h;
  }

  // An existing context is reused, so textures survive a new window.
  if (GLContext == nullptr) GLContext = host::CreateContext(window);
  if (!GLContext || !host::MakeCurrent(window, GLContext)) {
    host::DeleteContext(GLContext);
    GLContext = host::CreateContext(window);
    if (!GLContext || !host::MakeCurrent(window, GLContext)) {
      AppendErrorLog(host::LastError());
      host::DeleteContext(GLContext);
      GLContext = nullptr;
      host::DestroyWindow(window);
      return false;
    }
  }
  Window = window;
  Fullscreen = 0;
  ScreenWidth = width;
  ScreenHeight = height;

  int format = samples != 0 ? ChooseMultisampleFormat(samples) : 0;
  if (format != 0) {
    DestroyScreen();
    window = OpenWindow(width, height, format);
    if (!window) {
      AppendErrorLog(host::LastError());
      return false;
    }
    host::GLContext previous = GLContext;
    GLContext = host::CreateContext(window);
    if (!GLContext || !host::MakeCurrent(window, GLContext)) {
      AppendErrorLog(host::LastError());
      host::DeleteContext(GLContext);
      GLContext = previous;
      host::DestroyWindow(window);
      return false;
    }
    Window = window;
    // The first context has no textures left (the screen was destroyed) and
    // no window to draw to: it would only be lost.
    host::DeleteContext(previous);
  } else {
    MultisampleCount = 0;
  }

  host::SetSwapInterval(0);
  WarnIfSoftwareFormat();

  Fullscreen = 0;
  ColourDepth = depth;
  ScreenHeight = height;
  ScreenWidth = width;
  NextFrameDue = ClockMs();

  ClearGLEntryPoints();
  LoadGLEntryPoints();
  LoadFramebufferExtension();

  host::ShowWindow(Window);
  SetViewport(0, 0, 0, 0);
  ContextReady = 1;
  return true;
}

void OpenGLPrismel::WarnIfSoftwareFormat() {
  if (softwareWarningGiven) return;
  if (!rendererNameRead) {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (name) {
      std::strncpy(rendererName, name, sizeof rendererName - 1);
      rendererName[sizeof rendererName - 1] = '\0';
    }
    rendererNameRead = true;
  }
  // The surface's accelerated flag only repeats what was asked for; the
  // renderer's name says what draws. Software rendering that the user chose
  // through Mesa's own switch needs no warning.
  if (!IsSoftwareRenderer(rendererName) || SoftwareRenderingAskedFor()) return;
  host::ShowWarningBox(kSoftwareCaption, kSoftwareText);
  AppendErrorLog("OpenGL Software Emulation");
  softwareWarningGiven = true;
}

bool OpenGLPrismel::SwitchToFullscreen() {
  int bits = (ColourDepth != 0 && ColourDepth != host::DesktopBitsPerPixel()) ? ColourDepth : 0;
  bool changed = host::ChangeDisplayMode(ScreenWidth, ScreenHeight, bits);
  if (!changed) changed = host::ChangeDisplayMode(ScreenWidth, ScreenHeight, 0);
  if (!changed) {
    host::Beep();
    AppendErrorLog("No Fullscreen Mode available");
    SwitchToWindow();
    return false;
  }

  host::Window* previous = Window;
  // The new window is made with the same frame period: a rate recomputed
  // from the period would round down and slow every later frame.
  double period = FramePeriod;
  int32_t fps = period > 0 ? static_cast<int32_t>(1000.0 / period) : 5;
  bool created = CreateScreen(Instance, ScreenWidth, ScreenHeight, ColourDepth, fps, MultisampleCount);
  FramePeriod = period;
  if (!created) return false;

  if (previous != Window) host::DestroyWindow(previous);
  SetViewport(0, 0, 0, 0);
  host::SetWindowDecorated(Window, false);
  host::ShowWindow(Window);
  host::RaiseWindow(Window);
  host::PlaceWindow(Window, 0, 0, ScreenWidth, ScreenHeight);
  host::EnterFullscreen(Window);
  Fullscreen = 1;
  return true;
}

bool OpenGLPrismel::SwitchToWindow() {
  if (Fullscreen == 1) {
    host::RestoreDisplayMode();
    host::SleepMilliseconds(500);
  }
  host::SetWindowDecorated(Window, true);
  int left = 0, top = 0;
  if (!host::GetWindowPosition(Window, left, top)) {
    int desktopWidth = 0, desktopHeight = 0;
    host::DesktopSize(desktopWidth, desktopHeight);
    left = (desktopWidth - ScreenWidth) / 2;
    top = (desktopHeight - ScreenHeight) / 2;
  }
  host::PlaceWindow(Window, left, top, ScreenWidth, ScreenHeight);
  host::ShowWindow(Window);
  host::RaiseWindow(Window);
  SetViewport(0, 0, 0, 0);
  Fullscreen = 0;
  return true;
}

bool OpenGLPrismel::LeaveFullscreen() {
  if (Fullscreen) host::RestoreDisplayMode();
  host::SetWindowDecorated(Window, false);
  host::HideWindow(Window);
  Fullscreen = 0;
  return true;
}

bool OpenGLPrismel::ApplyScreenMode(int32_t width, int32_t height, int32_t depth, int32_t fullscreen) {
  if (width != 0) ScreenWidth = width;
  if (height != 0) ScreenHeight = height;
  if (depth != 0) ColourDepth = depth;
  return fullscreen != 0 ? SwitchToFullscreen() : SwitchToWindow();
}

void OpenGLPrismel::DestroyScreen() {
  FreeAllSprites();
  if (Window) {
    SwitchToWindow();
    host::MakeCurrent(Window, nullptr);
    host::DestroyWindow(Window);
  }
  ScreenWidth = 0;
  ScreenHeight = 0;
  Window = nullptr;
}

int OpenGLPrismel::PumpMessages() {
  if (!Window) return 1;
  host::Message message;
  // The window procedure may end the program, or (through a screen switch)
  // replace the window: each message is fetched for the window of the moment.
  while (Window && host::PeekWindowMessage(Window, message)) host::DispatchWindowMessage(message);
  return 1;
}

double OpenGLPrismel::PresentFrame() {
  EndRenderTarget();
  if (Window) {
    host::SwapBuffers(Window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  double start = ClockMs();
  double t;
  for (;;) {
    PumpMessages();
    t = ClockMs();
    if (t > NextFrameDue) break;
    // Most of the wait is slept through, in naps short enough to keep the
    // window's messages flowing; only the last stretch is polled, so the
    // frame still ends right after its due time however coarse sleeping is.
    double left = NextFrameDue - t - kPolledMs;
    if (left >= 1) host::SleepMilliseconds(static_cast<int>(std::min(left, kLongestNapMs)));
  }

  // Missed periods are dropped: the next due time is the first one after
  // now, so a slow frame is never followed by a burst of short ones.
  double due = NextFrameDue + FramePeriod;
  if (FramePeriod > 0 && due < t) {
    due += std::floor((t - due) / FramePeriod) * FramePeriod;
    while (due < t) due += FramePeriod;
  }
  NextFrameDue = due;
  return t - start + 1;
}

void OpenGLPrismel::SetFrameRate(int32_t fps) { FramePeriod = fps > 0 ? 1000.0 / fps : 2.0; }

double OpenGLPrismel::ClockMs() const {
  if (HasCounter == 1) return static_cast<double>(host::PerformanceCounter()) * 1000.0 / CounterFrequency;
  return static_cast<double>(host::TickCount());
}
