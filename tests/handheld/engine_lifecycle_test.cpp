// The handheld program's life on the simulated console: the command line,
// start-up, the runtime's handheld answers (platform queries, number text,
// unsigned characters, messages on standard output), the screen-mode
// command, the file requester as line input, the exit chord of both volume
// buttons, and the one exit path back to the menu program.
#include "engine_lifecycle.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "device/gp2x_device.h"
#include "device/sim/gp2x_sim.h"
#include "frame_loop.h"
#include "input_device.h"
#include "opengl_prismel.h"
#include "runtime/directories.h"
#include "runtime/error_log.h"
#include "runtime/host_paths.h"
#include "runtime/platform_info.h"
#include "runtime/text_commands.h"
#include "temp_folder.h"

namespace sim = gp2x::sim;

// The game's routine, which these tests never run.
double RunMainProgram() { return 0; }

namespace {

// A death test's child starts the program afresh and keeps the console's
// record in the file its parent names in the environment.
constexpr const char* kRecordVariable = "HANDHELD_LIFECYCLE_TEST_RECORD";

class HandheldProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim::Settings settings;
    settings.headless = true;
    settings.virtualClock = true;
    if (const char* record = std::getenv(kRecordVariable)) settings.recordPath = record;
    ASSERT_TRUE(sim::Configure(settings));
    ProjectSettings = ProjectSettingsRecord{};
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(InitEngine(nullptr, nullptr, "", 0, "Blastwick"));
    startupOutput = new std::string(::testing::internal::GetCapturedStdout());
  }
  static void TearDownTestSuite() {
    ShutdownEngine();
    delete startupOutput;
  }
  void SetUp() override {
    sim::SetButtons(0);
    EscapeEnds = 1;
  }
  static std::string* startupOutput;
};
std::string* HandheldProgram::startupOutput = nullptr;

std::string Answer(const char* key) {
  EngineString k(key);
  return QueryPlatformInfo(k).CStr();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(HandheldCommandLineText, EveryArgumentIsFollowedByABlank) {
  const char* one[] = {"/mnt/sd/game.gpe"};
  EXPECT_EQ(HandheldCommandLine(1, one), "/mnt/sd/game.gpe ");
  const char* three[] = {"./game", "-x", "two words"};
  EXPECT_EQ(HandheldCommandLine(3, three), "./game -x two words ");
  EXPECT_EQ(HandheldCommandLine(0, nullptr), "");
}

TEST_F(HandheldProgram, StartsInItsFolderWithTheLoadingFrame) {
  EXPECT_NE(startupOutput->find("chdir(\""), std::string::npos);
  EXPECT_NE(startupOutput->find("\") = 1\n"), std::string::npos);
  EXPECT_NE(startupOutput->find("Init OK\n"), std::string::npos);
  ASSERT_NE(Renderer, nullptr);
  ASSERT_NE(Input, nullptr);
  EXPECT_EQ(Renderer->ScreenWidth, 320);
  EXPECT_EQ(Input->GetJoystickCount(), 1);
}

TEST_F(HandheldProgram, RuntimeAnswersAreTheConsoles) {
  EXPECT_EQ(Answer(""), "GP2X");
  EXPECT_EQ(Answer("device"), "F200");
  EXPECT_EQ(Answer("GLEXT:glGenBuffersARB"), "0");
  EXPECT_EQ(Answer("ID"), "SIMULATED-GP2X-000000001");
  EXPECT_EQ(Answer("BATTERY"), "0");  // no battery device in the simulation
  // Number text by the console's formatter, characters unsigned.
  EXPECT_STREQ(EngineString(0.5).CStr(), ".5");
  EXPECT_STREQ(EngineString(0.0).CStr(), "0");
  EXPECT_STREQ(EngineString(-0.25).CStr(), "-.25");
  EXPECT_STREQ(EngineString(12.25).CStr(), "12.25");
  EXPECT_EQ(EngineString("\xC8").CharAt(0), 200);
  EngineString trimmed("ab\xC8\x01\x1F");
  TrimControlChars(trimmed);  // only 0..31 are control characters here
  EXPECT_STREQ(trimmed.CStr(), "ab\xC8");
  // Names: the last component without regard to case, '/' alone separating
  // (so a download or a saved file replaces the file found that way).
  test_support::TempFolder<> dir;
  std::filesystem::create_directories(dir / "res");
  test_support::WriteBytes(dir / "res/Font.PNG", "x");
  std::string path;
  ASSERT_TRUE(morvane::ResolveHostPath((dir / "res/font.png").c_str(), path));
  EXPECT_EQ(path, dir / "res/Font.PNG");
  ASSERT_TRUE(morvane::ResolveHostPath((dir / "RES/font.png").c_str(), path));
  EXPECT_EQ(path, dir / "RES/font.png");
  // Messages go to standard output.
  ::testing::internal::CaptureStdout();
  AppendErrorLog("LOADSPRITE: failed");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "LOADSPRITE: failed\n");
  // So do the program's changes of folder.
  char* here = getcwd(nullptr, 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ChangeCurrentDirectory(EngineString(dir.Path().c_str())), 1.0);
  EXPECT_EQ(ChangeCurrentDirectory(EngineString((dir / "missing").c_str())), 0.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "chdir(\"" + dir.Path() + "\") = 1\nchdir(\"" + (dir / "missing") + "\") = 0\n");
  ASSERT_EQ(chdir(here), 0);
  std::free(here);
}

