// The renderer's window and context on a real display: creation, the 2D
// viewport and render state read back as pixels, presentation, extension
// entry points, multisampling, full-screen switching and the window
// messages that reach the window procedure.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_lifecycle.h"
#include "frame_loop.h"
#include "gl_entry_points.h"
#include "host/host_window.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"
#include "temp_folder.h"
#include "x_display.h"

// The video layer's session-bus connection and the software OpenGL driver
// keep blocks of their own until the process ends (the driver also for a
// multisampled surface it has released); the leak checker is told about
// those libraries only.
extern "C" const char* __lsan_default_suppressions() {
  // Each line of the returned text is one suppression, matched against the library that appears in
  // a leaked block's allocation stack.
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n";
}

namespace {

// A colour read back from the frame buffer, each component 0 to 255; equality compares the three
// components and ignores alpha.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Lets a failed EXPECT_EQ on two colours print them as "(r,g,b)".
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}
const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};

// The pixel at window coordinates (x, y), y counted from the top.
Rgb PixelAt(int x, int y, GLenum buffer = GL_BACK) {
  // GL counts rows from the bottom, so the top-down y is flipped: in a 480-high window y = 25
  // reads row 454. Reading GL_BACK by default gives the frame being built, before it is presented.
  unsigned char p[4] = {};
  glReadBuffer(buffer);
  glReadPixels(x, Renderer->ScreenHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// A white untextured rectangle in the current viewport's coordinates.
void FillWhite(float x, float y, float w, float h) {
  // Unbinds any sprite texture so the quad is drawn in plain colour; a later test shows
  // GL_TEXTURE_2D is off after this call.
  Renderer->BindSpriteTexture(-1, -1, false, nullptr);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  // The corners run down the left edge and back up the right; y grows downward here, so (x, y) is
  // the rectangle's top-left corner.
  glVertex2f(x, y);
  glVertex2f(x, y + h);
  glVertex2f(x + w, y + h);
  glVertex2f(x + w, y);
  glEnd();
}

// Each test gets a fresh global Renderer and a temporary folder that TMPDIR points to, which is
// where the error log is read from. No screen is created in SetUp, so each test picks its own size
// and sample count.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    // mkdtemp overwrites the trailing XXXXXX in place, so after the call the pattern holds the
    // created folder's path.
    char pattern[] = "/tmp/morvane-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The trailing slash lets file names be appended directly, as ErrorLog does.
    tmp_ = std::string(pattern) + "/";
    setenv("TMPDIR", tmp_.c_str(), 1);
    Renderer = new OpenGLPrismel;
  }
  void TearDown() override {
    delete Renderer;
    Renderer = nullptr;
    // A skip in SetUp returns before tmp_ is set, and TearDown still runs, so an empty path must
    // not be removed.
    if (!tmp_.empty()) std::filesystem::remove_all(tmp_);
    unsetenv("TMPDIR");
  }
  bool Create(int w = 640, int h = 480, int samples = 0) {
    // The 60 is the rate whose period, 1000/60 ms, the tests expect in FramePeriod; samples is the
    // multisample count asked for.
    return Renderer->CreateScreen(nullptr, w, h, 0, 60, samples);
  }
  std::string ErrorLog() const {
    return test_support::ReadBytes(tmp_ + "ErrorLog.txt");
  }
  std::string tmp_;
};

