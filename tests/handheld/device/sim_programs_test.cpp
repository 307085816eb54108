// What the simulated GP2X stands for but never does: kernel modules, the
// device's files under the root folder, the menu program at the end, and
// the clock.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace {

using SimPrograms = SimDevice;

TEST_F(SimPrograms, LoadingAModuleIsRecordedAndMakesItsDeviceAppear) {
  EXPECT_FALSE(gp2x::ProbeDeviceFile("/dev/mmuhack", true));
  const char* const insmod[] = {"/sbin/insmod", "mmuhack.o", nullptr};
  EXPECT_EQ(gp2x::RunTool(insmod), 0);
  EXPECT_TRUE(gp2x::ProbeDeviceFile("/dev/mmuhack", true));
  const char* const other[] = {"/bin/rm", "-rf", "/", nullptr};
  EXPECT_EQ(gp2x::RunTool(other), -1);
  const std::vector<std::string> tail(gp2x::sim::Record().end() - 2, gp2x::sim::Record().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"run /sbin/insmod mmuhack.o", "run /bin/rm -rf /"}));
}

TEST(SimFiles, DeviceFilesAreReadFromTheRootFolder) {
  test_support::TempFolder root;
  mkdir((root / "dev").c_str(), 0700);
  mkdir((root / "etc").c_str(), 0700);
  test_support::WriteBytes(root / "dev/batt", std::string("\xEA\x02", 2));
  test_support::WriteBytes(root / "etc/open2x", "");
  gp2x::sim::Settings settings;
  settings.root = root.Path() + "/";
  SimDevice::Start(settings);

  EXPECT_EQ(gp2x::DevicePath("/usr/gp2x"), root.Path() + "/usr/gp2x");
  EXPECT_EQ(gp2x::DevicePath("gp2xmenu"), "gp2xmenu");
  uint8_t bytes[4] = {};
  EXPECT_EQ(gp2x::ReadDeviceFile("/dev/batt", bytes, 4), 2);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 746);
  EXPECT_EQ(gp2x::ReadDeviceFile("/dev/mmsp2adc", bytes, 4), -1);
  EXPECT_TRUE(gp2x::ProbeDeviceFile("/etc/open2x", false));
  EXPECT_FALSE(gp2x::ProbeDeviceFile("/etc/pointercal", false));
  // The modelled devices are there whatever the root holds.
  EXPECT_TRUE(gp2x::ProbeDeviceFile("/dev/GPIO", true));

  // Without a root the device has no files.
  SimDevice::Start({});
  EXPECT_EQ(gp2x::ReadDeviceFile("/dev/batt", bytes, 4), -1);
  EXPECT_FALSE(gp2x::ProbeDeviceFile("/etc/open2x", false));
}

TEST_F(SimPrograms, AMissingMenuProgramIsAFailedAttempt) {
  EXPECT_FALSE(gp2x::ReplaceProcess("no-such-gp2xmenu.gpe", "gp2xmenu.gpe"));
  const std::vector<std::string> tail(gp2x::sim::Record().end() - 2, gp2x::sim::Record().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"exec no-such-gp2xmenu.gpe gp2xmenu.gpe", "exec failed"}));
}

