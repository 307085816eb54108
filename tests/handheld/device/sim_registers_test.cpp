// The simulated registers: the vertical-sync signal, the display address,
// the I2C controller with the identifier's memory, and the mappings.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace {

using SimRegisters = SimDevice;

TEST_F(SimRegisters, VsyncBitRisesOncePerRefreshPeriod) {
  std::vector<double> rises;
  bool was = (gp2x::ReadRegister(0x1182) & 0x10) != 0;
  EXPECT_TRUE(was);  // the clock starts in a vertical blank
  while (gp2x::NowMs() < 90.0) {
    const bool now = (gp2x::ReadRegister(0x1182) & 0x10) != 0;
    if (now && !was) rises.push_back(gp2x::NowMs());
    was = now;
  }
  ASSERT_EQ(rises.size(), 5u);
  for (size_t i = 0; i < rises.size(); i++)
    EXPECT_NEAR(rises[i], (i + 1) * gp2x::sim::kRefreshPeriodMs, 0.05) << i;
  gp2x::sim::SetVsyncStuck(true);
  for (int i = 0; i < 3000; i++) ASSERT_EQ(gp2x::ReadRegister(0x1182) & 0x10, 0);
}

TEST(SimRegistersRealClock, APulseThatCameAndWentBetweenTwoReadsIsSeenAtTheSecond) {
  gp2x::sim::Settings settings;
  settings.headless = true;
  ASSERT_TRUE(gp2x::sim::Configure(settings));
  ASSERT_TRUE(gp2x::OpenMemoryDevice() && gp2x::MapRegisters());
  const double period = gp2x::sim::kRefreshPeriodMs;
  auto frame = [&](double ms) { return std::floor(ms / period); };
  auto up = [] { return (gp2x::ReadRegister(0x1182) & 0x10) != 0; };
  // Two reads of the bit with clock readings around them. The second read
  // is known to be away from any pulse, with none between the two reads,
  // only when the readings lie in one refresh period, past its pulse; a
  // test held up across a pulse reads again.
  struct Reads {
    bool first = false, second = false, clean = false;
  };
  auto readTwice = [&] {
    Reads r;
    const double before = gp2x::NowMs();
    r.first = up();
    r.second = up();
    const double after = gp2x::NowMs();
    r.clean = frame(before) == frame(after) && std::fmod(before, period) >= gp2x::sim::kVsyncPulseMs;
    return r;
  };
  // Away from the pulse, the bit reads down.
  Reads away;
  for (int attempt = 0; attempt < 100 && !away.clean; ++attempt) {
    double phase;
    while ((phase = std::fmod(gp2x::NowMs(), period)) < 2 || phase > 12) usleep(200);
    away = readTwice();
  }
  ASSERT_TRUE(away.clean) << "never two reads within one refresh period";
  EXPECT_FALSE(away.second);
  // The process does not run while the next pulse comes and goes: the next
  // read sees it (however late it comes), the one after reads the bit as it
  // is.
  Reads after;
  for (int attempt = 0; attempt < 100 && !after.clean; ++attempt) {
    const double next = (frame(gp2x::NowMs()) + 1) * period;
    while (gp2x::NowMs() < next + 3) usleep(500);
    after = readTwice();
    EXPECT_TRUE(after.first) << "the pulse since the last read";
  }
  ASSERT_TRUE(after.clean) << "never two reads within one refresh period";
  EXPECT_FALSE(after.second);
}

TEST_F(SimRegisters, WritingTheHighHalfOfTheAddressShowsThatFramebuffer) {
  uint16_t* second = At(gp2x::kFramebuffer1);
  second[0] = 0xF800;
  second[320 * 240 - 1] = 0x07E0;
  gp2x::WriteRegister(0x2912, 0x1000);
  EXPECT_EQ(gp2x::sim::ShowCount(), 0u);
  gp2x::WriteRegister(0x2914, 0x0338);
  EXPECT_EQ(gp2x::sim::ShowCount(), 1u);
  EXPECT_EQ(gp2x::sim::ShownAddress(), gp2x::kFramebuffer1);
  const std::vector<uint16_t> shown = gp2x::sim::ShownPixels();
  EXPECT_EQ(shown.front(), 0xF800);
  EXPECT_EQ(shown.back(), 0x07E0);
  EXPECT_EQ(gp2x::ReadRegister(0x2914), 0x0338);

  // An address outside memory shows black and is recorded.
  gp2x::WriteRegister(0x2914, 0x0500);
  EXPECT_EQ(gp2x::sim::ShownPixels().front(), 0);
  EXPECT_NE(gp2x::sim::Record().back().find("outside memory"), std::string::npos);
}