TEST_F(WindowTest, CreatesAVisibleWindowWhoseClientAreaIsTheAskedSize) {
  ASSERT_TRUE(Create(640, 480));
  ASSERT_NE(Renderer->Window, nullptr);
  int w = 0, h = 0;
  host::GetWindowClientSize(Renderer->Window, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(host::WindowVisible(Renderer->Window));
  EXPECT_STREQ(host::GetWindowTitle(Renderer->Window), "Morvane");
  EXPECT_EQ(Renderer->ScreenWidth, 640);
  EXPECT_EQ(Renderer->ScreenHeight, 480);
  // The window takes the desktop's colour depth, not a depth of its own.
  EXPECT_EQ(Renderer->ColourDepth, host::DesktopBitsPerPixel());
  EXPECT_EQ(Renderer->ContextReady, 1);
  EXPECT_EQ(Renderer->Fullscreen, 0);
  EXPECT_EQ(Renderer->MultisampleCount, 0);
  EXPECT_DOUBLE_EQ(Renderer->FramePeriod, 1000.0 / 60);
  EXPECT_FALSE(host::ScreenSaverAllowed()) << "the screen saver stays off while the window exists";
  EXPECT_EQ(host::SwapInterval(), 0) << "swaps do not wait for the vertical blank";

  GLint bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  EXPECT_GE(bits, 24);
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_EQ(bits, 8);
  GLboolean doubleBuffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  EXPECT_TRUE(doubleBuffered);
}

TEST_F(WindowTest, ViewportIsGivenTopDownAndPlacedBottomUp) {
  ASSERT_TRUE(Create(640, 480));
  struct Case {
    int x, y, w, h;
    int stored[4];
    int gl[4];
  } const cases[] = {
      {0, 0, 100, 50, {0, 0, 100, 50}, {0, 430, 100, 50}},
      {10, 20, 0, 100, {10, 20, 640, 480}, {10, -20, 640, 480}},  // a size of 0: the whole screen
      {30, 40, 200, -1, {30, 40, 640, 480}, {30, -40, 640, 480}},
      {0, 0, 0, 0, {0, 0, 640, 480}, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    Renderer->SetViewport(c.x, c.y, c.w, c.h);
    GLint gl[4];
    glGetIntegerv(GL_VIEWPORT, gl);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Renderer->Viewport[i], c.stored[i]) << c.x << "," << c.y << "," << c.w << "," << c.h;
      EXPECT_EQ(gl[i], c.gl[i]) << c.x << "," << c.y << "," << c.w << "," << c.h;
    }
  }
}

TEST_F(WindowTest, DrawingLandsInsideTheViewportFromItsTopLeftCorner) {
  ASSERT_TRUE(Create(640, 480));
  glClear(GL_COLOR_BUFFER_BIT);
  Renderer->SetViewport(0, 0, 100, 50);
  FillWhite(0, 0, 1000, 1000);  // clipped to the viewport
  // The viewport covers columns 0 to 99 and rows 0 to 49, so (99,49) is its last pixel and
  // (100,25) and (50,50) are the first ones outside it.
  EXPECT_EQ(PixelAt(50, 25), kWhite);
  EXPECT_EQ(PixelAt(99, 49), kWhite);
  EXPECT_EQ(PixelAt(100, 25), kBlack);
  EXPECT_EQ(PixelAt(50, 50), kBlack);

  glClear(GL_COLOR_BUFFER_BIT);
  Renderer->SetViewport(200, 100, 40, 30);
  FillWhite(0, 0, 1, 1);  // the viewport's top-left pixel
  EXPECT_EQ(PixelAt(200, 100), kWhite);
  EXPECT_EQ(PixelAt(201, 100), kBlack);
  EXPECT_EQ(PixelAt(200, 101), kBlack);
}

TEST_F(WindowTest, ViewportRestoresThe2DRenderState) {
  ASSERT_TRUE(Create(320, 240));
  // Each state is first set to the opposite of what the viewport call must leave, so every check
  // below proves the call changed it.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_FOG);
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  Renderer->SetSmoothing(false);
  Renderer->SetViewport(0, 0, 0, 0);
  EXPECT_EQ(Renderer->Smoothing, 1) << "every viewport turns smoothing back on";
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CCW);
  // Alpha below the test's threshold draws nothing.
  glClear(GL_COLOR_BUFFER_BIT);
  Renderer->BindSpriteTexture(-1, -1, false, nullptr);
  glColor4f(1, 1, 1, 0.04f);
  glRectf(0, 0, 10, 10);
  EXPECT_EQ(PixelAt(5, 5), kBlack);
}

