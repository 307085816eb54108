// A small X client for the window tests: finds a program's window by its
// title and talks to it the way the X server and a window manager would
// (key presses, the close request, focus changes). It opens its own
// connection, so it can run beside the program's own, even from another
// thread.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// X names a constant AnyKey; the engine's input object has a method of
// that name.
#undef AnyKey

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

class XDisplay {
 public:
  XDisplay() : display_(XOpenDisplay(nullptr)) {
    // A window that went away meanwhile is the test's finding, not a reason
    // to end the test program.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~XDisplay() {
    if (display_) XCloseDisplay(display_);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool Open() const { return display_ != nullptr; }

  // The first mapped or unmapped top-level window whose title starts with
  // the text; 0 when none (after waiting up to the timeout, by default a
  // bound that only catches a window that never comes).
  Window FindWindow(const std::string& titlePrefix, int timeoutMs = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      Window found = Search(DefaultRootWindow(display_), titlePrefix, 0);
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
  }

  std::string Title(Window w) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display_, w, &name) && name) {
      title = name;
      XFree(name);
    }
    return title;
  }

  // Waits until the window's title equals the text; false on timeout (by
  // default a bound that only catches a title that never comes).
  bool WaitForTitle(Window w, const std::string& title, int timeoutMs = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (Title(w) == title) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // A key press or release of the key with that key symbol, sent to the
  // window as the server would deliver it.
  void SendKey(Window w, KeySym symbol, bool press, unsigned modifiers = 0) {
    XKeyEvent e{};
    e.type = press ? KeyPress : KeyRelease;
    e.display = display_;
    e.window = w;
    e.root = DefaultRootWindow(display_);
    e.subwindow = None;
    e.time = CurrentTime;
    e.same_screen = True;
    e.state = modifiers;
    e.keycode = XKeysymToKeycode(display_, symbol);
    XSendEvent(display_, w, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(display_);
  }

  // Press, hold for a while (so a program reading the key state once per
  // frame sees it), release, pause.
  void TypeKey(Window w, KeySym symbol, int holdMs = 80, unsigned modifiers = 0) {
    SendKey(w, symbol, true, modifiers);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    SendKey(w, symbol, false, modifiers);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  }

  // A mouse button press or release at (x, y) of the window.
  void SendButton(Window w, unsigned button, bool press, int x = 10, int y = 10) {
    XButtonEvent e{};
    e.type = press ? ButtonPress : ButtonRelease;
    e.display = display_;
    e.window = w;
    e.root = DefaultRootWindow(display_);
    e.time = CurrentTime;
    e.x = x;
    e.y = y;
    e.same_screen = True;
    e.button = button;
    XSendEvent(display_, w, True, press ? ButtonPressMask : ButtonReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(display_);
  }

  // The window manager's close request (the title-bar button, Alt+F4).
  void RequestClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
  }

  // Gives the window the input focus, or takes it away (to the root).
  void Focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XFlush(display_);
  }
  void FocusRoot() {
    XSetInputFocus(display_, DefaultRootWindow(display_), RevertToParent, CurrentTime);
    XFlush(display_);
  }

  // The pixel the X server shows at (x, y) of the window, as 0xRRGGBB.
  unsigned long PixelOf(Window w, int x, int y) {
    XSync(display_, False);
    XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  ::Display* Raw() { return display_; }

 private:
  Window Search(Window w, const std::string& prefix, int depth) {
    if (depth > 0) {
      std::string title = Title(w);
      if (!title.empty() && title.compare(0, prefix.size(), prefix) == 0) return w;
    }
    if (depth > 2) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = Search(children[i], prefix, depth + 1);
    if (children) XFree(children);
    return found;
  }

  ::Display* display_;
};

// A display of the test program's own: an Xvfb server on a display number
// no other server holds, started once per process (and shared with the processes a death
// test starts), so windows of tests running in parallel never take each
// other's focus. Falls back to the given DISPLAY when Xvfb cannot start.
class PrivateDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* own = std::getenv("MORVANE_PRIVATE_DISPLAY")) {
      setenv("DISPLAY", own, 1);  // a death test's child: the parent's server
      return;
    }
    // Display numbers from a spot of this process's own; a number some
    // other server holds makes Xvfb end at once, and the next one is tried.
    for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
      int number = 100 + static_cast<int>((getpid() * 7 + attempt) % 800);
      const std::string display = std::string(":").append(std::to_string(number));
      if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
      pid_t pid = fork();
      if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
          dup2(null, 1);
          dup2(null, 2);
        }
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid < 0) return;
      // A server that takes clients within half a minute has started; a
      // busy machine may take seconds.
      for (int wait = 0; wait < 600; ++wait) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // ended: number taken
        if (::Display* d = XOpenDisplay(display.c_str())) {
          XCloseDisplay(d);
          pid_ = pid;
          break;
        }
        usleep(50000);
      }
      if (pid_ != pid) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        continue;
      }
      std::atexit(StopServer);
      UseDisplay(display);
    }
  }

 private:
  void UseDisplay(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("MORVANE_PRIVATE_DISPLAY", display.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // No window gets the focus by lying under the pointer: only a test that
    // gives it on purpose.
    if (::Display* d = XOpenDisplay(nullptr)) {
      XSetInputFocus(d, DefaultRootWindow(d), RevertToParent, CurrentTime);
      XCloseDisplay(d);
    }
  }

 private:
  // The server goes at process exit, after the engine's own exit handler
  // (registered later, so run earlier) has closed its windows on it.
  static void StopServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  static inline pid_t pid_ = -1;
};

// A virtual-framebuffer X server for this test program, on a display number
// the server chooses; DISPLAY points at it while the tests run, from before
// the video layer starts. For tests that need the pointer and the keyboard,
// which belong to the whole server, to themselves. With no DISPLAY at all
// no server is started and Ready() stays false (the tests skip). A test
// program registers it with ::testing::AddGlobalTestEnvironment.
class OwnXServer : public ::testing::Environment {
 public:
  // True when the server runs. False when no display was wanted, and the
  // caller skips; a display that was wanted but whose server did not start
  // fails the calling test here, fatally (so neither its body runs nor does
  // a skip on false make it look as if it had passed). A failure in the
  // environment itself would only mark every test skipped.
  static bool Ready() {
    if (!startFailure_.empty()) [] { FAIL() << "the test program's own X server did not start: " << startFailure_; }();
    return ready_;
  }

  void SetUp() override {
    const char* wanted = std::getenv("DISPLAY");
    if (!wanted || !*wanted) return;  // no display wanted
    int fds[2];
    if (pipe(fds) != 0) {
      startFailure_ = std::string("no pipe for its display number: ") + std::strerror(errno);
      return;
    }
    server_ = fork();
    if (server_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    if (server_ > 0) {
      // The server writes its display number once it takes clients.
      pollfd p{fds[0], POLLIN, 0};
      char c;
      while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      startFailure_ = server_ > 0 ? "Xvfb -displayfd gave no display number: it ended, or took over half a minute"
                                  : "Xvfb could not be started";
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    ready_ = true;
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

 private:
  static inline bool ready_ = false;
  static inline std::string startFailure_;  // empty: started, or not wanted
  pid_t server_ = -1;
};
// True when a display is there to test against. A display that is asked
// for (DISPLAY set) but does not answer fails the test that asked, fatally,
// rather than letting it skip as if no display had been wanted.
inline bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) return false;
  XDisplay x;
  if (!x.Open()) [d] { FAIL() << "DISPLAY=" << d << " is set, but no X server takes clients there"; }();
  return x.Open();
}
