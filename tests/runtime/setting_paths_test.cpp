// Names that settings give: a relative one counts from the folder the
// process started in, however the process has moved since.
#include "setting_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace {

// The folder this test program started in, read as the runtime reads it:
// before main, ahead of any test that moves.
const std::string kStartFolder = std::filesystem::current_path().string();

constexpr const char* kSetting = "MORVANE_TEST_NAMED_FILE";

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
    setenv(kSetting, c.name, 1);
    EXPECT_EQ(morvane::SettingPath(kSetting), c.path);
  }
  unsetenv(kSetting);
  EXPECT_EQ(morvane::SettingPath(kSetting), "");
  EXPECT_EQ(morvane::SettingPath(nullptr), "");
}

}  // namespace
