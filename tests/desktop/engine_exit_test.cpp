// The desktop binding's exit path and the parts of start-up, shutdown and
// the window procedure that need no window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_lifecycle.h"
#include "frame_loop.h"
#include "gl_entry_points.h"
#include "input_device.h"
#include "music.h"
#include "net/net_session.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"
#include "runtime/error_log.h"
#include "runtime/error_state.h"
#include "runtime/packed_media.h"
#include "runtime/program_control.h"
#include "sound_device.h"
#include "temp_folder.h"

namespace {

// Gives each test its own folder under /tmp and points TMPDIR at it for the object's lifetime, so
// the exit path's files land where Read and Exists look. The stored path ends in a slash, so file
// names are appended directly.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/morvane-exit-XXXXXX";
    if (mkdtemp(pattern)) path_ = std::string(pattern) + "/";
    // TMPDIR is set in this process before EXPECT_EXIT forks, so the death-test child inherits it
    // and writes there.
    setenv("TMPDIR", path_.c_str(), 1);
  }
  // TMPDIR is unset first, then the folder and everything the child left in it are removed.
  ~TempFolder() {
    unsetenv("TMPDIR");
    std::filesystem::remove_all(path_);
  }
  std::string Read(const std::string& name) const {
    return test_support::ReadBytes(path_ + name);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ + name); }

 private:
  std::string path_;
};

