// The simulated display: the framebuffer whose address was last written to
// the display registers is on show. Each show can be written to files
// (PNG and raw RGB565) and, unless the simulation is headless, is drawn
// scaled 2x in an SDL 1.2 window, whose keyboard and mouse stand for the
// buttons and the touch screen.
#include <SDL.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device_files.h"
#include "held_stderr.h"
#include "png_glue.h"
#include "runtime/host_paths.h"
#include "runtime/x_display.h"
#include "sim_state.h"

namespace gp2x::sim {
namespace {

constexpr int kWidth = 320, kHeight = 240, kScale = 2;

SDL_Surface* Window = nullptr;
// The frame the window holds: showing the same pixels again (a screen that
// stands still, as a menu waiting for a touch does) needs no drawing.
std::vector<uint16_t> Presented;

// The keys that hold buttons in the window, and which of them are down.
enum HeldKey : uint32_t {
  kKeyUp = 1u << 0,
  kKeyDown = 1u << 1,
  kKeyLeft = 1u << 2,
  kKeyRight = 1u << 3,
};
uint32_t HeldDirections = 0;
uint32_t HeldButtons = 0;

uint32_t ButtonForKey(SDLKey key) {
  switch (key) {
    case SDLK_a: case SDLK_z: return kButtonA;
    case SDLK_d: case SDLK_x: return kButtonB;
    case SDLK_s: case SDLK_LCTRL: return kButtonX;
    case SDLK_w: case SDLK_CAPSLOCK: return kButtonY;
    case SDLK_LSHIFT: return kButtonL;
    case SDLK_RSHIFT: return kButtonR;
    case SDLK_SPACE: return kStickClick;
    case SDLK_RETURN: return kStart;
    case SDLK_TAB: return kSelect;
    case SDLK_PAGEUP: return kVolumeUp;
    case SDLK_PAGEDOWN: return kVolumeDown;
    case SDLK_ESCAPE: return kVolumeUp | kVolumeDown;
    default: return 0;
  }
}

uint32_t DirectionForKey(SDLKey key) {
  switch (key) {
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    default: return 0;
  }
}

// The stick reports one contact: a diagonal when two neighbouring
// directions are held.
uint32_t StickWord(uint32_t held) {
  const bool up = (held & kKeyUp) && !(held & kKeyDown), down = (held & kKeyDown) && !(held & kKeyUp);
  const bool left = (held & kKeyLeft) && !(held & kKeyRight), right = (held & kKeyRight) && !(held & kKeyLeft);
  if (up) return left ? kStickUpLeft : right ? kStickUpRight : kStickUp;
  if (down) return left ? kStickDownLeft : right ? kStickDownRight : kStickDown;
  if (left) return kStickLeft;
  if (right) return kStickRight;
  return 0;
}

bool Captured(const State& s, uint32_t show) {
  if (s.settings.framesDir.empty() || s.captureStopped) return false;
  if (s.captureRanges.empty()) return true;
  for (const auto& [first, last] : s.captureRanges)
    if (show >= first && show <= last) return true;
  return false;
}

// The simulation's own files are written here directly, never through the
// program's file lookup: what that prints is the console program's output,
// and a frame dump is no part of it.
bool WriteOwnFile(const std::string& path, const void* data, size_t size, std::string* why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  errno = 0;
  bool ok = morvane::WriteFully(fd, data, size);
  if (!ok) *why = errno ? std::strerror(errno) : "nothing written";
  if (close(fd) != 0 && ok) {
    *why = std::strerror(errno);
    ok = false;
  }
  return ok;
}

bool WriteRaw(const std::string& path, const uint16_t* pixels, std::string* why) {
  uint8_t bytes[kWidth * kHeight * 2];
  for (int i = 0; i < kWidth * kHeight; i++) {
    bytes[2 * i] = static_cast<uint8_t>(pixels[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
  }
  return WriteOwnFile(path, bytes, sizeof bytes, why);
}

bool WritePng(const std::string& path, const uint16_t* pixels, std::string* why) {
  std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int i = 0; i < kWidth * kHeight; i++) {
    const uint32_t p = pixels[i], r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    bgra[4 * i] = static_cast<uint8_t>(b << 3 | b >> 2);
    bgra[4 * i + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
    bgra[4 * i + 2] = static_cast<uint8_t>(r << 3 | r >> 2);
    bgra[4 * i + 3] = 255;
  }
  std::vector<uint8_t> png;
  if (!EncodePng(bgra.data(), kWidth, kHeight, path.c_str(), &png)) {
    *why = "cannot encode it";
    return false;
  }
  return WriteOwnFile(path, png.data(), png.size(), why);
}

// A run that is not headless shows its frames or does not start: without a
// display SDL falls back to drivers that show nothing (dummy) or draw the
// frames as coloured characters in the terminal (caca, aalib), and the
// program would run unseen, waiting for input that can never come.
[[noreturn]] void RefuseWindow(const std::string& reason) {
  std::fprintf(stderr, "cannot open a window: %s\n", reason.c_str());
  RefuseToStart();
}

// SDL 1.2 makes sure of the X display by opening a connection and closing
// it again before it opens its own. An X server that has no other client
// (Xvfb, as tests and machines without a screen run it) starts afresh when
// that first connection closes, and refuses the one that follows while it
// does: the start is tried again a few times before it counts as failed.
constexpr int kVideoStartTries = 4;
constexpr double kVideoStartPauseMs = 50;

// What SDL 1.2 says when no driver it tried could start: for its X11
// driver alone, that the display could not be opened.
constexpr char kNoVideoDevice[] = "No available video device";

// The video drivers SDL 1.2 has on this kind of system (whether a given
// build of it has them or not). SDL 1.2 cannot list its drivers and says
// the same words for a name it does not know as for a driver that cannot
// start, so a name outside these is told apart here.
bool IsVideoDriverName(const char* name) {
  static const char* const kNames[] = {"x11", "dga", "nanox",   "qtopia",  "ipod",  "fbcon", "directfb", "ps2gs",
                                       "ps3", "ggi", "svgalib", "picogui", "aalib", "caca",  "dummy"};
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [name](const char* known) { return strcasecmp(known, name) == 0; });
}

void OpenWindow(State& s) {
  s.windowTried = true;
  const char* display = std::getenv("DISPLAY");
  const char* driverAsked = std::getenv("SDL_VIDEODRIVER");
  const bool asked = driverAsked && *driverAsked;
  // No display named at all: said in those words rather than as a display
  // that cannot be opened.
  if ((!display || !*display) && !asked)
    RefuseWindow("no display to show it on (DISPLAY is not set; GP2X_SIM_HEADLESS=1 runs without a window)");
  // Unless the user names a driver, only X11 is tried: when the display
  // cannot be opened SDL would go on to its text-mode drivers, which
  // retitle and switch the terminal's screen (on standard output) before
  // they could be refused. The driver is passed to SDL rather than
  // set in the environment, which the programs this one starts would
  // inherit. SDL_VideoInit leaves SDL's clock alone: an empty start of
  // subsystems starts it, as SDL_InitSubSystem would have.
  SDL_InitSubSystem(0);
  const char* const driverName = asked ? driverAsked : "x11";
  // A name SDL does not know is not worth trying again.
  const bool unknownDriver = asked && !IsVideoDriverName(driverAsked);
  const int tries = unknownDriver ? 1 : kVideoStartTries;
  // Xlib says why a display refused the program on standard error itself,
  // at every try: each different text the tries wrote is said once, as soon
  // as its try has ended, so a later try that ends the process (Xlib does,
  // when the server goes away during it) loses none of it.
  std::vector<std::string> said;
  bool started = false;
  for (int t = 1; !started && t <= tries; t++) {
    if (t > 1) SleepRealMs(kVideoStartPauseMs);
    HeldStderr held;
    started = SDL_VideoInit(driverName, 0) == 0;
    const std::string text = held.Release();
    if (text.empty() || std::find(said.begin(), said.end(), text) != said.end()) continue;
    said.push_back(text);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  if (!started) {
    const std::string reason = SDL_GetError();
    std::string detail = (reason == kNoVideoDevice ? "" : reason + "; ");
    // For the X11 driver, SDL has no words of its own: the display that is
    // not set, or the system's answer about a server that is not there, is
    // what the user can act on.
    if (strcasecmp(driverName, "x11") == 0) {
      if (!display || !*display) {
        detail = "no X display: DISPLAY is not set; ";
      } else {
        const std::string why = morvane::LocalDisplayProblem(display);
        if (!why.empty()) detail = why + "; ";
      }
    }
    if (unknownDriver)
      RefuseWindow("SDL_VIDEODRIVER=" + std::string(driverAsked) +
                   ": no such video driver (unset it for the X11 window; GP2X_SIM_HEADLESS=1 runs without a window)");
    if (asked)
      RefuseWindow("SDL_VIDEODRIVER=" + std::string(driverAsked) + ": the video driver cannot start here (" + detail +
                   "GP2X_SIM_HEADLESS=1 runs without a window)");
    RefuseWindow("the X display " + std::string(display ? display : "") + " cannot be opened (" + detail +
                 "GP2X_SIM_HEADLESS=1 runs without a window)");
  }
  char driver[32] = "";
  SDL_VideoDriverName(driver, sizeof driver);
  if (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "caca") == 0 || std::strcmp(driver, "aalib") == 0) {
    SDL_VideoQuit();
    RefuseWindow("no display to show it on (SDL_VIDEODRIVER=" + std::string(driver) +
                 " shows none; GP2X_SIM_HEADLESS=1 runs without a window)");
  }
  Window = SDL_SetVideoMode(kWidth * kScale, kHeight * kScale, 16, SDL_SWSURFACE);
  if (!Window) {
    const std::string reason = SDL_GetError();
    SDL_VideoQuit();
    RefuseWindow(reason);
  }
  SDL_WM_SetCaption("GP2X", "GP2X");
  s.windowOpen = true;
}

void Present(const std::vector<uint16_t>& frame) {
  if (SDL_MUSTLOCK(Window) && SDL_LockSurface(Window) != 0) return;
  Presented = frame;
  const uint16_t* pixels = frame.data();
  const SDL_PixelFormat* f = Window->format;
  const bool rgb565 = f->BytesPerPixel == 2 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F;
  for (int y = 0; y < kHeight * kScale; y++) {
    if (rgb565) {
      uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(Window->pixels) + y * Window->pitch);
      const uint16_t* source = pixels + (y / kScale) * kWidth;
      for (int x = 0; x < kWidth * kScale; x++) row[x] = source[x / kScale];
      continue;
    }
    uint8_t* row = static_cast<uint8_t*>(Window->pixels) + y * Window->pitch;
    const uint16_t* source = pixels + (y / kScale) * kWidth;
    for (int x = 0; x < kWidth * kScale; x++) {
      const uint16_t p = source[x / kScale];
      const Uint32 c = SDL_MapRGB(const_cast<SDL_PixelFormat*>(f), static_cast<Uint8>((p >> 11) << 3),
                                  static_cast<Uint8>(((p >> 5) & 0x3F) << 2), static_cast<Uint8>((p & 0x1F) << 3));
      std::memcpy(row + x * f->BytesPerPixel, &c, f->BytesPerPixel);
    }
  }
  if (SDL_MUSTLOCK(Window)) SDL_UnlockSurface(Window);
  SDL_UpdateRect(Window, 0, 0, 0, 0);
}

}  // namespace

bool ParseCaptureList(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>* ranges) {
  ranges->clear();
  // One show number: digits only, within 32 bits.
  auto number = [](const char*& at, const char* end, uint32_t* out) {
    const auto [next, error] = std::from_chars(at, end, *out);
    if (error != std::errc() || next == at) return false;
    at = next;
    return true;
  };
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    uint32_t first = 0, last = 0;
    if (!number(at, end, &first)) break;
    last = first;
    if (at < end && *at == '-' && !(++at, number(at, end, &last) && first <= last)) break;
    ranges->push_back({first, last});
    if (at == end) return true;
    if (*at++ != ',') break;
  }
  const bool ok = text.empty();
  ranges->clear();
  return ok;
}

