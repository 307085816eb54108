// The video device on the simulated GP2X: the words it writes for each
// operation, blits that are pixel-exact and cut at every edge, the flip on
// the vertical sync, and the bounded waits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/gp2x_device.h"
#include "device/sim/gp2x_sim.h"
#include "softraster/pipeline/render_context.h"
#include "upper_memory.h"
#include "temp_folder.h"
#include "video_device.h"

namespace {

using gp2x::sim::RegisterWrite;

// A pixel operation that writes the inverted colour, so the test can see Flip put back the default
// one.
void NotCopy(uint16_t* pixel, uint16_t colour) { *pixel = static_cast<uint16_t>(~colour); }

// Each test starts from a closed device and closed upper memory, a headless simulator on the
// virtual clock that traces every register write, and a fresh 320 x 240 opening whose output is
// kept in Printed.
class Video : public ::testing::Test {
 protected:
  // The shared device object, so state carries over between tests unless SetUp closes it.
  VideoDevice& d = VideoDevice::Video;

  void SetUp() override {
    d.Close();
    CloseUpperMemory();
    gp2x::sim::Settings settings;
    settings.headless = settings.virtualClock = true;
    ASSERT_TRUE(gp2x::sim::Configure(settings));
    gp2x::sim::SetTracing(true);
    testing::internal::CaptureStdout();
    const bool open = d.Open(320, 240, 0);
    Printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(open);
  }
  void TearDown() override { d.Close(); }

  // The blitter words written since the trace was cleared, without the
  // flush operation that follows every drawing operation.
  static std::vector<RegisterWrite> BlitterWords() {
    // Keeps only blitter writes; display-register writes in the same trace are dropped.
    std::vector<RegisterWrite> words;
    for (const RegisterWrite& w : gp2x::sim::Trace())
      if (w.blitter) words.push_back(w);
    return words;
  }
  static std::vector<RegisterWrite> FlushWords() {
    // The fixed sequence expected after every operation's start word. Its 0x04 word is the front
    // framebuffer's physical address 0x03101000.
    return {{true, 0x00, 0x60},       {true, 0x04, 0x03101000}, {true, 0x08, 4},
            {true, 0x0C, 0x120},      {true, 0x20, 0x30},       {true, 0x24, 0xFFFFFFFF},
            {true, 0x28, 0xFFFFFFFF}, {true, 0x2C, 0x10020},    {true, 0x30, 0x7AA},
            {true, 0x34, 1}};
  }
  static std::vector<RegisterWrite> WithFlush(std::vector<RegisterWrite> words) {
    // The 0x34 = 1 word starts the operation itself, so the lists the tests give hold only the
    // set-up words.
    words.push_back({true, 0x34, 1});
    const std::vector<RegisterWrite> flush = FlushWords();
    words.insert(words.end(), flush.begin(), flush.end());
    return words;
  }
  // A source image in upper memory: w x h pixels, rows strideBytes apart.
  static uint16_t* Image(int w, int h, int strideBytes) {
    // Upper memory is used so that UpperToPhysical yields an address the simulated blitter
    // accepts. Each pixel is 0x0800 * row + column + 1: never 0, and distinct while rows stay
    // under 32 and columns under 2047.
    auto* p = static_cast<uint16_t*>(UpperMalloc(int64_t{strideBytes} * h));
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) p[y * strideBytes / 2 + x] = static_cast<uint16_t>(0x0800 * y + x + 1);
    return p;
  }
  std::string Printed;
};