TEST_F(WindowTest, UnboundSpriteTurnsColourMaterialOnWithoutMultitexture) {
  ASSERT_TRUE(Create(320, 240));
  ASSERT_NE(GLEntryPoints.glActiveTextureARB, nullptr) << "the driver offers GL_ARB_multitexture";
  Renderer->BindSpriteTexture(-1, -1, false, nullptr);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // Nulling the global entry point makes the renderer behave as if the driver lacked multitexture.
  // It is restored right after, because other tests read the same global.
  auto saved = GLEntryPoints.glActiveTextureARB;
  GLEntryPoints.glActiveTextureARB = nullptr;
  Renderer->BindSpriteTexture(-1, -1, false, nullptr);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLEntryPoints.glActiveTextureARB = saved;
  // Unbinding records -1 both in the global BoundSprite and in the renderer's LastSprite.
  EXPECT_EQ(BoundSprite, -1);
  EXPECT_EQ(Renderer->LastSprite, -1);
}

TEST_F(WindowTest, NamedTexturesBindPairsOnBothUnits) {
  ASSERT_TRUE(Create(320, 240));
  GLuint names[2];
  glGenTextures(2, names);
  int32_t table[2] = {static_cast<int32_t>(names[0]), static_cast<int32_t>(names[1])};
  // The table turns sprite numbers into GL texture names: 0 gives names[0], 1 gives names[1]. The
  // checks expect the first sprite on unit 1, the second on unit 0, and the true argument to be
  // recorded in LastUseMipmaps.
  Renderer->BindSpriteTexture(0, 1, true, table);
  GLint bound = 0;
  GLEntryPoints.glActiveTextureARB(GL_TEXTURE1_ARB);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(names[0])) << "n on unit 1";
  GLEntryPoints.glActiveTextureARB(GL_TEXTURE0_ARB);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(names[1])) << "m on unit 0";
  EXPECT_EQ(Renderer->LastSprite, 0);
  EXPECT_EQ(Renderer->LastSecondSprite, 1);
  EXPECT_EQ(Renderer->LastUseMipmaps, 1);
  glDeleteTextures(2, names);
}

TEST_F(WindowTest, TransparentColourKeysFontsToo) {
  // No screen is created here, so these are the values of a freshly built renderer.
  EXPECT_EQ(Renderer->TransparentColour, 0x8000FF);
  EXPECT_EQ(Renderer->FontColourKey, 0);
  Renderer->SetTransparentColour(0x00FF00);
  EXPECT_EQ(Renderer->TransparentColour, 0x00FF00);
  EXPECT_EQ(Renderer->FontColourKey, 0x00FF00);
}