// EXPECT_EXIT runs each statement in a child process and checks only its exit status. Status 300
// cannot be passed through as it is, and the expected result is 1, not 0.
TEST(ExitPathTest, StatusIsZeroForTheEndAndTheCodeForAFatalError) {
  EXPECT_EXIT(EndProgram(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(FailWithError(9), ::testing::ExitedWithCode(9), "");
  EXPECT_EXIT(FailWithError(20), ::testing::ExitedWithCode(20), "");
  // A code that is no valid status still never looks like success.
  EXPECT_EXIT(FailWithError(300), ::testing::ExitedWithCode(1), "");
}

// The report is compared byte for byte: a header line, then the error code 9 and three more
// fields, each ending in CR LF. Errors.sourceLine is set to 0 before exiting.
TEST(ExitPathTest, DebugModeAppendsTheEndReport) {
  TempFolder tmp;
  EXPECT_EXIT(
      {
        ProjectSettings.debugMode = 1;
        Errors.sourceLine = 0;
        SetErrorCode(9);
        ExitProgram();
      },
      ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(tmp.Read("ErrorLog.txt"), "-End On Line\r\n9\r\n-1\r\n0\r\n0\r\n");
}

// With debugMode 0 the same exit writes no file, not even an empty one.
TEST(ExitPathTest, NoReportOutsideDebugMode) {
  TempFolder tmp;
  EXPECT_EXIT(
      {
        ProjectSettings.debugMode = 0;
        SetErrorCode(9);
        ExitProgram();
      },
      ::testing::ExitedWithCode(9), "");
  EXPECT_FALSE(tmp.Exists("ErrorLog.txt"));
}

// Registered with atexit inside the child, so it runs while exit is already in progress after the
// first ExitProgram.
void ExitAgainAtProcessExit() { ExitProgram(); }

// The exact-equality check on the log proves the report was written once, and status 7 shows the
// second call did not replace it.
TEST(ExitPathTest, ReachedTwiceItRunsOnce) {
  TempFolder tmp;
  // The second arrival comes from an exit handler while the process is
  // already leaving: no second shutdown or report, and the status stays.
  EXPECT_EXIT(
      {
        std::atexit(ExitAgainAtProcessExit);
        ProjectSettings.debugMode = 1;
        SetErrorCode(7);
        ExitProgram();
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(tmp.Read("ErrorLog.txt"), "-End On Line\r\n7\r\n-1\r\n0\r\n0\r\n");
}

// The marker path is built from TMPDIR, which already ends in a slash. The wait polls every 10 ms
// for up to 3000 rounds, about 30 seconds, because the started program runs on its own.
TEST(ExitPathTest, ExitAndRunStartsTheOtherProgramAndEndsWithStatusZero) {
  TempFolder tmp;
  std::string marker = std::string(std::getenv("TMPDIR")) + "started";
  EXPECT_EXIT(ExitAndRunProgram(EngineString(("touch " + marker).c_str())), ::testing::ExitedWithCode(0), "");
  // The other program runs on its own; the bound only catches one that
  // never ran.
  for (int i = 0; i < 3000 && !tmp.Exists("started"); ++i) usleep(10000);
  EXPECT_TRUE(tmp.Exists("started"));
  // A program that cannot be started ends the process all the same.
  EXPECT_EXIT(ExitAndRunProgram(EngineString("/nonexistent/folder/program")), ::testing::ExitedWithCode(0), "");
}

// Two calls with nothing started: the second must cope with whatever state the first left behind.
TEST(ShutdownTest, CopesWithNothingStartedAndLeavesEveryServiceNull) {
  ShutdownEngine();
  ShutdownEngine();
  EXPECT_EQ(Renderer, nullptr);
  EXPECT_EQ(Input, nullptr);
  EXPECT_EQ(SoundOutput, nullptr);
  EXPECT_EQ(SoundSlots, nullptr);
  EXPECT_EQ(Network, nullptr);
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_EQ(MediaPackRecord, nullptr);
  EXPECT_EQ(MusicPackRecord, nullptr);
}

// Only the renderer, input and network are made here. The remaining services stay null, and
// ShutdownEngine must release what exists and skip the rest.
TEST(ShutdownTest, ReleasesWhatAPartialStartUpMade) {
  // Start-up stopped after the renderer and a few services.
  Renderer = new OpenGLPrismel;
  Input = new InputDevice;
  CreateNetSession();
  ShutdownEngine();
  EXPECT_EQ(Renderer, nullptr);
  EXPECT_EQ(Input, nullptr);
  EXPECT_EQ(Network, nullptr);
}

// Both '/' and '\' count as separators, and the cut uses the last one. A separator at index 0 is
// never cut at, so "/blastwick" comes back whole, and a path with no separator returns unchanged.
TEST(ProgramFolderTest, CutsAtTheLastSeparatorFromTheSecondCharacterOn) {
  struct Case {
    const char* path;
    const char* folder;
  } const cases[] = {
      {"/usr/games/blastwick-win32", "/usr/games"},
      {"C:\\Games\\Blastwick\\blastwick.exe", "C:\\Games\\Blastwick"},
      {"games/sub\\blastwick", "games/sub"},
      {"/blastwick", "/blastwick"},  // the only separator is the first character
      {"blastwick", "blastwick"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(ProgramFolderOf(c.path).CStr(), c.folder) << c.path;
}

// ProjectSettings is saved and restored around each test, and AutoPause and Paused are
// process-wide flags that each test starts from known values.
class WindowProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = ProjectSettings;
    AutoPause = 1;
    Paused = 0;
  }
  void TearDown() override {
    ProjectSettings = saved;
    Paused = 0;
  }
  // Sends an Activate message with the given state as its parameter and no window handle, then
  // returns the procedure's answer.
  static long Activate(int state) {
    host::Message m;
    m.kind = host::MessageKind::Activate;
    m.param = state;
    return EngineWindowProc(nullptr, m);
  }
  ProjectSettingsRecord saved;
};

// Only AutoPause on with debug mode off pauses. Reactivating clears Paused in every case, so each
// row starts from Paused 0.
TEST_F(WindowProcedureTest, DeactivationPausesOnlyWithAutoPauseOutsideDebugMode) {
  struct Case {
    uint8_t autoPause;
    int32_t debug;
    uint8_t pausedAfterDeactivation;
  } const cases[] = {{1, 0, 1}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    AutoPause = c.autoPause;
    ProjectSettings.debugMode = c.debug;
    Paused = 0;
    EXPECT_EQ(Activate(host::kInactive), 0);
    EXPECT_EQ(Paused, c.pausedAfterDeactivation) << int(c.autoPause) << " " << c.debug;
    EXPECT_EQ(Activate(host::kClickActive), 0);
    EXPECT_EQ(Paused, 0);
  }
}

// The screen-saver and monitor-power system commands answer 0, and erase-background answers 1.
TEST_F(WindowProcedureTest, ScreenSaverIsRefusedAndEraseIsDone) {
  host::Message m;
  m.kind = host::MessageKind::SystemCommand;
  m.param = host::kScreenSave;
  EXPECT_EQ(EngineWindowProc(nullptr, m), 0);
  m.param = host::kMonitorPower;
  EXPECT_EQ(EngineWindowProc(nullptr, m), 0);
  m.kind = host::MessageKind::EraseBackground;
  EXPECT_EQ(EngineWindowProc(nullptr, m), 1);
}

TEST_F(WindowProcedureTest, CloseEndsTheProgram) {
  host::Message m;
  m.kind = host::MessageKind::Close;
  EXPECT_EXIT(EngineWindowProc(nullptr, m), ::testing::ExitedWithCode(0), "");
  m.kind = host::MessageKind::SystemCommand;
  m.param = host::kSystemClose;
  EXPECT_EXIT(EngineWindowProc(nullptr, m), ::testing::ExitedWithCode(0), "");
}

// Any non-zero double gives flag 1. -0.0 compares equal to 0, so it gives 0. The final
// SetEscapeEnds(1) leaves the flag on for later tests in the same process.
TEST(FlagCommandTest, AnyNonZeroValueSetsTheFlag) {
  struct Case {
    double value;
    uint8_t flag;
  } const cases[] = {{0.5, 1}, {-2, 1}, {1, 1}, {0, 0}, {-0.0, 0}};
  for (const Case& c : cases) {
    SetEscapeEnds(c.value);
    EXPECT_EQ(EscapeEnds, c.flag) << c.value;
    SetAutoPause(c.value);
    EXPECT_EQ(AutoPause, c.flag) << c.value;
  }
  SetEscapeEnds(1);
}

// A name only counts when bounded by spaces or string ends. "GL_ARB_multisample_ext" and
// "XGL_ARB_multisample" contain it but must not match. A null list or an empty name answers false.
TEST(ExtensionWordTest, MatchesWholeWordsOnly) {
  const char* text = "GL_ARB_multisample_ext GL_EXT_x GL_ARB_multisample GL_Y";
  struct Case {
    const char* extensions;
    const char* name;
    bool found;
  } const cases[] = {
      {text, "GL_ARB_multisample", true},
      {"GL_ARB_multisample_ext GL_EXT_x", "GL_ARB_multisample", false},
      {"XGL_ARB_multisample", "GL_ARB_multisample", false},
      {"GL_ARB_multisample", "GL_ARB_multisample", true},
      {"GL_A GL_B", "GL_B", true},
      {"", "GL_B", false},
      {nullptr, "GL_B", false},
      {"GL_A", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HasWholeExtensionWord(c.extensions, c.name), c.found)
        << (c.extensions ? c.extensions : "(null)") << " / " << c.name;
}

// After ClearGLEntryPoints, no entry point is reported, real or made up, and the main window
// handle is 0.
TEST(BindingTest, EntryPointQuestionsWithoutAContextAnswerNo) {
  ClearGLEntryPoints();
  EXPECT_FALSE(PlatformHasGLEntryPoint("glActiveTextureARB"));
  EXPECT_FALSE(PlatformHasGLEntryPoint("glNoSuchEntryPoint"));
  EXPECT_EQ(PlatformMainWindowHandle(), 0u);
}

}  // namespace
