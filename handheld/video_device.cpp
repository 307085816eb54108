/*
 * Drives the handheld display and its blitter through the device layer's register and blitter
 * writes. Open maps the registers and both framebuffers, saves two display registers once, sets up
 * framebuffer 0 to be shown and framebuffer 1 to be drawn, clears it, and takes the depth buffer
 * from upper memory; the destructor writes the saved registers back. Each drawing operation writes
 * its blitter words, then RunBlitter waits, starts and waits again, and RunFlush runs a fixed
 * small operation. SwapBuffers exchanges the front and back addresses and pointers and writes the
 * new front address after a vertical-sync edge, and Flip then gives the new back buffer to the
 * software rasterizer.
 */
#include "video_device.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "device/gp2x_device.h"
#include "softraster/pipeline/render_context.h"
#include "upper_memory.h"

VideoDevice VideoDevice::Video;
// Framebuffer 0 starts as the one shown and framebuffer 1 as the one drawn; SwapBuffers exchanges
// these two addresses.
uint32_t VideoDevice::FrontPhysical = gp2x::kFramebuffer0;
uint32_t VideoDevice::BackPhysical = gp2x::kFramebuffer1;
uint16_t VideoDevice::SavedRegisters[2] = {0, 0};

namespace {

// Display registers (16-bit, byte offsets in the register block).
enum : uint32_t {
  kDisplayControl = 0x0904,
  kDisplayEnable = 0x090A,
  kDisplayClock = 0x0910,
  kVsyncStatus = 0x1182,
  // The shown framebuffer's address is written as two 16-bit halves; SwapBuffers writes both
  // halves, and Open also copies each half into its second register.
  kShownLow = 0x2912,
  kShownHigh = 0x2914,
  kShownLow2 = 0x290E,
  kShownHigh2 = 0x2910,
};
// The bit of kVsyncStatus that WaitForVsyncBit polls.
constexpr uint16_t kVsyncBit = 0x10;

// Blitter words (byte offsets from the blitter's block).
enum : uint32_t {
  kDestControl = 0x00,
  kDestAddress = 0x04,
  kDestStride = 0x08,
  kSourceControl = 0x0C,
  kSourceAddress = 0x10,
  kSourceStride = 0x14,
  kPatternControl = 0x20,
  kPatternForeground = 0x24,
  kPatternBackground = 0x28,
  kSize = 0x2C,
  kOperation = 0x30,
  kRun = 0x34,
};

// The first pixel of a rectangle is the second half of its 32-bit word.
constexpr uint32_t OddPixelFlag(uint32_t address) { return (address & 2) << 3; }
// Width goes in the low 16 bits and height in the high 16: 320 x 240 gives 0x00F00140. Callers
// pass either fixed sizes or sizes that ClipToFramebuffer has kept within the framebuffer.
constexpr uint32_t SizeWord(int64_t width, int64_t height) {
  return static_cast<uint32_t>(width) | static_cast<uint32_t>(height) << 16;
}

// True once the registers have been mapped: the clean-up has something to
// restore.
bool RegistersReady = false;
// Set by the first Open and cleared by the destructor, so a reopening keeps the values from before
// the first Open.
bool RegistersSaved = false;
// Kept across Close and later Opens, while FrontBuffer is mapped again on each Open.
uint16_t* SecondFramebuffer = nullptr;  // mapped once per process

// Polls the blitter until it is idle, at most kBlitterWaitPolls times; a
// blitter that never finishes is reported once per wait.
void WaitForBlitter() {
  // Bit 0 of kRun reads 1 while the blitter is busy; after kBlitterWaitPolls busy reads the wait
  // gives up with a message, and the caller goes on.
  for (int32_t polls = 0; polls < kBlitterWaitPolls; polls++)
    if (!(gp2x::ReadBlitter(kRun) & 1)) return;
  std::puts("blitter did not finish");
}

// The blitter's words are written; start it and wait for it.
void RunBlitter() {
  // The first wait keeps a start from being written while an earlier operation is still running;
  // the second wait makes the call synchronous.
  WaitForBlitter();
  gp2x::WriteBlitter(kRun, 1);
  WaitForBlitter();
}

// The operation the device runs after every drawing operation.
void RunFlush() {
  // Rewrites the destination, stride, pattern, size and operation words, so each drawing operation
  // writes all of its own words before starting.
  gp2x::WriteBlitter(kDestControl, 0x60);
  gp2x::WriteBlitter(kDestAddress, gp2x::kFramebuffer0);
  gp2x::WriteBlitter(kDestStride, 4);
  gp2x::WriteBlitter(kSourceControl, 0x120);
  gp2x::WriteBlitter(kPatternControl, 0x30);
  gp2x::WriteBlitter(kPatternForeground, 0xFFFFFFFF);
  gp2x::WriteBlitter(kPatternBackground, 0xFFFFFFFF);
  gp2x::WriteBlitter(kSize, SizeWord(32, 1));
  gp2x::WriteBlitter(kOperation, 0x7AA);
  RunBlitter();
}

// Polls the vertical-sync bit until it reads `set`, for at most
// kVsyncWaitMs of the device clock.
void WaitForVsyncBit(bool set) {
  // The bound is on elapsed device time, not on the number of reads; once kVsyncWaitMs has passed,
  // the wait returns without the bit having changed.
  const double start = gp2x::NowMs();
  while (((gp2x::ReadRegister(kVsyncStatus) & kVsyncBit) != 0) != set)
    if (gp2x::NowMs() - start > kVsyncWaitMs) return;
}

// Cuts the rectangle (x, y, width, height) to the framebuffer; the source
// position moves with a cut left or top edge. False when nothing is left.
bool ClipToFramebuffer(const VideoDevice& d, int64_t& sx, int64_t& sy, int64_t& x, int64_t& y, int64_t& w,
                       int64_t& h) {
  // A cut left edge shrinks the width and moves the source by the same amount: x = -5 with width
  // 20 becomes x = 0, width 15, sx + 5.
  if (x < 0) {
    sx -= x;
    w += x;
    x = 0;
  }
  if (y < 0) {
    sy -= y;
    h += y;
    y = 0;
  }
  // A rectangle that starts past the right or bottom edge ends up with w or h at zero or below and
  // is refused.
  if (x + w > d.Width) w = d.Width - x;
  if (y + h > d.Height) h = d.Height - y;
  return w > 0 && h > 0;
}

void CopyRectangle(const VideoDevice& d, uint32_t source, int32_t sourceX, int32_t sourceY, int32_t stride,
                   int32_t x, int32_t y, int32_t width, int32_t height, uint32_t operation) {
  // A closed device or a source stride of zero or less draws nothing.
  if (!d.IsOpen() || stride <= 0) return;
  // Everything is widened to 64 bits, so the clipping sums cannot overflow on extreme int32
  // inputs.
  int64_t sx = sourceX, sy = sourceY, fx = x, fy = y, w = width, h = height;
  if (!ClipToFramebuffer(d, sx, sy, fx, fy, w, h)) return;
  // Addresses are in bytes: with two bytes per pixel and 640 per row, (10, 2) is BackPhysical +
  // 1280 + 20.
  const uint32_t dest = VideoDevice::BackPhysical + static_cast<uint32_t>(fy * VideoDevice::kStrideBytes + fx * 2);
  const uint32_t from = source + static_cast<uint32_t>(sy * stride + sx * 2);
  gp2x::WriteBlitter(kDestAddress, dest & ~3u);
  // The address is rounded down to a 32-bit word, and 0x10 marks a start on its second pixel: an
  // address ending in 2 gives 0x20 | 0x10 = 0x30.
  gp2x::WriteBlitter(kDestControl, 0x20 | OddPixelFlag(dest));
  gp2x::WriteBlitter(kDestStride, VideoDevice::kStrideBytes);
  gp2x::WriteBlitter(kSourceAddress, from & ~3u);
  gp2x::WriteBlitter(kSourceStride, static_cast<uint32_t>(stride));
  gp2x::WriteBlitter(kPatternControl, 0);
  gp2x::WriteBlitter(kSourceControl, 0x1A0 | OddPixelFlag(from));
  // The caller chooses the operation: BlitCopy passes 0x7CC, BlitColourKey 0xFCC with the key in
  // the upper 16 bits.
  gp2x::WriteBlitter(kOperation, operation);
  gp2x::WriteBlitter(kSize, SizeWord(w, h));
  RunBlitter();
  RunFlush();
}

}  // namespace

