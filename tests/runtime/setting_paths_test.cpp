// Names that settings give: a relative one counts from the folder the
// process started in, however the process has moved since; when that
// folder was gone before the process started, a relative name leads
// nowhere and says why.
#include "setting_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "program_runner.h"
#include "temp_folder.h"

namespace {

constexpr const char* kSetting = "MORVANE_TEST_NAMED_FILE";

// Set for a copy of this test program started in a folder that is gone: it
// prints what the helpers make of kProbedNames and ends before main, with
// kProbeEnded, a status the helpers never end a process with.
constexpr const char* kProbeVariable = "MORVANE_TEST_PROBE_START_FOLDER";
constexpr int kProbeEnded = 86;
const char* const kProbedNames[] = {"", "/", "/dev/full", "scores.txt", "./scores.txt", "../scores.txt", "folder/"};

std::string Described(const std::string& name, const std::string& path, const std::string& why) {
  return "[" + name + "] -> [" + path + "] why [" + why + "]\n";
}

// Before anything of this file reads the folder it is in, which a copy
// started in a folder that is gone cannot.
[[maybe_unused]] const bool probed = [] {
  if (!std::getenv(kProbeVariable)) return false;
  std::string said = "start folder [" + morvane::StartFolder() + "]\n";
  for (const char* name : kProbedNames) {
    std::string why = "stale";
    const std::string path = morvane::PathFromStartFolder(name, &why);
    said += Described(name, path, why);
    setenv(kSetting, name, 1);
    why = "stale";
    const std::string setting = morvane::SettingPath(kSetting, &why);
    said += Described(std::string(kSetting) + "=" + name, setting, why);
  }
  said += "probed\n";
  std::fputs(said.c_str(), stdout);
  std::fflush(stdout);
  _exit(kProbeEnded);
}();

// The folder this test program started in, read as the runtime reads it:
// before main, ahead of any test that moves.
const std::string kStartFolder = std::filesystem::current_path().string();

TEST(SettingPaths, ARelativeNameCountsFromTheStartFolderAfterTheProcessMoved) {
  ASSERT_FALSE(kStartFolder.empty());
  ASSERT_EQ(kStartFolder.front(), '/');
  const std::string start = kStartFolder == "/" ? "" : kStartFolder;
  test_support::TempFolder<> elsewhere;
  test_support::FolderChange moved(elsewhere.Path());
  ASSERT_NE(std::filesystem::current_path().string(), kStartFolder) << "the test did not move";
  EXPECT_EQ(morvane::StartFolder(), kStartFolder);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"", ""},
      {"/", "/"},
      {"/dev/full", "/dev/full"},
      {"/srv/trace/../scores.txt", "/srv/trace/../scores.txt"},
      {"scores.txt", start + "/scores.txt"},
      {"traces/scores.txt", start + "/traces/scores.txt"},
      {"./scores.txt", start + "/./scores.txt"},
      {"../scores.txt", start + "/../scores.txt"},
      {"folder/", start + "/folder/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(morvane::PathFromStartFolder(c.name), c.path);
    std::string why = "stale";
    EXPECT_EQ(morvane::PathFromStartFolder(c.name, &why), c.path);
    EXPECT_EQ(why, "") << "a name that was placed";
    setenv(kSetting, c.name, 1);
    EXPECT_EQ(morvane::SettingPath(kSetting), c.path);
    why = "stale";
    EXPECT_EQ(morvane::SettingPath(kSetting, &why), c.path);
    EXPECT_EQ(why, "");
  }
  unsetenv(kSetting);
  EXPECT_EQ(morvane::SettingPath(kSetting), "");
  EXPECT_EQ(morvane::SettingPath(nullptr), "");
}

// A program started in a folder that was removed cannot read it. A
// relative name then gives no path (taken against the folder the program
// has moved to, it would name another file) and the reason; an absolute
// name is used as ever.
TEST(SettingPaths, ARelativeNameLeadsNowhereWhenTheStartFolderIsGone) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  test_support::TempFolder<> output;
  test_support::ProgramOutcome run;
  {
    test_support::GoneFolderChange gone;
    run = test_support::RunCapturingOutput(self, {{kProbeVariable, "1"}}, output.Path(), 60);
  }
  ASSERT_TRUE(run.ended) << "the copy started in a gone folder did not end";
  ASSERT_EQ(run.status, kProbeEnded) << "the copy did not probe:\n" << run.out << run.err;
  const std::string gone = "the folder the program was started in is gone, so a relative name leads nowhere";
  std::string expected = "start folder []\n";
  for (const std::string name : kProbedNames) {
    const bool relative = !name.empty() && name.front() != '/';
    const std::string path = relative ? "" : name;
    const std::string why = relative ? gone : "";
    expected += Described(name, path, why) + Described(std::string(kSetting) + "=" + name, path, why);
  }
  expected += "probed\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

}  // namespace