TEST_F(Video, OpenShowsTheFirstFramebufferAndClearsTheSecond) {
  EXPECT_NE(Printed.find("BackBuffer is "), std::string::npos);
  // The blitter as this process reaches it, not its physical address.
  ASSERT_NE(gp2x::BlitterMapping(), nullptr);
  char blitter[64];
  // Formats the mapping pointer the same way the opening prints it, so the exact line can be
  // searched for.
  std::snprintf(blitter, sizeof blitter, "Got blitter at: %p\n", const_cast<void*>(gp2x::BlitterMapping()));
  EXPECT_NE(Printed.find(blitter), std::string::npos) << Printed;
  EXPECT_EQ(Printed.find("0xe0020000"), std::string::npos) << Printed;
  // The front framebuffer is at 0x03101000 and the back one at 0x03381000. Their low and high
  // halves are stored in 0x2912/0x2914 and 0x290E/0x2910.
  EXPECT_EQ(VideoDevice::FrontPhysical, 0x03101000u);
  EXPECT_EQ(VideoDevice::BackPhysical, 0x03381000u);
  EXPECT_EQ(gp2x::ReadRegister(0x2912), 0x1000);
  EXPECT_EQ(gp2x::ReadRegister(0x2914), 0x0310);
  EXPECT_EQ(gp2x::ReadRegister(0x290E), 0x1000);
  EXPECT_EQ(gp2x::ReadRegister(0x2910), 0x0310);
  EXPECT_EQ(gp2x::ReadRegister(0x0910), 0x5904);
  EXPECT_EQ(gp2x::ReadRegister(0x090A), 0xFFFF);
  // Opening sets bit 0x0400 on top of the saved register value.
  EXPECT_EQ(gp2x::ReadRegister(0x0904), VideoDevice::SavedRegisters[0] | 0x0400);
  EXPECT_EQ(gp2x::sim::ShownAddress(), 0x03101000u);
  EXPECT_EQ(d.BackBuffer, gp2x::sim::PixelsAt(0x03381000));
  // The depth buffer lives in upper memory at two bytes per pixel: 153600 bytes.
  EXPECT_EQ(GetUpperSize(d.DepthBuffer), 320 * 240 * 2);

  // Opened again over a back buffer full of colour: it is black again.
  std::fill(d.BackBuffer, d.BackBuffer + 320 * 240, 0xFFFF);
  ASSERT_TRUE(d.Open(320, 240, 1));
  EXPECT_EQ(std::count(d.BackBuffer, d.BackBuffer + 320 * 240, 0), 320 * 240);
  // What the clean-up restores is still from before the first opening.
  EXPECT_EQ(VideoDevice::SavedRegisters[0] & 0x0400, 0);
  EXPECT_NE(VideoDevice::SavedRegisters[1], 0xFFFF);
  int32_t w = 0, h = 0;
  d.GetSize(&w, &h);
  // Width and height are reported swapped.
  EXPECT_EQ(std::pair(w, h), std::pair(240, 320));
  EXPECT_EQ(gp2x::sim::RefusedOperations(), 0);
}

TEST_F(Video, OnlyTheDisplaysOwnSizeOpens) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(d.Open(640, 480, 0));
  EXPECT_FALSE(d.Open(0, 0, 0));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("not 640 x 480"), std::string::npos);
  // A refused Open leaves the display that was already open in place.
  EXPECT_TRUE(d.IsOpen());  // the display it had stays
  // Closed, there is nothing to draw on and nothing happens.
  d.Close();
  // Once the device is closed, drawing and flipping write no registers and show no new frame.
  const uint32_t shows = gp2x::sim::ShowCount();
  gp2x::sim::ClearTrace();
  d.ClearBackBuffer();
  d.BlitFill(0, 0, 10, 10, 0xFFFF);
  d.Flip();
  EXPECT_TRUE(gp2x::sim::Trace().empty());
  EXPECT_EQ(gp2x::sim::ShowCount(), shows);
}

