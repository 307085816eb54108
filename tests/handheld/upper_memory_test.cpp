// Upper memory on the simulated device: the MMU set-up, the first-fit
// allocator's table, and the refusals that keep the table sound.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/gp2x_device.h"
#include "device/sim/gp2x_sim.h"
#include "temp_folder.h"
#include "upper_memory.h"

namespace {

// One upper-memory block is 1024 bytes, and allocations are whole blocks, so a 1025-byte request
// takes 2048 bytes.
constexpr int64_t kKB = 1024;

class UpperMemory : public ::testing::Test {
 protected:
  void SetUp() override { Reopen({}); }
  // Closing first lets the simulator be configured again and makes the next open start from an
  // empty allocator table. Headless and the virtual clock are forced whatever the caller passes,
  // and whatever the opening prints is kept in Opened for the tests to search.
  static void Reopen(gp2x::sim::Settings settings) {
    settings.headless = settings.virtualClock = true;
    CloseUpperMemory();
    ASSERT_TRUE(gp2x::sim::Configure(settings));
    testing::internal::CaptureStdout();
    const bool open = OpenUpperMemory();
    Opened = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(open);
  }
  // Turns a pointer into its block index from UpperMemoryBase; a pointer 3072 bytes past the base
  // gives 3.
  static int64_t Block(const void* p) { return (static_cast<const uint8_t*>(p) - UpperMemoryBase) / kKB; }
  // Static so that the static Reopen can fill it.
  static std::string Opened;
};
std::string UpperMemory::Opened;

TEST_F(UpperMemory, OpeningLoadsTheMmuModuleTheWayTheFirmwareWants) {
  EXPECT_NE(Opened.find("Got /dev/mem at "), std::string::npos);
  // The record lists device actions in order: loading the module, opening /dev/mem, then mapping
  // 33554432 bytes (32 MB, 0x2000000) at physical 0x02000000.
  EXPECT_EQ(gp2x::sim::Record(), (std::vector<std::string>{"run /sbin/insmod mmuhack.o", "open /dev/mem",
                                                           "map 0x02000000 33554432"}));
  // Open already: nothing happens.
  EXPECT_TRUE(OpenUpperMemory());
  // A second open adds nothing to the record.
  EXPECT_EQ(gp2x::sim::Record().size(), 3u);

  // A root holding an etc/open2x file makes the opening use modprobe instead of insmod.
  test_support::TempFolder root;
  mkdir((root / "etc").c_str(), 0700);
  test_support::WriteBytes(root / "etc/open2x", "");
  gp2x::sim::Settings settings;
  settings.root = root.Path();
  Reopen(settings);
  EXPECT_NE(Opened.find("On Open2X modprobing mmuhack.o\n"), std::string::npos);
  EXPECT_EQ(gp2x::sim::Record().front(), "run /sbin/modprobe mmuhack");
}

TEST_F(UpperMemory, RunsAreWholeBlocksFromTheFirstFreeGap) {
  void* a = UpperMalloc(1024);
  void* b = UpperMalloc(1025);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Block 0 is physical 0x02000000, and later addresses keep the same offset: base + 0x1101000 is
  // 0x03101000.
  EXPECT_EQ(UpperToPhysical(a), 0x02000000u);
  EXPECT_EQ(Block(b), 1);
  EXPECT_EQ(GetUpperSize(a), 1024);
  EXPECT_EQ(GetUpperSize(b), 2048);
  // A pointer to a run's second block is not the start of a run, so its size reads as 0.
  EXPECT_EQ(GetUpperSize(static_cast<uint8_t*>(b) + kKB), 0);  // a later block of the run
  EXPECT_EQ(UpperToPhysical(UpperMemoryBase + 0x1101000), 0x03101000u);
}

// a takes blocks 0 to 2 and b takes block 3; once a is freed, 2 or 3 blocks fit the gap at 0,
// while 4 go after b at block 4.
TEST_F(UpperMemory, AFreedGapIsReusedOnlyByWhatFitsIt) {
  struct Case {
    int64_t blocks;
    int64_t expectedBlock;
  };
  for (const Case c : {Case{2, 0}, Case{3, 0}, Case{4, 4}}) {
    Reopen({});
    void* a = UpperMalloc(3 * kKB);
    void* b = UpperMalloc(1 * kKB);
    ASSERT_EQ(Block(a), 0);
    ASSERT_EQ(Block(b), 3);
    UpperFree(a);
    EXPECT_EQ(Block(UpperMalloc(c.blocks * kKB)), c.expectedBlock) << c.blocks << " blocks";
  }
}

TEST_F(UpperMemory, RequestsThatCannotBeMetAreRefused) {
  testing::internal::CaptureStdout();
  // Zero, negative, far too large and one byte over the whole 32 MB are all refused.
  for (int64_t bytes : {int64_t{0}, int64_t{-1}, int64_t{-1024}, int64_t{1} << 40, 0x2000000 + int64_t{1}})
    EXPECT_EQ(UpperMalloc(bytes), nullptr) << bytes;
  // The largest gap is the 16 MB below the reserved area; the free blocks
  // add up to far more.
  EXPECT_EQ(UpperMalloc(0x1000000 + kKB), nullptr);
  // The out-of-memory message begins the captured output.
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("UpperMalloc out of mem!"), 0u);
  // Exactly 16 MB still fits at block 0.
  void* big = UpperMalloc(0x1000000);
  EXPECT_EQ(Block(big), 0);