bool VideoDevice::Open(int32_t width, int32_t height, int32_t swapAxes) {
  // Any size but the fixed one is refused before upper memory is touched.
  if (width != kWidth || height != kHeight) {
    std::printf("VideoDevice: the display is %d x %d, not %d x %d\n", kWidth, kHeight, width, height);
    return false;
  }
  if (!OpenUpperMemory()) {
    std::puts("VideoDevice: no upper memory");
    return false;
  }
  // Close first gives back any earlier depth buffer and forgets the back buffer, so a second Open
  // starts from the closed state.
  Close();
  SwapAxes = static_cast<uint8_t>(swapAxes != 0);
  PixelCount = width * height;
  Width = ViewWidth = width;
  Height = ViewHeight = height;
  ViewX = ViewY = 0;
  FrontBuffer = nullptr;

  if (!gp2x::MapRegisters()) {
    std::puts("VideoDevice: cannot map the display registers");
    return false;
  }
  // From here the destructor will restore the registers, even if a later step fails.
  RegistersReady = true;
  std::printf("Got blitter at: %p\n", const_cast<void*>(gp2x::BlitterMapping()));
  // Opened again, the registers already hold this device's own values: the
  // ones to restore are those from before the first opening.
  if (!RegistersSaved) {
    SavedRegisters[0] = gp2x::ReadRegister(kDisplayControl);
    SavedRegisters[1] = gp2x::ReadRegister(kDisplayEnable);
    RegistersSaved = true;
  }
  // Display enable is set to all ones, and 0x0400 is added to the control value saved before the
  // first Open.
  gp2x::WriteRegister(kDisplayEnable, 0xFFFF);
  gp2x::WriteRegister(kDisplayControl, static_cast<uint16_t>(SavedRegisters[0] | 0x0400));

  FrontBuffer = static_cast<uint16_t*>(gp2x::MapPhysical(gp2x::kFramebuffer0, gp2x::kFramebufferBytes));
  if (!SecondFramebuffer)
    SecondFramebuffer = static_cast<uint16_t*>(gp2x::MapPhysical(gp2x::kFramebuffer1, gp2x::kFramebufferBytes));
  // BackBuffer is still null, so a mapping failure leaves the device closed.
  if (!FrontBuffer || !SecondFramebuffer) {
    std::puts("VideoDevice: cannot map the framebuffers");
    FrontBuffer = nullptr;
    return false;
  }

  gp2x::WriteRegister(kDisplayClock, 0x5904);
  // Fixed halves go into the shown-address registers, and each half is read back into its second
  // register.
  gp2x::WriteRegister(kShownLow, 0x1000);
  gp2x::WriteRegister(kShownLow2, gp2x::ReadRegister(kShownLow));
  gp2x::WriteRegister(kShownHigh, 0x0310);
  gp2x::WriteRegister(kShownHigh2, gp2x::ReadRegister(kShownHigh));
  // Reset whatever a previous swap left, so framebuffer 1 is drawn again.
  BackPhysical = gp2x::kFramebuffer1;
  FrontPhysical = gp2x::kFramebuffer0;

  gp2x::WriteBlitter(kDestControl, 0x60);
  gp2x::WriteBlitter(kDestAddress, gp2x::kFramebuffer0);
  gp2x::WriteBlitter(kSourceControl, 0x100);
  gp2x::WriteBlitter(kPatternControl, 0);
  gp2x::WriteBlitter(kSize, SizeWord(8, 1));
  gp2x::WriteBlitter(kOperation, 0x3AA);
  // Set before the clear, because ClearBackBuffer does nothing while IsOpen is false.
  BackBuffer = SecondFramebuffer;
  RunBlitter();
  ClearBackBuffer();
  std::printf("BackBuffer is %p (virtual)\n", static_cast<void*>(BackBuffer));

  // Two bytes for each of Width x Height entries: 320 x 240 x 2 = 153600 bytes, which is 150
  // blocks of upper memory.
  DepthBuffer = static_cast<uint16_t*>(UpperMalloc(int64_t{Width} * Height * 2));
  if (!DepthBuffer) {
    std::puts("VideoDevice: no memory for the depth buffer");
    // Forgetting the back buffer makes IsOpen false again.
    BackBuffer = nullptr;
    return false;
  }
  // The software rasterizer draws into the back buffer with the depth buffer.
  swr::ResetContext(BackBuffer, DepthBuffer, Width, Height);
  return true;
}