TEST_F(Video, FlipsAlternateTheShownAddressAtTheVerticalSync) {
  struct Expected {
    uint16_t low, high;
  };
  // Opening shows the front buffer, so the first Flip shows 0x0338xxxx and later flips alternate
  // between the two.
  for (const Expected e : {Expected{0x1000, 0x0338}, Expected{0x1000, 0x0310}, Expected{0x1000, 0x0338}}) {
    gp2x::sim::ClearTrace();
    d.Flip();
    std::vector<RegisterWrite> registers;
    for (const RegisterWrite& w : gp2x::sim::Trace())
      if (!w.blitter) registers.push_back(w);
    EXPECT_EQ(registers, (std::vector<RegisterWrite>{{false, 0x2912, e.low}, {false, 0x2914, e.high}}));
    // The address changed as the vertical-sync bit came up.
    const double phase = std::fmod(gp2x::NowMs(), gp2x::sim::kRefreshPeriodMs);
    EXPECT_LT(phase, 0.1);
  }
  // After three flips the buffers have swapped an odd number of times.
  EXPECT_EQ(gp2x::sim::ShownAddress(), 0x03381000u);
  EXPECT_EQ(d.FrontBuffer, gp2x::sim::PixelsAt(0x03381000));
  EXPECT_EQ(d.BackBuffer, gp2x::sim::PixelsAt(0x03101000));
}

TEST_F(Video, TheSoftwareRendererDrawsIntoTheBackBuffer) {
  // The software renderer's colour and depth buffers must follow the back buffer through every
  // flip.
  const swr::RenderContext& c = swr::Context();
  EXPECT_EQ(c.ColourBuffer, d.BackBuffer);
  EXPECT_EQ(c.DepthBuffer, d.DepthBuffer);
  EXPECT_EQ(c.Pitch, 320);
  EXPECT_EQ(c.BufferHeight, 240);
  for (int i = 0; i < 3; i++) {
    d.Flip();
    EXPECT_EQ(c.ColourBuffer, d.BackBuffer);
    EXPECT_EQ(c.DepthBuffer, d.DepthBuffer);
  }
}

TEST_F(Video, BlendingEndsWithTheFrame) {
  // Non-default values that Flip must reset to PixelOpCopy and 0.
  d.PixelOp = NotCopy;
  d.BlendValue = -128;
  d.Flip();
  EXPECT_EQ(d.PixelOp, &PixelOpCopy);
  EXPECT_EQ(d.BlendValue, 0);
}

TEST_F(Video, CopyAndKeyedCopyWriteTheirWords) {
  uint16_t* image = Image(8, 8, 16);
  const uint32_t source = UpperToPhysical(image);
  gp2x::sim::ClearTrace();
  // The arguments are the physical source, source x and y, source stride in bytes, destination x
  // and y, width and height. Addresses are written rounded down to 4 bytes, with an odd pixel
  // flagged by bit 0x10: destination x 3 is byte 6, so the word is back + 4 and 0x00 holds 0x30.
  // Source x 1 gives source + 0 and 0x0C holds 0x1B0. Word 0x2C packs width | height << 16.
  d.BlitCopy(source, 1, 0, 16, 3, 0, 4, 2);
  EXPECT_EQ(BlitterWords(), WithFlush({{true, 0x04, 0x03381000 + 4},
                                       {true, 0x00, 0x30},
                                       {true, 0x08, 640},
                                       {true, 0x10, source},
                                       {true, 0x14, 16},
                                       {true, 0x20, 0},
                                       {true, 0x0C, 0x1B0},
                                       {true, 0x30, 0x7CC},
                                       {true, 0x2C, 4 | 2 << 16}}));
  gp2x::sim::ClearTrace();
  // This time destination and source (byte 16 + 4) are both even, so the flags are clear. The key
  // sits in the upper half of word 0x30.
  d.BlitColourKey(source, 2, 1, 16, 4, 2, 3, 3, 0xF810);
  EXPECT_EQ(BlitterWords(), WithFlush({{true, 0x04, 0x03381000 + 2 * 640 + 8},
                                       {true, 0x00, 0x20},
                                       {true, 0x08, 640},
                                       {true, 0x10, source + 16 + 4},
                                       {true, 0x14, 16},
                                       {true, 0x20, 0},
                                       {true, 0x0C, 0x1A0},
                                       {true, 0x30, 0xF8100FCC},
                                       {true, 0x2C, 3 | 3 << 16}}));
}