// The identifier read as the console's firmware does it: address the
// memory, set its pointer to 0x0020, read 24 bytes.
std::string ReadIdentifier() {
  auto wait = [] {
    for (int i = 0; i < 1000; i++)
      if (gp2x::ReadRegister(0xD00) & 0x10) return true;
    return false;
  };
  std::string id;
  gp2x::WriteRegister(0xD00, 0xEF);
  gp2x::WriteRegister(0xD04, 0xA0);
  gp2x::WriteRegister(0xD02, 0x10);
  gp2x::WriteRegister(0xD06, 0xA0);
  gp2x::WriteRegister(0xD02, 0xF0);
  if (!wait()) return "no start";
  for (uint16_t byte : {0x00, 0x20}) {
    gp2x::WriteRegister(0xD06, byte);
    gp2x::WriteRegister(0xD00, 0xEF);
    if (!wait()) return "no address";
  }
  gp2x::WriteRegister(0xD06, 0xA0);
  gp2x::WriteRegister(0xD02, 0xB0);
  gp2x::WriteRegister(0xD00, 0xEF);
  if (!wait()) return "no restart";
  for (int i = 0; i < 24; i++) {
    gp2x::WriteRegister(0xD00, 0xEF);
    if (!wait()) return "no byte";
    id += static_cast<char>(gp2x::ReadRegister(0xD06) & 0xFF);
  }
  gp2x::WriteRegister(0xD02, 0x90);
  gp2x::WriteRegister(0xD00, 0xEF);
  gp2x::WriteRegister(0xD00, 0x40);
  gp2x::WriteRegister(0xD02, 0);
  return id;
}

TEST_F(SimRegisters, I2cReadGivesTheIdentifierFromTheMemory) {
  EXPECT_EQ(ReadIdentifier(), "SIMULATED-GP2X-000000001");
  // The done bit stays down until a step is started.
  EXPECT_EQ(gp2x::ReadRegister(0xD00) & 0x10, 0);

  test_support::TempFolder folder;
  const std::string eeprom = folder / "eeprom.bin";
  test_support::WriteBytes(eeprom, std::string(0x20, '\xFF') + "F200-0123456789ABCDEFGHI");
  gp2x::sim::Settings settings;
  settings.eepromPath = eeprom;
  Start(settings);
  EXPECT_EQ(ReadIdentifier(), "F200-0123456789ABCDEFGHI");
}

// An EEPROM file that cannot be read (one that never ends among them) is
// said in one line, and the device keeps its built-in identifier.
TEST_F(SimRegisters, AnEepromFileThatCannotBeReadLeavesTheBuiltInIdentifier) {
  test_support::TempFolder folder;
  mkdir((folder / "folder").c_str(), 0700);
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {folder / "missing.bin", std::strerror(ENOENT)},
      {folder / "folder", std::strerror(EISDIR)},
      {"/dev/zero", "not a regular file"},
      {folder / "pipe", "not a regular file"},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    gp2x::sim::Settings settings;
    settings.eepromPath = path;
    testing::internal::CaptureStderr();
    Start(settings);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gp2x-sim: cannot read the EEPROM file " + path + " (" + why + ")\n");
    EXPECT_EQ(ReadIdentifier(), "SIMULATED-GP2X-000000001");
  }
}

TEST(SimMappings, OnlyUpperMemoryMapsAndOnlyThroughTheOpenMemoryDevice) {
  gp2x::sim::Settings settings;
  settings.headless = settings.virtualClock = true;
  ASSERT_TRUE(gp2x::sim::Configure(settings));
  EXPECT_EQ(gp2x::MapPhysical(gp2x::kUpperPhysical, gp2x::kUpperBytes), nullptr);
  EXPECT_FALSE(gp2x::MapRegisters());
  gp2x::WriteRegister(0x0904, 0x1234);  // not mapped: not written
  ASSERT_TRUE(gp2x::OpenMemoryDevice());
  ASSERT_TRUE(gp2x::MapRegisters());
  EXPECT_NE(gp2x::ReadRegister(0x0904), 0x1234);
  EXPECT_EQ(gp2x::MapPhysical(gp2x::kUpperPhysical, gp2x::kUpperBytes), gp2x::sim::Memory());
  EXPECT_EQ(gp2x::MapPhysical(gp2x::kFramebuffer0, gp2x::kFramebufferBytes),
            gp2x::sim::Memory() + (gp2x::kFramebuffer0 - gp2x::kUpperPhysical));
  EXPECT_EQ(gp2x::MapPhysical(gp2x::kRegisterPhysical, gp2x::kRegisterBytes), nullptr);
  EXPECT_EQ(gp2x::MapPhysical(gp2x::kUpperPhysical + 0x10, 16), nullptr);  // not page-aligned
  EXPECT_EQ(gp2x::MapPhysical(0x03FFF000, 0x2000), nullptr);              // runs past the end
  EXPECT_EQ(gp2x::ReadRegister(0x10000), 0);
  const std::vector<std::string> expected = {"open /dev/mem", "map 0xC0000000 65536", "map 0xE0020000 256",
                                             "map 0x02000000 33554432", "map 0x03101000 153600"};
  EXPECT_EQ(gp2x::sim::Record(), expected);
}

}  // namespace