TEST_F(WindowTest, PresentingShowsTheFrameAndClearsTheNextOne) {
  ASSERT_TRUE(Create(320, 240));
  // A title of its own, so the separate X connection finds this window and no other.
  host::SetWindowTitle(Renderer->Window, "Morvane present test");
  XDisplay x;
  ASSERT_TRUE(x.Open());
  Window w = x.FindWindow("Morvane present test");
  ASSERT_NE(w, 0u);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The clear colour goes back to black, so the clear that comes with presenting leaves the black
  // that the last check expects.
  glClearColor(0, 0, 0, 1);
  EXPECT_GE(Renderer->PresentFrame(), 1.0);
  // All GL work is finished before the other connection starts reading the window.
  glFinish();
  // The frame travels to the X server on the program's own connection; the
  // test reads the window on another, so it waits for the frame to be there
  // (the bound only catches a hang).
  unsigned long shown = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // PixelOf returns 0xRRGGBB, so 0xFF0000 is the red cleared above.
  while ((shown = x.PixelOf(w, 10, 10)) != 0xFF0000ul && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(shown, 0xFF0000ul) << "the window shows the presented frame";
  EXPECT_EQ(PixelAt(10, 10, GL_BACK), kBlack) << "the next frame starts cleared";
}

TEST_F(WindowTest, ExtensionEntryPointsFollowTheExtensionText) {
  ASSERT_TRUE(Create(320, 240));
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  ASSERT_NE(extensions, nullptr);
  bool multitexture = std::strstr(extensions, "GL_ARB_multitexture") != nullptr;
  bool shaders = std::strstr(extensions, "GL_ARB_fragment_program") != nullptr;
  bool framebuffers = HasWholeExtensionWord(extensions, "GL_EXT_framebuffer_object");
  // The multitexture extension decides both glActiveTextureARB and glGenBuffersARB, and the
  // fragment-program extension decides both shader entry points.
  EXPECT_EQ(GLEntryPoints.glActiveTextureARB != nullptr, multitexture);
  EXPECT_EQ(GLEntryPoints.glGenBuffersARB != nullptr, multitexture);
  EXPECT_EQ(GLEntryPoints.glCreateShaderObjectARB != nullptr, shaders);
  EXPECT_EQ(GLEntryPoints.glUniform1iARB != nullptr, shaders);
  EXPECT_EQ(GLEntryPoints.glGenFramebuffersEXT != nullptr, framebuffers);
  EXPECT_EQ(PlatformHasGLEntryPoint("glActiveTextureARB"), multitexture);
  EXPECT_FALSE(PlatformHasGLEntryPoint("glNoSuchEntryPointARB"));
  EXPECT_FALSE(PlatformHasGLEntryPoint("glactivetexturearb")) << "names keep their case";
}

TEST_F(WindowTest, MultisamplingFallsBackToWhatTheDisplayOffers) {
  ASSERT_TRUE(Create(320, 240, 8));
  // The sample count the current pixel format really has, which may differ from the one asked for.
  const int samples = host::CurrentSampleCount();
  if (HasGLExtension("GL_ARB_multisample")) {
    EXPECT_EQ(Renderer->MultisampleCount, 8) << "the count asked for is kept";
    EXPECT_GT(samples, 0);
    EXPECT_LE(samples, 8);
  } else {
    EXPECT_EQ(Renderer->MultisampleCount, 0) << "without the extension there is no multisampling";
    EXPECT_EQ(samples, 0) << "without the extension no multisample format is asked for";
  }
  EXPECT_EQ(Renderer->ContextReady, 1);
  // The new window is the one drawn to.
  glClear(GL_COLOR_BUFFER_BIT);
  FillWhite(0, 0, 10, 10);
  EXPECT_EQ(PixelAt(5, 5), kWhite);
}

TEST_F(WindowTest, FullScreenThatTheDisplayCannotTakeStaysInAWindow) {
  int dw = 0, dh = 0;
  host::DesktopSize(dw, dh);
  ASSERT_TRUE(Create(320, 240));
  // At the desktop's own size the full-screen switch could succeed, and this test needs a size the
  // display cannot take.
  if (dw == 320 && dh == 240) GTEST_SKIP() << "the display runs at the asked size";
  host::Window* before = Renderer->Window;
  // The last argument asks for full screen; the failed switch leaves the same window and logs a
  // line ending in CR LF.
  EXPECT_FALSE(Renderer->ApplyScreenMode(320, 240, 0, 1));
  EXPECT_EQ(Renderer->Fullscreen, 0);
  EXPECT_EQ(Renderer->Window, before);
  EXPECT_NE(ErrorLog().find("No Fullscreen Mode available\r\n"), std::string::npos);
}

TEST_F(WindowTest, FullScreenKeepsTheContextAndTheFramePeriod) {
  int dw = 0, dh = 0;
  host::DesktopSize(dw, dh);
  // Half the desktop, so the switch to full screen really changes the size.
  ASSERT_TRUE(Create(dw / 2, dh / 2));
  GLuint texture = 0;
  // A texture made before the switch; if it still exists afterwards, the context was kept across
  // the change of window.
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  host::Window* before = Renderer->Window;

  ASSERT_TRUE(Renderer->ApplyScreenMode(dw, dh, 0, 1));
  EXPECT_EQ(Renderer->Fullscreen, 1);
  EXPECT_NE(Renderer->Window, before) << "full screen gets a window of its own";
  EXPECT_EQ(Renderer->ScreenWidth, dw);
  EXPECT_EQ(Renderer->ScreenHeight, dh);
  EXPECT_DOUBLE_EQ(Renderer->FramePeriod, 1000.0 / 60) << "the frame period survives the switch";
  EXPECT_EQ(host::SwapInterval(), 0);
  EXPECT_TRUE(glIsTexture(texture)) << "the context (and its textures) is kept";

  EXPECT_TRUE(Renderer->ApplyScreenMode(dw / 2, dh / 2, 0, 0));
  EXPECT_EQ(Renderer->Fullscreen, 0);
  EXPECT_DOUBLE_EQ(Renderer->FramePeriod, 1000.0 / 60);
  int w = 0, h = 0;
  host::GetWindowClientSize(Renderer->Window, w, h);
  EXPECT_EQ(w, dw / 2);
  EXPECT_EQ(h, dh / 2);
  glDeleteTextures(1, &texture);
}

TEST_F(WindowTest, LeavingFullScreenHidesTheWindow) {
  ASSERT_TRUE(Create(320, 240));
  // On a windowed screen, leaving full screen hides the window and switching to a window shows it
  // again.
  EXPECT_TRUE(Renderer->LeaveFullscreen());
  EXPECT_FALSE(host::WindowVisible(Renderer->Window));
  EXPECT_TRUE(Renderer->SwitchToWindow());
  EXPECT_TRUE(host::WindowVisible(Renderer->Window));
}

TEST_F(WindowTest, DestroyingTheScreenKeepsTheContext) {
  ASSERT_TRUE(Create(320, 240));
  // The window and the size go, but the GL context stays for the next CreateScreen to reuse.
  Renderer->DestroyScreen();
  EXPECT_EQ(Renderer->Window, nullptr);
  EXPECT_EQ(Renderer->ScreenWidth, 0);
  EXPECT_EQ(Renderer->ScreenHeight, 0);
  EXPECT_NE(Renderer->GLContext, nullptr);
  ASSERT_TRUE(Create(200, 100)) << "a new window takes the kept context";
  EXPECT_EQ(Renderer->ScreenWidth, 200);
}

TEST(SoftwareRenderer, IsKnownByTheRendererText) {
  const struct {
    const char* text;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI Software Rasterizer", true},
      {"Mesa Windows GDI Driver", true},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"", false},
      {nullptr, false},
  };
  // A null text counts as not software, and the failure label prints "null" rather than passing a
  // null pointer to the stream.
  for (const auto& c : cases) EXPECT_EQ(IsSoftwareRenderer(c.text), c.software) << (c.text ? c.text : "null");
}