TEST_F(Video, TheSourcesOddFlagComesFromThePixelAddress) {
  // A 41-pixel-wide image: its second row starts halfway into a word.
  uint16_t* image = Image(41, 2, 82);
  gp2x::sim::ClearTrace();
  d.BlitCopy(UpperToPhysical(image), 0, 1, 82, 0, 0, 41, 1);
  const std::vector<RegisterWrite> words = BlitterWords();
  ASSERT_GE(words.size(), 7u);
  // Row 1 starts at byte 82, which is written as 80 with the source odd flag set.
  EXPECT_EQ(words[3], (RegisterWrite{true, 0x10, UpperToPhysical(image) + 80}));
  EXPECT_EQ(words[6], (RegisterWrite{true, 0x0C, 0x1B0}));
  // Despite the rounding, the pixels land exactly.
  for (int x = 0; x < 41; x++) ASSERT_EQ(d.BackBuffer[x], image[41 + x]) << x;
}

TEST_F(Video, FillAndClearWriteTheirWords) {
  gp2x::sim::ClearTrace();
  // Fill at (5, 1): byte 640 + 10 rounds down to 640 + 8 with the odd flag. The colour goes into
  // both 0x24 and 0x28.
  d.BlitFill(5, 1, 10, 2, 0x07E0);
  EXPECT_EQ(BlitterWords(), WithFlush({{true, 0x04, 0x03381000 + 640 + 8},
                                       {true, 0x00, 0x30},
                                       {true, 0x08, 640},
                                       {true, 0x0C, 0},
                                       {true, 0x20, 0x30},
                                       {true, 0x24, 0x07E0},
                                       {true, 0x28, 0x07E0},
                                       {true, 0x2C, 10 | 2 << 16},
                                       {true, 0x30, 0x7F0}}));
  // The filled span starts and ends exactly at columns 5 and 14.
  EXPECT_EQ(d.BackBuffer[320 + 4], 0);
  EXPECT_EQ(d.BackBuffer[320 + 5], 0x07E0);
  EXPECT_EQ(d.BackBuffer[2 * 320 + 14], 0x07E0);
  EXPECT_EQ(d.BackBuffer[2 * 320 + 15], 0);
  gp2x::sim::ClearTrace();
  // Clearing is a zero fill of the whole 320 x 240 from an even start.
  d.ClearBackBuffer();
  EXPECT_EQ(BlitterWords(), WithFlush({{true, 0x04, 0x03381000},
                                       {true, 0x00, 0x20},
                                       {true, 0x08, 640},
                                       {true, 0x20, 0x30},
                                       {true, 0x24, 0},
                                       {true, 0x28, 0},
                                       {true, 0x2C, 320 | 240 << 16},
                                       {true, 0x30, 0x3F0}}));
  EXPECT_EQ(std::count(d.BackBuffer, d.BackBuffer + 320 * 240, 0), 320 * 240);
}

// The picture a blit must leave: the source rectangle placed at (x, y),
// cut to the framebuffer, key pixels skipped.
std::vector<uint16_t> Expected(const std::vector<uint16_t>& before, const uint16_t* image, int w, int h, int x,
                               int y, bool keyed, uint16_t key) {
  // A plain pixel-by-pixel model of the blit to compare the device's result against.
  std::vector<uint16_t> after = before;
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      const int fx = x + c, fy = y + r;
      const uint16_t p = image[r * w + c];
      if (fx < 0 || fy < 0 || fx >= 320 || fy >= 240 || (keyed && p == key)) continue;
      after[fy * 320 + fx] = p;
    }
  return after;
}