void VideoDevice::Close() {
  // A descriptor of 0 counts as none, and DeviceFile returns to 0 after closing.
  if (DeviceFile != 0) {
    close(DeviceFile);
    DeviceFile = 0;
  }
  // Clearing BackBuffer is what makes IsOpen false; FrontBuffer and the framebuffer mappings stay.
  BackBuffer = nullptr;
  if (DepthBuffer) {
    UpperFree(DepthBuffer);
    DepthBuffer = nullptr;
  }
}

VideoDevice::~VideoDevice() {
  Close();
  if (!RegistersReady) return;
  std::printf("Cleaning up...");
  gp2x::WriteRegister(kDisplayControl, SavedRegisters[0]);
  gp2x::WriteRegister(kDisplayEnable, SavedRegisters[1]);
  // Cleared so that a later Open saves the registers again.
  RegistersSaved = false;
  // The blitter is allowed to finish before the clock changes and upper memory closes.
  WaitForBlitter();
  gp2x::WriteRegister(kDisplayClock, 0x4904);
  CloseUpperMemory();
}

void VideoDevice::SwapBuffers() {
  if (!IsOpen()) return;
  // The swap happens in memory first; the display keeps showing the old front until the address
  // registers are written below.
  std::swap(FrontPhysical, BackPhysical);
  std::swap(FrontBuffer, BackBuffer);
  WaitForBlitter();
  // The display takes the new address at the start of the vertical blank.
  WaitForVsyncBit(false);
  WaitForVsyncBit(true);
  gp2x::WriteRegister(kShownLow, static_cast<uint16_t>(FrontPhysical));
  gp2x::WriteRegister(kShownHigh, static_cast<uint16_t>(FrontPhysical >> 16));
}

