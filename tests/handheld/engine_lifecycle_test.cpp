// The handheld program's life on the simulated console: the command line,
// start-up, the runtime's handheld answers (platform queries, number text,
// unsigned characters, messages on standard output, every file open
// through the console's lookup), starting programs through the shell, the
// screen-mode command, the file requester as line input, the exit chord of
// both volume buttons, and the one exit path back to the menu program (also
// when a program to run in its place cannot be started).
#include "engine_lifecycle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "device/gp2x_device.h"
#include "device/sim/gp2x_sim.h"
#include "frame_loop.h"
#include "input_device.h"
#include "opengl_prismel.h"
#include "runtime/directories.h"
#include "runtime/error_log.h"
#include "runtime/binding.h"
#include "runtime/file_channels.h"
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

// Every open of the runtime goes through the console's lookup, which says
// how it looked; a write whose name it does not find opens the name itself
// and says how that went. The runtime's own checks stay (a pipe is no file).
TEST_F(HandheldProgram, FileOpensGoThroughTheConsolesLookup) {
  test_support::TempFolder<> dir;
  std::filesystem::create_directories(dir / "d");
  test_support::WriteBytes(dir / "d/data.txt", "abc");
  ASSERT_EQ(mkfifo((dir / "d/pipe.txt").c_str(), 0600), 0);
  const std::string at = dir.Path() + "/d";
  const std::string relative = "internal error: relative pathname and non-matching case sensitivity\n";
  const std::string bailing = "GetNoCaseName4Input - bailing out\n";
  auto failed = [&](const std::string& name) { return "fopen(\"" + at + "/" + name + "\", \"rb\") failed.\n" + relative; };
  auto open = [&](const char* name, double mode) {
    const double result = OpenFileChannel(0, EngineString((at + "/" + name).c_str()), mode);
    CloseFileChannel(0);
    return result;
  };
  struct Case {
    const char* what;
    std::function<double()> run;
    double result;
    std::string said;
  } cases[] = {
      {"read, exact name", [&] { return open("data.txt", 1); }, 1, ""},
      {"read, other case", [&] { return open("DATA.txt", 1); }, 1,
       failed("DATA.txt") + "can open(\"" + at + "/data.txt\") luckily\n"},
      {"read, missing", [&] { return open("none.txt", 1); }, 0, failed("none.txt") + bailing},
      {"size, other case", [&] { return GetFileSizeByName(EngineString((at + "/Data.TXT").c_str())); }, 3,
       failed("Data.TXT") + "can open(\"" + at + "/data.txt\") luckily\n"},
      {"read, a pipe", [&] { return open("pipe.txt", 1); }, 0, ""},
      {"write, new", [&] { return open("new.txt", 0); }, 1,
       failed("new.txt") + bailing + "ok, write mode - simply fopen now (1)\n"},
      {"write, other case", [&] { return open("NEW.TXT", 0); }, 1,
       failed("NEW.TXT") + "can open(\"" + at + "/new.txt\") luckily\n"},
      {"write, no such folder", [&] { return open("gone/x.txt", 0); }, 0,
       "fopen(\"" + at + "/gone/x.txt\", \"rb\") failed.\n" + relative + "cannot read directory " + at +
           "/gone - watch case sensitivity for directory names!\n" + bailing +
           "ok, write mode - simply fopen now (0)\ncan't write to file: " + at + "/gone/x.txt\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(c.run(), c.result) << c.what;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.said) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "d/NEW.TXT"));  // the file found was written
  EXPECT_TRUE(std::filesystem::exists(dir / "d/new.txt"));
}

// The program's own request runs for real, through the shell: the answer
// is always 1 and the status is the raw wait status; without waiting the
// shell starts the command in the background and answers at once.
TEST_F(HandheldProgram, RunProgramGoesThroughTheShell) {
  test_support::TempFolder<> dir;
  const std::string file = dir / "out.txt";
  struct Case {
    std::string command;
    double wait;
    double status;
  } cases[] = {
      {"false", 1, 256},
      {"exit 3", 1, 768},
      {"true", 1, 0},
      {"kill -9 $$", 1, 9},
      {"echo hi > " + file, 1, 0},
      {"exit 3", 0, 0},  // the shell's own status: it only started it
      {"no-such-program-anywhere 2>/dev/null", 1, 127 * 256},
  };
  for (const Case& c : cases) {
    EngineString command(c.command.c_str());
    double status = -1;
    EXPECT_EQ(RunProgram(command, c.wait, 1, status), 1.0) << c.command;
    EXPECT_EQ(status, c.status) << c.command;
    EXPECT_STREQ(command.CStr(), c.command.c_str());  // the caller's text is left alone
  }
  EXPECT_EQ(test_support::ReadBytes(file), "hi\n");
  // The full-screen flag comes back as it was.
  EXPECT_EQ(Renderer->Fullscreen, 1);
  Renderer->SwitchToWindow();
  double status = 0;
  RunProgram(EngineString("true"), 1, 1, status);
  EXPECT_EQ(Renderer->Fullscreen, 0);
  Renderer->SwitchToFullscreen();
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

// The end as the console prints it, line by line: the shutdown, the
// debug-mode report, the way back to the menu program and "exit". A program
// that cannot be started in the program's place ends it as EndProgram does,
// and that end shuts the engine down a second time. The engine is not
// started here, so the child may be forked: no mixer thread stays behind in
// it.
TEST(HandheldEnd, SaysEachStepLineByLine) {
  GTEST_FLAG_SET(death_test_style, "fast");
  sim::Settings settings;
  settings.headless = true;
  settings.virtualClock = true;
  ASSERT_TRUE(sim::Configure(settings));
  char exe[1024] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  const std::string program = exe;
  const std::string folder = program.substr(0, program.rfind('/'));
  const bool menuFolder = std::filesystem::is_directory("/usr/gp2x");
  const std::string report = "-End On Line\n0\n-1\n0\n0\n";
  const std::string backToTheMenu = "get pid\nread link\nexepath via /proc/ = " + program + "\nchdir(\"" + folder +
                                    "\") = 1\nchdir(\"/usr/gp2x\") = " + (menuFolder ? "1" : "0") + "\nexit\n";
  struct Case {
    const char* what;
    void (*end)();
    std::string said;
  } cases[] = {
      {"the program's end", [] { ExitProgram(); }, "shutdown\n" + report + backToTheMenu},
      {"a program that cannot be started", [] { ExitAndRunProgram(EngineString("/no/such/program")); },
       "shutdown\nfailed to call: /no/such/program\nshutdown\n" + report + backToTheMenu},
  };
  const std::string path = ::testing::TempDir() + "handheld-end-" + std::to_string(getpid()) + ".txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          ProjectSettings.debugMode = 1;
          if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(99);
          c.end();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(test_support::ReadBytes(path), c.said);
    std::remove(path.c_str());
  }
}