bool WriteFramePng(const std::string& path, const uint16_t* pixels) {
  std::string why;
  return WritePng(path, pixels, &why);
}

void ShowFramebuffer(uint32_t physical) {
  State& s = Sim();
  const uint32_t show = s.showCount++;
  s.shownAddress = physical;
  if (!PixelsAt(physical) || physical - kUpperPhysical > kUpperBytes - kFramebufferBytes) {
    char text[64];
    std::snprintf(text, sizeof text, "display address 0x%08X outside memory", physical);
    AddRecord(text);
  }
  const bool captured = Captured(s, show);
  if (!captured && s.settings.headless) return;
  const std::vector<uint16_t> pixels = ShownPixels();
  if (captured) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u", show);
    const std::string base = s.settings.framesDir + name;
    std::string why, failed;
    if (!WritePng(base + ".png", pixels.data(), &why))
      failed = base + ".png";
    else if (!WriteRaw(base + ".rgb565", pixels.data(), &why))
      failed = base + ".rgb565";
    if (!failed.empty()) {
      std::fprintf(stderr, "gp2x-sim: cannot write the frame %s (%s); no further frames are written\n",
                   failed.c_str(), why.c_str());
      s.captureStopped = true;
    }
  }
  if (s.settings.headless) return;
  if (!s.windowTried) OpenWindow(s);
  if (!s.windowOpen) return;
  if (pixels != Presented) Present(pixels);
  PumpWindowEvents();
}