void VideoDevice::Flip() {
  if (!IsOpen()) return;
  SwapBuffers();
  // The rasterizer gets the new back buffer; the pixel operation returns to copy with BlendValue
  // 0.
  swr::SetFrameBuffers(BackBuffer, DepthBuffer);
  PixelOp = PixelOpCopy;
  BlendValue = 0;
}

void VideoDevice::ShowFirstBuffer() {
  // With two framebuffers, one swap brings framebuffer 0 back; when it is already shown, nothing
  // happens.
  if (FrontPhysical != gp2x::kFramebuffer0) SwapBuffers();
}

void VideoDevice::GetSize(int32_t* width, int32_t* height) const {
  *width = SwapAxes ? Height : Width;
  *height = SwapAxes ? Width : Height;
}

void VideoDevice::ClearBackBuffer() {
  if (!IsOpen()) return;
  // Fills the whole back buffer with a zero pattern; there is no clipping, since the size is the
  // framebuffer's own.
  gp2x::WriteBlitter(kDestAddress, BackPhysical);
  gp2x::WriteBlitter(kDestControl, 0x20);
  gp2x::WriteBlitter(kDestStride, kStrideBytes);
  gp2x::WriteBlitter(kPatternControl, 0x30);
  gp2x::WriteBlitter(kPatternForeground, 0);
  gp2x::WriteBlitter(kPatternBackground, 0);
  gp2x::WriteBlitter(kSize, SizeWord(kWidth, kHeight));
  gp2x::WriteBlitter(kOperation, 0x3F0);
  RunBlitter();
  RunFlush();
}