  CloseUpperMemory();
  EXPECT_EQ(UpperMalloc(1024), nullptr);  // closed
}

TEST_F(UpperMemory, AllocationsNeverOverlapTheReservedRunsNorRunPastTheEnd) {
  // Reserved runs as {first block, block count}; 0x4404 and 0x4E04 are the blocks at offsets
  // 0x1101000 and 0x1381000.
  const int64_t reserved[][2] = {{0x4000, 512}, {0x4404, 150}, {0x4E04, 150}, {0x5800, 32}};
  std::vector<std::pair<int64_t, int64_t>> runs;
  testing::internal::CaptureStdout();
  // Filling with falling sizes, each until refused, packs the large gaps first and leaves single
  // blocks for the crumbs.
  for (int64_t size : {int64_t{1000}, int64_t{300}, int64_t{77}, int64_t{3}, int64_t{1}}) {
    while (void* p = UpperMalloc(size * kKB)) runs.push_back({Block(p), size});
  }
  testing::internal::GetCapturedStdout();
  int64_t total = 0;
  for (const auto& [first, blocks] : runs) {
    total += blocks;
    // 32768 blocks of 1 KB make the 32 MB mapped area.
    EXPECT_LE(first + blocks, 32768);
    for (const auto& r : reserved) EXPECT_TRUE(first + blocks <= r[0] || first >= r[0] + r[1]) << first;
  }
  // Every block outside the reserved runs was handed out.
  EXPECT_EQ(total, 32768 - 512 - 150 - 150 - 32);
}

TEST_F(UpperMemory, FreeingChecksWhatItIsGiven) {
  void* a = UpperMalloc(4 * kKB);
  testing::internal::CaptureStderr();
  UpperFree(nullptr);
  int outside = 0;
  UpperFree(&outside);
  // Freeing inside a reserved run is refused; the sizes checked below are unchanged.
  UpperFree(UpperMemoryBase + 0x1101000);  // the first framebuffer's reserved run
  UpperFree(UpperMemoryBase + 0x1000000);  // the reserved area
  // A pointer outside upper memory gives -1 and a message on standard error.
  EXPECT_EQ(GetUpperSize(&outside), -1);
  const std::string refused = testing::internal::GetCapturedStderr();
  EXPECT_NE(refused.find("UpperFree of not UpperMalloced mem: (nil)\n"), std::string::npos) << refused;
  EXPECT_NE(refused.find("GetUpperSize of not UpperMalloced mem: "), std::string::npos);
  EXPECT_EQ(GetUpperSize(UpperMemoryBase + 0x1101000), 150 * 1024);
  EXPECT_EQ(GetUpperSize(UpperMemoryBase + 0x1000000), 512 * 1024);
  EXPECT_EQ(GetUpperSize(a), 4096);

  // 16 bytes into the run's first block: reported, and the run is free.
  testing::internal::CaptureStderr();
  // A pointer that is not a block start is reported, yet the run it falls in is freed.
  UpperFree(static_cast<uint8_t*>(a) + 16);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("delete error: ", 0), 0u);
  EXPECT_EQ(GetUpperSize(a), 0);
  UpperFree(a);  // twice: harmless
  // The freed run is found again at the same address.
  EXPECT_EQ(UpperMalloc(4 * kKB), a);
  // A later block of a run frees nothing.
  UpperFree(static_cast<uint8_t*>(a) + kKB);
  EXPECT_EQ(GetUpperSize(a), 4096);
}

TEST_F(UpperMemory, CallocClearsTheRequestedBytes) {
  uint8_t* p = static_cast<uint8_t*>(UpperMalloc(2 * kKB));
  std::fill(p, p + 2 * kKB, 0xAB);
  UpperFree(p);
  // The freed 2 KB run is reused; only the 1500 requested bytes are cleared.
  uint8_t* q = static_cast<uint8_t*>(UpperCalloc(1500));
  ASSERT_EQ(q, p);
  EXPECT_EQ(std::count(q, q + 1500, 0), 1500);
  EXPECT_EQ(q[1500], 0xAB);  // beyond the request, as it was
}

}  // namespace
