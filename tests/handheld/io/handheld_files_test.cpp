// The handheld's files and device readers on the simulated console: the
// case-blind lookup of the last component, the SD card folder for extracted
// members, the battery devices and the identifier read over I2C.
#include "handheld_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "device/sim/gp2x_sim.h"
#include "runtime/error_log.h"
#include "temp_folder.h"

namespace sim = gp2x::sim;
using test_support::TempFolder;
using test_support::WriteBytes;

namespace {

// A simulated console whose file system is a fresh folder.
class HandheldFiles : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void Start(const std::string& eeprom = "") {
    sim::Settings settings;
    settings.headless = true;
    settings.virtualClock = true;
    settings.root = root.Path();
    settings.eepromPath = eeprom;
    ASSERT_TRUE(sim::Configure(settings));
  }
  void Battery(const char* device, std::string bytes) {
    std::filesystem::create_directories(root / "dev");
    WriteBytes(root / device, bytes);
  }
  TempFolder<> root;
};

std::string Raw16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

}  // namespace

TEST(HandheldLookup, FindsTheLastComponentWithoutCaseAndSaysHow) {
  TempFolder<> dir;
  std::filesystem::create_directories(dir / "res");
  std::filesystem::create_directories(dir / "data");
  WriteBytes(dir / "res/Font.PNG", "x");
  WriteBytes(dir / "data/title.png", "x");
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir((dir / "res").c_str()), 0);
  const std::string relative = "internal error: relative pathname and non-matching case sensitivity\n";
  const std::string bailing = "GetNoCaseName4Input - bailing out\n";
  struct Case {
    const char* asked;
    int found;
    const char* path;
    std::string said;  // on standard output
  } cases[] = {
      {"Font.PNG", 1, "Font.PNG", ""},
      {"font.png", 1, "Font.PNG", "fopen(\"font.png\", \"rb\") failed.\ncan open(\"Font.PNG\") luckily\n"},
      {"./FONT.png", 1, "Font.PNG",
       "fopen(\"./FONT.png\", \"rb\") failed.\n" + relative + "can open(\"Font.PNG\") luckily\n"},
      {"../data/Title.png", 1, "../data/title.png",
       "fopen(\"../data/Title.png\", \"rb\") failed.\n" + relative + "can open(\"../data/title.png\") luckily\n"},
      // Folders must match exactly.
      {"../Data/title.png", 0, "unchanged",
       "fopen(\"../Data/title.png\", \"rb\") failed.\n" + relative +
           "cannot read directory ../Data - watch case sensitivity for directory names!\n" + bailing},
      {"missing.png", 0, "unchanged", "fopen(\"missing.png\", \"rb\") failed.\n" + bailing},
      {"", 0, "unchanged", bailing},
  };
  for (const Case& c : cases) {
    std::string out = "unchanged";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GetNoCaseName4Input(c.asked, out), c.found) << c.asked;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.said) << c.asked;
    EXPECT_EQ(out, c.path) << c.asked;
  }
  std::string longName(kMaxLookupName + 1, 'a'), out = "unchanged";
  EXPECT_EQ(GetNoCaseName4Input(longName.c_str(), out), 0);
  EXPECT_EQ(out, "unchanged");
  // A pipe of that name answers at once (it is not a file the runtime then
  // opens, but the lookup must not stall on it).
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  EXPECT_EQ(GetNoCaseName4Input("pipe", out), 1);
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
}

TEST_F(HandheldFiles, ExtractedMembersGoToTheSdCardFolder) {
  EXPECT_EQ(SdCardFolder(), TemporaryFolder());  // no card folder: the temporary one
  std::filesystem::create_directories(root / "mnt/sd");
  EXPECT_EQ(SdCardFolder(), root.Path() + "/mnt/sd/");
}

TEST_F(HandheldFiles, BatteryLevelFromTheRawValueElseTheChargeState) {
  EXPECT_EQ(ReadBatteryLevel(), 0);  // no device at all
  struct Case {
    unsigned raw;
    int level;
  } raw[] = {{746, 100}, {745, 100}, {712, 50}, {679, 1}, {678, 0}, {0, 0}, {65535, 100}};
  for (const Case& c : raw) {
    Battery("dev/batt", Raw16(c.raw));
    EXPECT_EQ(ReadBatteryLevel(), c.level) << c.raw;
  }
  Battery("dev/batt", "x");  // a short read counts as 0
  EXPECT_EQ(ReadBatteryLevel(), 0);
  std::filesystem::remove(root / "dev/batt");
  struct Case charge[] = {{0, 100}, {1, 67}, {2, 33}, {3, 0}};
  for (const Case& c : charge) {
    Battery("dev/mmsp2adc", Raw16(c.raw) + std::string(2, '\0'));
    EXPECT_EQ(ReadBatteryLevel(), c.level) << c.raw;
  }
}

TEST_F(HandheldFiles, IdentifierIsReadOverI2cAndKeptPrintable) {
  char buffer[25];
  ASSERT_EQ(ReadHardwareId(buffer), 1);
  EXPECT_STREQ(buffer, "SIMULATED-GP2X-000000001");
  EXPECT_EQ(HardwareIdText(), "SIMULATED-GP2X-000000001");

  // An identifier memory with control bytes in it: only printable ones stay.
  std::string eeprom(256, '\xFF');
  eeprom.replace(0x20, 24, std::string("AB\x01" "CD\n\x7F" "EF", 9) + std::string(15, '\x05'));
  WriteBytes(root / "eeprom.bin", eeprom);
  Start(root / "eeprom.bin");
  EXPECT_EQ(HardwareIdText(), "ABCDEF");

  // Nothing printable at all: the fixed answer.
  WriteBytes(root / "blank.bin", std::string(256, '\xFF'));
  Start(root / "blank.bin");
  EXPECT_EQ(HardwareIdText(), "FA17ED");
}

// Without an identifier memory the disk stands in: the serial number of
// "/dev/hda" (its first 20 bytes), kept printable and without the blanks
// that pad it.
TEST_F(HandheldFiles, IdentifierFallsBackToTheDiskSerialNumber) {
  WriteBytes(root / "blank.bin", std::string(256, '\xFF'));
  struct Case {
    const char* what;
    bool registerId;
    const char* disk;  // null: no disk device
    std::string expected;
  };
  const Case cases[] = {
      {"register id present, disk ignored", true, "WD-0001", "SIMULATED-GP2X-000000001"},
      {"no register id, disk serial", false, "   WD-WCAV\x01" "12345\x7F   " "NOT-SERIAL", "WD-WCAV12345"},
      {"no register id, disk of blanks", false, "                    ", "FA17ED"},
      {"no register id, empty disk", false, "", "FA17ED"},
      {"no register id, no disk", false, nullptr, "FA17ED"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root / "dev");
    if (c.disk) {
      std::filesystem::create_directories(root / "dev");
      WriteBytes(root / "dev/hda", c.disk);
    }
    Start(c.registerId ? std::string() : std::string(root / "blank.bin"));
    EXPECT_EQ(HardwareIdText(), c.expected) << c.what;
  }
}