void VideoDevice::BlitCopy(uint32_t sourcePhysical, int32_t sourceX, int32_t sourceY, int32_t sourceStrideBytes,
                           int32_t x, int32_t y, int32_t width, int32_t height) {
  CopyRectangle(*this, sourcePhysical, sourceX, sourceY, sourceStrideBytes, x, y, width, height, 0x7CC);
}

void VideoDevice::BlitColourKey(uint32_t sourcePhysical, int32_t sourceX, int32_t sourceY, int32_t sourceStrideBytes,
                                int32_t x, int32_t y, int32_t width, int32_t height, uint16_t key) {
  // The key fills the upper 16 bits: key 0xF81F gives the operation word 0xF81F0FCC.
  CopyRectangle(*this, sourcePhysical, sourceX, sourceY, sourceStrideBytes, x, y, width, height,
                0xFCC | uint32_t{key} << 16);
}

void VideoDevice::BlitFill(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour) {
  if (!IsOpen()) return;
  // There is no source, so the source offsets are clipped and then unused.
  int64_t sx = 0, sy = 0, fx = x, fy = y, w = width, h = height;
  if (!ClipToFramebuffer(*this, sx, sy, fx, fy, w, h)) return;
  const uint32_t dest = BackPhysical + static_cast<uint32_t>(fy * kStrideBytes + fx * 2);
  gp2x::WriteBlitter(kDestAddress, dest & ~3u);
  gp2x::WriteBlitter(kDestControl, 0x20 | OddPixelFlag(dest));
  gp2x::WriteBlitter(kDestStride, kStrideBytes);
  gp2x::WriteBlitter(kSourceControl, 0);
  gp2x::WriteBlitter(kPatternControl, 0x30);
  // The colour goes into both pattern colour words.
  gp2x::WriteBlitter(kPatternForeground, colour);
  gp2x::WriteBlitter(kPatternBackground, colour);
  gp2x::WriteBlitter(kSize, SizeWord(w, h));
  gp2x::WriteBlitter(kOperation, 0x7F0);
  RunBlitter();
  RunFlush();
}

void VideoDevice::FlushBlitter() {
  // Before Open has mapped the registers there is no blitter to touch.
  if (!RegistersReady) return;
  WaitForBlitter();
  RunFlush();
}

void VideoDevice::SetDisplayDivider(uint32_t f) {
  // In 32-bit unsigned arithmetic, f = 60 gives q = 180000000 / 7372800 = 24, so q - 8 = 16 goes
  // in bits 8 to 15 and the word is 0x1004.
  const uint32_t q = (3000000u * f) / 7372800u;
  gp2x::WriteRegister(kDisplayClock, static_cast<uint16_t>(((q - 8) & 0xFF) << 8 | 0x04));
}

void VideoDevice::RotateBuffer(uint16_t* pixels) {
  if (!pixels || Width <= 0 || Height <= 0) return;
  // The static scratch holds one framebuffer; larger pictures take the heap.
  static uint16_t scratch[kWidth * kHeight];
  const size_t count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  std::vector<uint16_t> heap;
  uint16_t* turned = scratch;
  if (count > sizeof scratch / sizeof scratch[0]) {
    heap.resize(count);
    turned = heap.data();
  }
  for (int32_t y = 0; y < Height; y++)
    for (int32_t x = 0; x < Width; x++)
      turned[static_cast<size_t>(Width - 1 - x) * Height + y] = pixels[static_cast<size_t>(y) * Width + x];
  // The turned picture overwrites the input; Width and Height themselves are left unchanged.
  std::memcpy(pixels, turned, count * sizeof *pixels);
}