TEST_F(Video, BlitsAreCutAtEveryEdgeOfTheFramebuffer) {
  constexpr int w = 7, h = 5;
  uint16_t* image = Image(w, h, w * 2);
  // A middle pixel is the key, so a keyed blit skips exactly one interior pixel.
  const uint16_t key = image[2 * w + 3];
  // The places cover each edge partly crossed, the corners, exact fits, and rectangles wholly off
  // screen on every side.
  const int places[][2] = {{-3, 10}, {316, 10}, {10, -2}, {10, 237}, {-4, -3}, {317, 238}, {-6, 235},
                           {0, 0},   {313, 235}, {320, 10}, {-7, 10}, {10, 240}, {10, -5}, {400, -400}};
  for (bool keyed : {false, true})
    for (const auto& place : places) {
      SCOPED_TRACE(std::to_string(place[0]) + "," + std::to_string(place[1]) + (keyed ? " keyed" : ""));
      // Filling with i * 7 makes every pixel the blit must leave alone checkable.
      for (int i = 0; i < 320 * 240; i++) d.BackBuffer[i] = static_cast<uint16_t>(i * 7);
      const std::vector<uint16_t> before(d.BackBuffer, d.BackBuffer + 320 * 240);
      if (keyed) d.BlitColourKey(UpperToPhysical(image), 0, 0, w * 2, place[0], place[1], w, h, key);
      else d.BlitCopy(UpperToPhysical(image), 0, 0, w * 2, place[0], place[1], w, h);
      const std::vector<uint16_t> after(d.BackBuffer, d.BackBuffer + 320 * 240);
      EXPECT_EQ(after, Expected(before, image, w, h, place[0], place[1], keyed, key));
    }
  for (int i = 0; i < 320 * 240; i++) d.BackBuffer[i] = 0;
  // Of the 10 x 10 fill at (-5, 238), only 5 columns by 2 rows are on screen.
  d.BlitFill(-5, 238, 10, 10, 0x1234);
  EXPECT_EQ(std::count(d.BackBuffer, d.BackBuffer + 320 * 240, 0x1234), 5 * 2);
  // 2 columns by 1 row remain of this fill.
  d.BlitFill(318, -1, 5, 2, 0x4321);
  EXPECT_EQ(std::count(d.BackBuffer, d.BackBuffer + 320 * 240, 0x4321), 2 * 1);
  // No operation was refused, so cut blits never reached outside the memory the device allows.
  EXPECT_EQ(gp2x::sim::RefusedOperations(), 0);
}

TEST_F(Video, ABlitFromMemoryNoLongerHeldIsRefusedByTheDevice) {
  uint16_t* image = Image(4, 4, 8);
  const uint32_t source = UpperToPhysical(image);
  // Once the image is freed, its physical address no longer belongs to upper memory, and the
  // device refuses the copy.
  UpperFree(image);
  testing::internal::CaptureStderr();
  d.BlitCopy(source, 0, 0, 8, 0, 0, 4, 4);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gp2x::sim::RefusedOperations(), 1);
  EXPECT_EQ(d.BackBuffer[0], 0);
}

TEST_F(Video, WaitsForAStuckBlitterOrDisplayEnd) {
  // A stuck blitter ends in a bounded wait and a message instead of hanging.
  gp2x::sim::SetBlitterStuck(true);
  testing::internal::CaptureStdout();
  d.BlitFill(0, 0, 4, 4, 0xFFFF);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("blitter did not finish"), std::string::npos);
  gp2x::sim::SetBlitterStuck(false);

  gp2x::sim::SetVsyncStuck(true);
  // With the sync stuck, Flip waits longer than kVsyncWaitMs but less than three times that, then
  // shows the buffer anyway.
  const double before = gp2x::NowMs();
  d.Flip();
  const double waited = gp2x::NowMs() - before;
  EXPECT_GT(waited, kVsyncWaitMs);
  EXPECT_LT(waited, 3 * kVsyncWaitMs);
  EXPECT_EQ(gp2x::sim::ShownAddress(), 0x03381000u);  // shown all the same
}