TEST_F(HandheldProgram, ScreenModeIsStoredAndShowsFiveFrames) {
  const uint32_t shown = sim::ShowCount();
  SetScreenMode(640, 480, 0);
  EXPECT_EQ(sim::ShowCount(), shown + 5);
  EXPECT_EQ(ProjectSettings.width, 640);
  EXPECT_EQ(ProjectSettings.height, 480);
  EXPECT_EQ(Renderer->ScreenWidth, 320);  // the display stays as it is
  SetScreenMode(320, 240, 1);
}

TEST_F(HandheldProgram, BusyWaitSpinsOnTheEngineClockAndFoldersAreTold) {
  const double before = GetTimerMs();
  BusyWaitMs(50);
  EXPECT_GE(GetTimerMs() - before, 50);
  EXPECT_LT(GetTimerMs() - before, 51);  // the virtual clock only moves as it is read
  test_support::TempFolder<> dir;
  test_support::WriteBytes(dir / "file", "x");
  EXPECT_EQ(IsDirectory(dir.Path().c_str()), 1);
  EXPECT_EQ(IsDirectory((dir / "file").c_str()), 0);
  EXPECT_EQ(IsDirectory((dir / "missing").c_str()), 0);
  EXPECT_EQ(IsDirectory(nullptr), 0);
}

TEST_F(HandheldProgram, FileRequesterIsALineOfInput) {
  sim::SetButtons(gp2x::kStart);  // the line ends at once
  EngineString chosen = ShowFileRequester(0, EngineString("Images|*.png|"));
  EXPECT_STREQ(chosen.CStr(), "File:");
}

TEST_F(HandheldProgram, VolumeChordEndsOnlyWhileEscapeEnds) {
  // The mixer's thread runs: the child starts afresh rather than forked.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  sim::SetButtons(gp2x::kVolumeUp | gp2x::kVolumeDown);
  EscapeEnds = 0;
  const uint32_t shown = sim::ShowCount();
  ShowFrame();
  EXPECT_EQ(sim::ShowCount(), shown + 1);
  EscapeEnds = 1;
  EXPECT_EXIT(ShowFrame(), ::testing::ExitedWithCode(0), "");
}

TEST_F(HandheldProgram, ExitFromElsewhereHandsTheConsoleBackOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* given = std::getenv(kRecordVariable);
  const std::string path =
      given ? given : ::testing::TempDir() + "handheld-exit-record-" + std::to_string(getpid()) + ".txt";
  setenv(kRecordVariable, path.c_str(), 1);
  std::remove(path.c_str());
  EXPECT_EXIT(std::exit(3), ::testing::ExitedWithCode(3), "");
  const std::string record = test_support::ReadBytes(path);
  std::remove(path.c_str());
  unsetenv(kRecordVariable);
  EXPECT_EQ(Count(record, "sync\n"), 1u) << record;
  EXPECT_EQ(Count(record, "exec gp2xmenu.pge gp2xmenu.gpe\n"), 1u) << record;
  EXPECT_EQ(Count(record, "exec gp2xmenu gp2xmenu\n"), 2u) << record;
}