// A global, so the capture-free handler lambda can record each caption.
std::vector<std::string> warningsShown;

TEST_F(WindowTest, ASoftwareRendererIsWarnedAboutOnceUnlessTheUserAskedForIt) {
  warningsShown.clear();
  host::SetWarningBoxHandler([](const char* caption, const char*) { warningsShown.push_back(caption); });
  const char* asked = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  const std::string saved = asked ? asked : "";

  // With the variable set, the user chose software rendering, so creating the screen must warn
  // nothing.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ASSERT_TRUE(Create(320, 240));
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const bool software = name && IsSoftwareRenderer(name);
  EXPECT_TRUE(warningsShown.empty()) << "software rendering the user chose";

  // Nobody asked for it now; the display's OpenGL is the same.
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
  // Two more screens, each on a fresh renderer, so the warning must be shown once for the process,
  // not once per renderer.
  for (int i = 0; i < 2; ++i) {
    delete Renderer;
    Renderer = new OpenGLPrismel;
    ASSERT_TRUE(Create(320, 240));
  }
  // The environment and the handler are restored before any skip or assert can end the test early.
  if (!saved.empty()) setenv("LIBGL_ALWAYS_SOFTWARE", saved.c_str(), 1);
  host::SetWarningBoxHandler(nullptr);
  // The count is only meaningful when the display's OpenGL really is a software one.
  if (!software) GTEST_SKIP() << "this display's OpenGL is not a software one: " << (name ? name : "");
  ASSERT_EQ(warningsShown.size(), 1u) << "once per process";
  EXPECT_EQ(warningsShown[0], "!!OpenGL Software Emulation!!");
  EXPECT_NE(ErrorLog().find("OpenGL Software Emulation\r\n"), std::string::npos);
}