TEST_F(Video, RotationTurnsAQuarterAndLargePicturesLeaveTheScratchAlone) {
  // The device is shared, so its size is saved here and restored below.
  const int32_t savedW = d.Width, savedH = d.Height;
  d.Width = 3;
  d.Height = 2;
  uint16_t small[6] = {1, 2, 3, 4, 5, 6};  // rows (1 2 3) (4 5 6)
  // A quarter turn of the 3 x 2 picture into 2 x 3: its rows become (3 6), (2 5), (1 4).
  d.RotateBuffer(small);
  EXPECT_EQ(std::vector<uint16_t>(small, small + 6), (std::vector<uint16_t>{3, 6, 2, 5, 1, 4}));
  // 280 x 280 holds more than a framebuffer: it must not go through the
  // framebuffer-sized scratch (the sanitizers watch that buffer).
  d.Width = d.Height = 280;
  std::vector<uint16_t> big(280 * 280);
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint16_t>(i);
  d.RotateBuffer(big.data());
  // The source pixel at row 9, column 5 moves to row 280 - 1 - 5, column 9.
  EXPECT_EQ(big[(280 - 1 - 5) * 280 + 9], static_cast<uint16_t>(9 * 280 + 5));
  d.Width = savedW;
  d.Height = savedH;
}

TEST_F(Video, CleanUpRestoresTheDisplayRegisters) {
  // The shared device is closed so that the local one can open the hardware.
  d.Close();
  {
    VideoDevice local;
    ASSERT_TRUE(local.Open(320, 240, 0));
    // Capturing starts inside the scope, so only what the destructor prints is caught.
    testing::internal::CaptureStdout();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cleaning up...");
  EXPECT_EQ(gp2x::ReadRegister(0x0904), VideoDevice::SavedRegisters[0]);
  EXPECT_EQ(gp2x::ReadRegister(0x090A), VideoDevice::SavedRegisters[1]);
  // Clean-up leaves 0x0910 at 0x4904, while opening had set it to 0x5904.
  EXPECT_EQ(gp2x::ReadRegister(0x0910), 0x4904);
  // Clean-up also closes upper memory.
  EXPECT_EQ(UpperMemoryBase, nullptr);
  // Sets 0x0910 even with no device open.
  d.SetDisplayDivider(80);
  EXPECT_EQ(gp2x::ReadRegister(0x0910), 0x1804);
}

// The simulation's frame dumps are its own files: the program's file
// lookup, which says on standard output how each of the program's opens
// went, has no part in them.
TEST(SimulatedDisplay, FrameDumpsPrintNothingOnTheProgramsOutput) {
  test_support::TempFolder folder;
  gp2x::sim::Settings settings;
  settings.headless = settings.virtualClock = true;
  settings.framesDir = folder / "frames";
  ASSERT_TRUE(gp2x::sim::Configure(settings));
  // Only the memory device and the registers are opened, not the video device, so the display
  // writes below come straight from the test.
  ASSERT_TRUE(gp2x::OpenMemoryDevice() && gp2x::MapRegisters());
  testing::internal::CaptureStdout();
  // Each pass shows a framebuffer address, and each showing dumps one frame, numbered from 0.
  for (uint32_t address : {gp2x::kFramebuffer0, gp2x::kFramebuffer1, gp2x::kFramebuffer0}) {
    gp2x::WriteRegister(0x2912, static_cast<uint16_t>(address));
    gp2x::WriteRegister(0x2914, static_cast<uint16_t>(address >> 16));
  }
  // Flushing stdout first means anything still buffered would be caught.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (const char* name : {"frame-000000", "frame-000001", "frame-000002"}) {
    // Each frame is written both as raw RGB565 (320 x 240 x 2 bytes) and as a PNG.
    EXPECT_EQ(test_support::ReadBytes(folder / (std::string("frames/") + name + ".rgb565")).size(), 320u * 240u * 2u)
        << name;
    EXPECT_EQ(test_support::ReadBytes(folder / (std::string("frames/") + name + ".png")).rfind("\x89PNG", 0), 0u)
        << name;
  }
}

}  // namespace
