// The simulated blitter: each operation the binding programs, pixel for
// pixel, and the refusal of operations that reach outside their memory.
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace {

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kRun = 0x02000000;  // a run of upper memory, 4 KB
constexpr uint32_t kFb = gp2x::kFramebuffer1;

void RunOperation(const Words& words) {
  for (const auto& [offset, value] : words) gp2x::WriteBlitter(offset, value);
  gp2x::WriteBlitter(0x34, 1);
}

Words Copy(uint32_t dest, uint32_t destControl, uint32_t source, uint32_t sourceControl, uint32_t sourceStride,
           uint32_t w, uint32_t h, uint32_t operation = 0x7CC) {
  return {{0x00, destControl}, {0x04, dest}, {0x08, 640},          {0x0C, sourceControl}, {0x10, source},
          {0x14, sourceStride}, {0x20, 0},   {0x2C, w | h << 16}, {0x30, operation}};
}

Words Fill(uint32_t dest, uint32_t destControl, uint32_t w, uint32_t h, uint16_t colour) {
  return {{0x00, destControl}, {0x04, dest},   {0x08, 640},          {0x0C, 0},     {0x20, 0x30},
          {0x24, colour},      {0x28, colour}, {0x2C, w | h << 16}, {0x30, 0x7F0}};
}

Words WithOperation(Words words, uint32_t operation) {
  words.back().second = operation;
  return words;
}

class SimBlitter : public SimDevice {
 protected:
  void SetUp() override {
    SimDevice::SetUp();
    gp2x::NoteMemoryRun(kRun, 4096);
    // Source: 4 pixels per row, value 0x100 * row + column + 1.
    for (uint32_t r = 0; r < 4; r++)
      for (uint32_t c = 0; c < 4; c++) At(kRun)[r * 4 + c] = static_cast<uint16_t>(0x100 * r + c + 1);
  }
  // Framebuffer pixel (x, y) of the second framebuffer.
  static uint16_t Fb(int x, int y) { return At(kFb)[y * 320 + x]; }
};

TEST_F(SimBlitter, CopyPlacesEachSourceRowAtItsDestinationRow) {
  RunOperation(Copy(kFb + 640 * 2 + 4, 0x20, kRun, 0x1A0, 8, 3, 2));
  EXPECT_EQ(Fb(2, 2), 0x001);
  EXPECT_EQ(Fb(4, 2), 0x003);
  EXPECT_EQ(Fb(2, 3), 0x101);
  EXPECT_EQ(Fb(4, 3), 0x103);
  EXPECT_EQ(Fb(5, 2), 0);  // one past the width
  EXPECT_EQ(Fb(2, 4), 0);  // one past the height
  EXPECT_EQ(Fb(1, 2), 0);
  EXPECT_EQ(gp2x::sim::RefusedOperations(), 0);
}

TEST_F(SimBlitter, OddPixelFlagsStartAtTheWordsSecondPixel) {
  // Destination x = 3 is word address +4 with the odd flag; source column 1
  // is the source word with the odd flag.
  RunOperation(Copy(kFb + 4, 0x30, kRun, 0x1B0, 8, 2, 1));
  EXPECT_EQ(Fb(2, 0), 0);
  EXPECT_EQ(Fb(3, 0), 0x002);
  EXPECT_EQ(Fb(4, 0), 0x003);
  EXPECT_EQ(Fb(5, 0), 0);
}

TEST_F(SimBlitter, KeyedCopyLeavesTheDestinationWhereTheSourceIsTheKey) {
  for (int x = 0; x < 4; x++) At(kFb)[x] = 0x7777;
  RunOperation(Copy(kFb, 0x20, kRun, 0x1A0, 8, 4, 1, 0xFCC | 0x0002u << 16));
  EXPECT_EQ(Fb(0, 0), 0x001);
  EXPECT_EQ(Fb(1, 0), 0x7777);
  EXPECT_EQ(Fb(2, 0), 0x003);
  EXPECT_EQ(Fb(3, 0), 0x004);
  // The same key without the key flag is an ordinary copy.
  RunOperation(Copy(kFb, 0x20, kRun, 0x1A0, 8, 4, 1, 0x7CC | 0x0002u << 16));
  EXPECT_EQ(Fb(1, 0), 0x002);
}

TEST_F(SimBlitter, FillWritesThePatternColourAndTheNoOpWritesNothing) {
  RunOperation(Fill(kFb + 640 + 8, 0x30, 3, 2, 0xF81F));
  EXPECT_EQ(Fb(4, 1), 0);
  EXPECT_EQ(Fb(5, 1), 0xF81F);
  EXPECT_EQ(Fb(7, 2), 0xF81F);
  EXPECT_EQ(Fb(8, 1), 0);
  EXPECT_EQ(Fb(5, 3), 0);
  RunOperation(WithOperation(Fill(kFb + 640 + 8, 0x30, 3, 2, 0x1234), 0x7AA));
  EXPECT_EQ(Fb(5, 1), 0xF81F);
}

TEST_F(SimBlitter, RunBitReadsBusyUntilTheOperationHasRun) {
  RunOperation(Fill(kFb, 0x20, 1, 1, 1));
  EXPECT_EQ(gp2x::ReadBlitter(0x34) & 1, 1u);
  EXPECT_EQ(gp2x::ReadBlitter(0x34) & 1, 0u);
  gp2x::sim::SetBlitterStuck(true);
  for (int i = 0; i < 3; i++) EXPECT_EQ(gp2x::ReadBlitter(0x34) & 1, 1u);
}

TEST_F(SimBlitter, OperationsReachingOutsideTheirMemoryAreRefused) {
  struct Case {
    const char* what;
    Words words;
  };
  const Case cases[] = {
      {"fill of the reserved area", Fill(0x03000000, 0x20, 4, 1, 0xFFFF)},
      {"fill past the framebuffer's end", Fill(kFb + 640 * 239, 0x20, 320, 2, 0xFFFF)},
      {"copy from memory no run holds", Copy(kFb, 0x20, 0x02100000, 0x1A0, 8, 4, 1)},
      {"copy whose last source row leaves the run", Copy(kFb, 0x20, kRun + 4096 - 8, 0x1A0, 8, 4, 2)},
      {"copy from below upper memory", Copy(kFb, 0x20, 0x01FFFFF0, 0x1A0, 8, 4, 1)},
      {"copy to a run from a framebuffer", Copy(kRun + 4096, 0x20, kFb, 0x1A0, 640, 1, 1)},
      {"operation the model does not know", WithOperation(Fill(kFb, 0x20, 1, 1, 0), 0x766)},
  };
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    At(kFb)[0] = 0x5555;
    RunOperation(c.words);
    EXPECT_EQ(gp2x::sim::RefusedOperations(), ++refused);
    EXPECT_EQ(At(kFb)[0], 0x5555);
    EXPECT_EQ(gp2x::sim::Record().back().rfind("refused ", 0), 0u);
  }
  // A run given back is no longer a source.
  gp2x::NoteMemoryRun(kRun, 0);
  RunOperation(Copy(kFb, 0x20, kRun, 0x1A0, 8, 1, 1));
  EXPECT_EQ(gp2x::sim::RefusedOperations(), refused + 1);
}

}  // namespace