// Pumps the renderer's messages until the condition holds or time runs out
// (by default a bound that only catches a hang).
template <class Condition>
bool PumpUntil(Condition done, int timeoutMs = 30000) {
  // The condition is tested after each pump, so one that already holds returns after a single
  // pump.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    Renderer->PumpMessages();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(WindowTest, DeactivationPausesAndShowsItInTheTitle) {
  ASSERT_TRUE(Create(320, 240));
  // Globals that the window procedure reads: the main window, the title it adds "<pause>" to, and
  // the pause switches.
  MainWindow = Renderer->Window;
  WindowTitle = "Blastwick";
  host::SetWindowTitle(MainWindow, "Blastwick");
  AutoPause = 1;
  Paused = 0;
  XDisplay x;
  ASSERT_TRUE(x.Open());
  Window w = x.FindWindow("Blastwick");
  ASSERT_NE(w, 0u);

  // The window has the focus for the program (a loss it never saw it gain
  // would not count), then loses it.
  x.Focus(w);
  // The program must have seen the window gain focus; a loss it never saw the window gain would
  // not count.
  ASSERT_TRUE(PumpUntil([] { return SDL_GetKeyboardFocus() != nullptr; }));
  x.FocusRoot();
  EXPECT_TRUE(PumpUntil([] { return Paused == 1; }));
  EXPECT_STREQ(host::GetWindowTitle(MainWindow), "Blastwick <pause>");

  x.Focus(w);
  EXPECT_TRUE(PumpUntil([] { return Paused == 0; }));
  EXPECT_STREQ(host::GetWindowTitle(MainWindow), "Blastwick");

  // Auto-pause is turned off through the setter, and focus is waited for again before it is taken
  // away.
  SetAutoPause(0);
  ASSERT_TRUE(PumpUntil([] { return SDL_GetKeyboardFocus() != nullptr; }));
  x.FocusRoot();
  // Only once the program has taken in the loss of the focus does "nothing
  // happened" mean anything.
  ASSERT_TRUE(PumpUntil([] { return SDL_GetKeyboardFocus() == nullptr; }));
  // One more pump takes in any message still queued after the focus loss, before the check that
  // nothing changed.
  Renderer->PumpMessages();
  EXPECT_EQ(Paused, 0) << "without auto-pause deactivation changes nothing";
  EXPECT_STREQ(host::GetWindowTitle(MainWindow), "Blastwick");
  // The globals are put back for the tests that follow.
  AutoPause = 1;
  MainWindow = nullptr;
}

TEST_F(WindowTest, CloseRequestIsHandledWhenMessagesAreNextDispatched) {
  // The threadsafe style runs the test program again in the child. PrivateDisplay's
  // MORVANE_PRIVATE_DISPLAY makes that child use the same X server and find the window.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(Create(320, 240));
  EXPECT_EXIT(
      {
        host::SetWindowTitle(Renderer->Window, "Morvane close test");
        XDisplay x;
        const Window w = x.Open() ? x.FindWindow("Morvane close test") : 0;
        if (w == 0) {
          std::fputs("the window was not found on the display\n", stderr);
          // _Exit skips exit handlers, and the codes 41 and 42 tell each failure apart from the
          // expected exit with code 0.
          std::_Exit(41);
        }
        x.RequestClose(w);
        // The request waits for the next dispatch; the frame path's pump
        // hands it to the window procedure, which ends the program. The
        // bound (about half a minute) only catches a request never handled.
        for (int i = 0; i < 3000; ++i) {
          // 3000 passes of 10 ms each make the half-minute bound.
          Renderer->PumpMessages();
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fputs("the close request was not handled in half a minute\n", stderr);
        std::_Exit(42);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Every test of this program runs on a display of its own.
static ::testing::Environment* const privateDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);
