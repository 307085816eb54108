#include "engine_lifecycle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/gp2x_device.h"
#include "frame_loop.h"
#include "input_device.h"
#include "music.h"
#include "net/net_session.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"
#include "runtime/error_state.h"
#include "runtime/frame/exit_path.h"
#include "runtime/graphics/graphics_commands.h"
#include "runtime/maths.h"
#include "runtime/numbers.h"
#include "runtime/packed_media.h"
#include "runtime/setting_paths.h"
#include "service_hooks.h"
#include "sound_device.h"

ProjectSettingsRecord ProjectSettings;
EngineString WindowTitle;

namespace {

constexpr size_t kFolderBufferSize = 1024;

// Hands the console back to its menu program; returns only when none of
// them could be started.
void ReturnToMenu() {
  std::string folder = FindProgramFolder();
  ChangeFolderLoudly(folder.c_str());
  std::fflush(stdout);
  gp2x::SyncFileSystems();
  gp2x::ReplaceProcess("gp2xmenu.pge", "gp2xmenu.gpe");
  gp2x::ReplaceProcess("gp2xmenu.pgu", "gp2xmenu.gpu");
  gp2x::ReplaceProcess("gp2xmenu", "gp2xmenu");
  ChangeFolderLoudly("/usr/gp2x");
  std::fflush(stdout);
  gp2x::ReplaceProcess("gp2xmenu", "gp2xmenu");
}

// A program that leaves through exit() from anywhere else still shuts the
// engine down, reports and goes back to the menu, once.
void FinishAtProcessExit() {
  if (exit_path::Finished()) return;
  exit_path::MarkExiting();
  exit_path::FinishOnce();
  ReturnToMenu();
  std::puts("exit");
  std::fflush(stdout);
}

// The device clock in microseconds: start-up takes a different time on every
// run, so the seed differs from run to run, while a simulated console on its
// virtual clock starts every run with the same seed (scripted tests).
uint32_t DeviceClockSeed() {
  return static_cast<uint32_t>(morvane::TruncateTo<int64_t>(gp2x::NowMs() * 1000.0));
}

}  // namespace

std::string HandheldCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (argv[i]) line += argv[i];
    line += ' ';
  }
  return line;
}

std::string FindProgramFolder() {
  std::puts("get pid");
  char link[32];
  std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(getpid()));
  std::puts("read link");
  char buffer[kFolderBufferSize];
  ssize_t n = readlink(link, buffer, sizeof buffer - 1);
  std::string path;
  // A link that fills the buffer may have been cut: it is not used.
  if (n > 0 && static_cast<size_t>(n) < sizeof buffer - 1) {
    buffer[n] = 0;
    path = buffer;
    std::printf("exepath via /proc/ = %s\n", path.c_str());
  } else {
    std::puts("exepath via /proc/ failed");
    // The shell's name for the program counts from the folder it started the
    // program in, not from the one the program has moved to since; when that
    // folder is gone a relative name leads nowhere, and it is not used.
    const std::string shell = morvane::SettingPath("_");
    char* resolved = shell.empty() ? nullptr : realpath(shell.c_str(), nullptr);
    if (resolved && *resolved && std::strlen(resolved) < kFolderBufferSize) {
      std::printf("getenv(\"_\") returns: %s\n", resolved);
      path = resolved;
    } else {
      std::puts("exepath totally failed");
      path = "./";
    }
    std::free(resolved);
  }
  return ProgramFolderOf(path.c_str()).CStr();
}

bool ChangeFolderLoudly(const char* folder) {
  bool ok = chdir(folder) == 0;
  PlatformFolderChanged(folder, ok);
  return ok;
}

bool InitEngine(void* instance, void*, const char*, int, const char* title) {
  exit_path::Begin(FinishAtProcessExit);
  Renderer = new OpenGLPrismel;
  if (!Renderer->CreateScreen(instance, ProjectSettings.width, ProjectSettings.height, 0, ProjectSettings.frameRate,
                              ProjectSettings.multisample))
    return false;
  WindowTitle = title ? title : "";
  Input = new InputDevice;
  CreateSoundObjects();
  CreateNetSession();
  CreateRenderer3D();
  RandomGenerator.Seed(StartupSeed(DeviceClockSeed()));
  if (ProjectSettings.fullscreen != 0)
    Renderer->SwitchToFullscreen();
  else
    Renderer->SwitchToWindow();
  Input->Open(nullptr, instance, ProjectSettings.pointer != 0 ? 1 : 0);
  CurrentFont = 0;

  std::string folder = FindProgramFolder();
  ChangeFolderLoudly(folder.c_str());
  CreateMediaArchives();
  SetArchiveNames(EngineString(folder.c_str()), EngineString(folder.c_str()));

  ClearDisplay();
  StartEngineClock();
  Renderer->PresentFrame();
  Renderer->SetViewport(0, 0, 0, 0);
  // The built-in font, then "smalfont.bmp", as font 0; "Loading..." centred.
  ShowLoadingText();
  ShowFrame();
  StartEngineClock();
  Input->ShowPointer(ProjectSettings.pointer != 0 ? 0 : 1);
  std::puts("Init OK");
  std::fflush(stdout);
  return true;
}

void ShutdownEngine() {
  // Said at every shutdown, also the second one after a program that could
  // not be started: the console's output shows where the end began.
  std::puts("shutdown");
  std::fflush(stdout);
  HaltMusic();
  if (Renderer) {
    delete Renderer;
    Renderer = nullptr;
  }
  exit_path::ReleaseServicesAfterRenderer();
}

void ExitProgram() {
  if (exit_path::Exiting()) std::_Exit(ExitStatusForError());
  exit_path::FinishOnce();
  ReturnToMenu();
  std::puts("exit");
  exit_path::EndProcess(ExitStatusForError());
}

void ExitAndRunProgram(const EngineString& command) {
  // Not marked as the exit path's shutdown: when the program cannot be
  // started, the end below still gives the debug-mode report (and finds
  // every service released already).
  ShutdownEngine();
  std::fflush(stdout);
  gp2x::ReplaceProcess(command.CStr(), command.CStr());
  std::printf("failed to call: %s\n", command.CStr());
  EndProgram();
}

// The program's own request, so it runs for real on a simulated console as
// well: the text goes to the shell as it is, without waiting in the
// background (" &" on a copy; the caller's text is left alone), and the
// status is the wait status as the shell call reports it.
double PlatformRunProgram(const char* command, double wait, double, double& status) {
  const bool fullscreen = Renderer && Renderer->Fullscreen != 0;
  if (Renderer) Renderer->SwitchToWindow();
  std::string text = command ? command : "";
  if (wait == 0) text += " &";
  std::fflush(stdout);
  status = std::system(text.c_str());
  if (fullscreen && Renderer) Renderer->SwitchToFullscreen();
  return 1.0;
}

void BusyWaitMs(double ms) {
  double end = GetTimerMs() + ms;
  while (GetTimerMs() < end) {
  }
}

int IsDirectory(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