uint32_t ShowCount() { return Sim().showCount; }
uint32_t ShownAddress() { return Sim().shownAddress; }

std::vector<uint16_t> ShownPixels() {
  State& s = Sim();
  std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0);
  const uint32_t a = s.shownAddress;
  if (PixelsAt(a) && a - kUpperPhysical <= kUpperBytes - kFramebufferBytes)
    std::memcpy(pixels.data(), PixelsAt(a), kFramebufferBytes);
  return pixels;
}

void PumpWindowEvents() {
  State& s = Sim();
  if (!s.windowOpen) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const uint32_t b = ButtonForKey(e.key.keysym.sym), d = DirectionForKey(e.key.keysym.sym);
        HeldButtons = down ? (HeldButtons | b) : (HeldButtons & ~b);
        HeldDirections = down ? (HeldDirections | d) : (HeldDirections & ~d);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
          s.mouseTouch.down = true;
          s.mouseTouch.x = e.button.x / kScale;
          s.mouseTouch.y = e.button.y / kScale;
        }
        break;
      case SDL_MOUSEMOTION:
        if (s.mouseTouch.down) {
          s.mouseTouch.x = e.motion.x / kScale;
          s.mouseTouch.y = e.motion.y / kScale;
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && s.mouseTouch.down) {
          s.mouseTouch.down = false;
          s.mouseTouch.releasePending = true;
        }
        break;
      case SDL_QUIT:
        s.quitHeld = true;
        break;
      case SDL_VIDEOEXPOSE:
        Present(ShownPixels());
        break;
      default:
        break;
    }
  }
  s.keyboardButtons = HeldButtons | StickWord(HeldDirections) | (s.quitHeld ? kVolumeUp | kVolumeDown : 0u);
}

void CloseWindow() {
  State& s = Sim();
  if (s.windowOpen) {
    // Started with SDL_VideoInit, which SDL_QuitSubSystem does not count.
    SDL_VideoQuit();
    Window = nullptr;
  }
  Presented.clear();
  s.windowOpen = s.windowTried = false;
  HeldButtons = HeldDirections = 0;
}

void ResetDisplay() {
  State& s = Sim();
  s.showCount = 0;
  s.shownAddress = 0;
  s.captureRanges.clear();
  s.captureStopped = false;
  if (s.windowOpen && s.settings.headless) CloseWindow();
}

}  // namespace gp2x::sim