TEST(SimProgramsDeathTest, AMenuProgramThatIsThereEndsTheProcessWithStatusZero) {
  test_support::TempFolder folder;
  const std::string record = folder / "record.txt";
  mkdir((folder / "usr").c_str(), 0700);
  mkdir((folder / "usr/gp2x").c_str(), 0700);
  test_support::WriteBytes(folder / "usr/gp2x/gp2xmenu", "menu");
  EXPECT_EXIT(
      {
        gp2x::sim::Settings settings;
        settings.root = folder.Path();
        settings.recordPath = record;
        SimDevice::Start(settings);
        gp2x::SyncFileSystems();
        gp2x::ReplaceProcess("gp2xmenu.gpe", "gp2xmenu.gpe");
        gp2x::ReplaceProcess("/usr/gp2x/gp2xmenu", "gp2xmenu");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(test_support::ReadBytes(record),
            "open /dev/mem\nmap 0xC0000000 65536\nmap 0xE0020000 256\nsync\n"
            "exec gp2xmenu.gpe gp2xmenu.gpe\nexec failed\nexec /usr/gp2x/gp2xmenu gp2xmenu\nexec started\n");
}

TEST_F(SimPrograms, VirtualClockMovesOnlyWhenPolledOrSlept) {
  const double t0 = gp2x::NowMs();
  const double t1 = gp2x::NowMs();
  EXPECT_NEAR(t1 - t0, gp2x::sim::kPollStepMs, 1e-9);
  gp2x::SleepMs(250);
  EXPECT_NEAR(gp2x::NowMs() - t1, 250 + gp2x::sim::kPollStepMs, 1e-9);
  gp2x::SleepMs(-5);
  gp2x::SleepMs(std::nan(""));
  EXPECT_GE(gp2x::NowMs(), t1 + 250);
}

}  // namespace

namespace {

// The folder this test program started in, read before main as the
// runtime reads it.
const std::string kStartFolder = std::filesystem::current_path().string();

// Relative paths count from the folder the program started in, not from the
// one it is in when the device is first used (the program has moved to its
// own folder by then).
TEST(SimSettings, TheEnvironmentGivesTheSettingsWithPathsMadeAbsoluteFromTheStartFolder) {
  test_support::TempFolder elsewhere;
  test_support::FolderChange moved(elsewhere.Path());
  const std::string start = kStartFolder == "/" ? "" : kStartFolder;
  setenv("GP2X_SIM_HEADLESS", "1", 1);
  setenv("GP2X_SIM_VIRTUAL_CLOCK", "0", 1);
  setenv("GP2X_SIM_FRAMES", "frames", 1);
  setenv("GP2X_SIM_ROOT", "/srv/gp2x", 1);
  setenv("GP2X_SIM_CAPTURE", "1-3", 1);
  setenv("GP2X_SIM_RECORD", "logs/record.txt", 1);
  setenv("GP2X_SIM_EEPROM", "../eeprom.bin", 1);
  unsetenv("GP2X_SIM_SCRIPT");
  const gp2x::sim::Settings s = gp2x::sim::SettingsFromEnvironment();
  EXPECT_TRUE(s.headless);
  EXPECT_FALSE(s.virtualClock);
  EXPECT_EQ(s.framesDir, start + "/frames");
  EXPECT_EQ(s.root, "/srv/gp2x");
  EXPECT_EQ(s.capture, "1-3");
  EXPECT_EQ(s.recordPath, start + "/logs/record.txt");
  EXPECT_EQ(s.eepromPath, start + "/../eeprom.bin");
  EXPECT_EQ(s.scriptPath, "");
  for (const char* name : {"GP2X_SIM_HEADLESS", "GP2X_SIM_VIRTUAL_CLOCK", "GP2X_SIM_FRAMES", "GP2X_SIM_ROOT",
                           "GP2X_SIM_CAPTURE", "GP2X_SIM_RECORD", "GP2X_SIM_EEPROM"})
    unsetenv(name);
}

// A record file that takes nothing (a full disk; /dev/full always is) is
// said once, in one line naming the file and the reason, and gets no
// further line; the record in memory keeps every step. A file that takes
// the lines keeps what it held before.
TEST(SimSettings, ARecordThatCannotBeWrittenIsSaidOnce) {
  test_support::TempFolder dir;
  test_support::WriteBytes(dir / "record.txt", "an earlier run\n");
  const struct {
    std::string path;
    std::string said;
    std::string file;  // what the file holds after
  } cases[] = {
      {dir / "record.txt", "",
       "an earlier run\nopen /dev/mem\nmap 0xC0000000 65536\nmap 0xE0020000 256\nsync\nsync\nsync\n"},
      {"/dev/full", "gp2x-sim: cannot write the record /dev/full (No space left on device); no further steps are "
                    "written to it\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    gp2x::sim::Settings settings;
    settings.recordPath = c.path;
    testing::internal::CaptureStderr();
    SimDevice::Start(settings);
    for (int i = 0; i < 3; i++) gp2x::SyncFileSystems();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(gp2x::sim::Record().size(), 6u);
    EXPECT_EQ(gp2x::sim::Record().back(), "sync");
    if (c.path != "/dev/full") {
      EXPECT_EQ(test_support::ReadBytes(c.path), c.file);
    }
  }
  // The next device starts with a record file of its own, said afresh.
  gp2x::sim::Settings full;
  full.recordPath = "/dev/full";
  testing::internal::CaptureStderr();
  SimDevice::Start(full);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), cases[1].said);
  SimDevice::Start({});
}

// The two switches are on or off as their words say; any other value is
// said on standard error and leaves the switch off.
TEST(SimSettings, SwitchesTakeOnAndOffWordsAndSayAnythingElse) {
  const struct {
    const char* headless;
    const char* virtualClock;
    bool headlessOn, virtualClockOn;
    std::string said;
  } cases[] = {
      {"1", "yes", true, true, ""},
      {"false", "0", false, false, ""},
      {"TRUE", "off", true, false, ""},
      {"", "on", false, true, ""},
      {"maybe", "1", false, true, "gp2x-sim: GP2X_SIM_HEADLESS=maybe: "},
      {"no", "maybe", false, false, "gp2x-sim: GP2X_SIM_VIRTUAL_CLOCK=maybe: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.headless) + " / " + c.virtualClock);
    setenv("GP2X_SIM_HEADLESS", c.headless, 1);
    setenv("GP2X_SIM_VIRTUAL_CLOCK", c.virtualClock, 1);
    testing::internal::CaptureStderr();
    const gp2x::sim::Settings s = gp2x::sim::SettingsFromEnvironment();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.headless, c.headlessOn);
    EXPECT_EQ(s.virtualClock, c.virtualClockOn);
    if (c.said.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
  }
  unsetenv("GP2X_SIM_HEADLESS");
  unsetenv("GP2X_SIM_VIRTUAL_CLOCK");
}

}  // namespace

namespace {

// Voluntary context switches of this thread: one each time it gives the
// processor away.
long VoluntarySwitches() {
  rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// The processor time this thread has used.
double ThreadCpuMs() {
  rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

TEST(SimClock, BusyWaitsOnTheRealClockNapAndAFewReadsDoNot) {
  gp2x::sim::Settings settings;
  settings.headless = true;
  ASSERT_TRUE(gp2x::sim::Configure(settings));
  ASSERT_TRUE(gp2x::OpenMemoryDevice() && gp2x::MapRegisters());
  const std::pair<const char*, std::function<void()>> polls[] = {
      {"clock", [] { gp2x::NowMs(); }},
      {"vertical sync", [] { gp2x::ReadRegister(0x1182); }},
  };
  for (const auto& [name, poll] : polls) {
    SCOPED_TRACE(name);
    // A few reads in a row, as the program's own code makes them.
    usleep(1000);
    long before = VoluntarySwitches();
    for (int i = 0; i < 16; i++) poll();
    EXPECT_EQ(VoluntarySwitches(), before);
    // A busy wait naps most of the time: about once a millisecond, except
    // while the vertical-sync bit is up. Spun until it has napped 50 times
    // (the bound only catches a wait that never naps), it has used the
    // processor for well under the time it took, however busy the machine.
    before = VoluntarySwitches();
    const double cpuBefore = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    const auto giveUp = start + std::chrono::seconds(30);
    while (VoluntarySwitches() - before < 50 && std::chrono::steady_clock::now() < giveUp)
      for (int i = 0; i < 16; i++) poll();
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(VoluntarySwitches() - before, 50);
    EXPECT_LT(ThreadCpuMs() - cpuBefore, wallMs / 2) << "the wait spun instead of napping";
  }
}

TEST(SimClock, TheVirtualClockNeverNaps) {
  SimDevice::Start({});
  const long before = VoluntarySwitches();
  const double t0 = gp2x::NowMs();
  for (int i = 0; i < 100000; i++) gp2x::NowMs();
  for (int i = 0; i < 100000; i++) gp2x::ReadRegister(0x1182);
  EXPECT_NEAR(gp2x::NowMs() - t0, 200001 * gp2x::sim::kPollStepMs, 1e-6);
  EXPECT_EQ(VoluntarySwitches(), before);
}

TEST(SimSettings, ValuesThatCannotBeUsedAreReportedInOneLineNamingTheSettingAndTheValue) {
  test_support::TempFolder dir;
  mkdir((dir / "root").c_str(), 0700);
  test_support::WriteBytes(dir / "plain", "");
  struct Case {
    const char* what;
    gp2x::sim::Settings settings;
    const char* setting;  // the setting reported; null: nothing is said
    std::string value;
  };
  auto with = [](auto field, const std::string& value) {
    gp2x::sim::Settings s;
    s.*field = value;
    return s;
  };
  using S = gp2x::sim::Settings;
  std::vector<Case> cases = {
      {"a root folder", with(&S::root, dir / "root"), nullptr, ""},
      {"a root that is not there", with(&S::root, dir / "none"), "GP2X_SIM_ROOT", dir / "none"},
      {"a root that is a file", with(&S::root, dir / "plain"), "GP2X_SIM_ROOT", dir / "plain"},
      {"a record file", with(&S::recordPath, dir / "record.txt"), nullptr, ""},
      {"a record in a missing folder", with(&S::recordPath, dir / "none/record.txt"), "GP2X_SIM_RECORD",
       dir / "none/record.txt"},
      {"a record that is a folder", with(&S::recordPath, dir / "root"), "GP2X_SIM_RECORD", dir / "root"},
      {"frames in missing folders", with(&S::framesDir, dir / "frames/a/b"), nullptr, ""},
      {"frames under a file", with(&S::framesDir, dir / "plain/frames"), "GP2X_SIM_FRAMES", dir / "plain/frames"},
  };
  // The permission check means nothing to the superuser.
  if (geteuid() != 0) {
    mkdir((dir / "locked").c_str(), 0500);
    cases.push_back({"a root that cannot be written", with(&S::root, dir / "locked"), "GP2X_SIM_ROOT", dir / "locked"});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.settings.headless = c.settings.virtualClock = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gp2x::sim::Configure(c.settings));
    const std::string said = testing::internal::GetCapturedStderr();
    if (!c.setting) {
      EXPECT_EQ(said, "");
      continue;
    }
    EXPECT_EQ(said.rfind("gp2x-sim: " + std::string(c.setting) + "=" + c.value + ": ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  }
  struct stat st {};
  EXPECT_EQ(stat((dir / "frames/a/b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(stat((dir / "record.txt").c_str(), &st), 0);
}

}  // namespace
