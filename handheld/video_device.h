// VideoDevice: the handheld's display. Two 320 x 240 RGB565 framebuffers in
// upper memory are shown in turn (page flip on the vertical sync); the MMSP2
// blitter copies, colour-key copies and fills rectangles of the back buffer
// by physical address. The device also owns the software renderer's 16-bit
// depth buffer and hands it, with the back buffer, to that renderer after
// every flip.
//
// Every blitter operation is synchronous: its words are written, the device
// waits for the blitter to be idle, starts it and waits again, then runs the
// flush operation. Every wait is bounded, so a blitter or a display that
// never answers costs a moment, never the program. Blits and fills are cut
// to the framebuffer before they are programmed.
//
// There is one device, VideoDevice::Video; its clean-up runs at process
// exit. Relies on upper memory (upper_memory.h), the device layer
// (device/gp2x_device.h) and the software rasterizer. Main thread only.
#pragma once

#include <cstdint>

// The pixel operations (pixel_operations.h) that the device selects between.
using PixelOperation = void (*)(uint16_t* pixel, uint16_t colour);
void PixelOpCopy(uint16_t* pixel, uint16_t colour);

class VideoDevice {
 public:
  // The display size the framebuffers have; the only size Open accepts.
  static constexpr int32_t kWidth = 320;
  static constexpr int32_t kHeight = 240;
  static constexpr int32_t kStrideBytes = kWidth * 2;

  // The one device.
  static VideoDevice Video;

  uint8_t SwapAxes = 1;           // GetSize answers height and width while set
  int32_t BlendValue = 0;         // -255..255, see SetBlendMode
  uint16_t* FrontBuffer = nullptr;  // the framebuffer on show
  int32_t DeviceFile = 0;         // a device descriptor, closed when not 0
  int32_t Width = 0, Height = 0;  // framebuffer size; Width is the pitch
  int32_t ViewX = 0, ViewY = 0, ViewWidth = 0, ViewHeight = 0;  // 2D viewport
  int32_t PixelCount = 0;          // Width x Height
  uint16_t* BackBuffer = nullptr;  // the framebuffer being drawn; null until Open
  uint16_t* DepthBuffer = nullptr;  // Width x Height entries in upper memory
  PixelOperation PixelOp = PixelOpCopy;  // the current pixel operation
  uint16_t* LastPixel = nullptr;  // the pixel the last GetPixel read, or null

  // Physical addresses of the framebuffer on show and of the one drawn.
  static uint32_t FrontPhysical;
  static uint32_t BackPhysical;
  // Registers 0x0904 and 0x090A as they were before Open changed them.
  static uint16_t SavedRegisters[2];

  VideoDevice() = default;
  // The clean-up: gives the depth buffer back, restores the display
  // registers and closes upper memory.
  ~VideoDevice();
  VideoDevice(const VideoDevice&) = delete;
  VideoDevice& operator=(const VideoDevice&) = delete;

  // Maps and programs the display: opens upper memory, maps the registers
  // and framebuffers, shows the first framebuffer, clears the second (the
  // back buffer) and gets the depth buffer. Only 320 x 240 is supported.
  // False when the display could not be had (a message on standard output);
  // the device then stays closed and draws nothing.
  bool Open(int32_t width, int32_t height, int32_t swapAxes);
  // The first steps of the clean-up only: forgets the back buffer and gives
  // the depth buffer back.
  void Close();
  // True between a successful Open and Close.
  bool IsOpen() const { return BackBuffer != nullptr; }

  // Shows the back buffer at the next vertical sync and makes the other
  // framebuffer the back buffer; blending is off again afterwards.
  void Flip();
  // Flip without handing the buffers to the software renderer or resetting
  // the pixel operation.
  void SwapBuffers();
  // Shows the first framebuffer again when the second is on show.
  void ShowFirstBuffer();
  // Width and height, swapped while SwapAxes is set.
  void GetSize(int32_t* width, int32_t* height) const;

  // The blitter. Positions are framebuffer pixels of the back buffer; the
  // rectangle is cut to the framebuffer, and the source moves with a cut
  // left or top edge. Sources are physical addresses of upper memory with
  // rows sourceStrideBytes apart.
  void ClearBackBuffer();
  void BlitCopy(uint32_t sourcePhysical, int32_t sourceX, int32_t sourceY, int32_t sourceStrideBytes, int32_t x,
                int32_t y, int32_t width, int32_t height);
  // The same copy, leaving destination pixels where the source pixel is key.
  void BlitColourKey(uint32_t sourcePhysical, int32_t sourceX, int32_t sourceY, int32_t sourceStrideBytes,
                     int32_t x, int32_t y, int32_t width, int32_t height, uint16_t key);
  // A filled rectangle, without the viewport.
  void BlitFill(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour);
  // Waits for the blitter, then runs the flush operation.
  void FlushBlitter();

  // The display clock divider for a refresh factor f (register 0x0910).
  void SetDisplayDivider(uint32_t f);
  // Turns a Width x Height picture a quarter turn in place: pixel (x, y)
  // goes to row Width - 1 - x, column y of a picture Height pixels wide.
  void RotateBuffer(uint16_t* pixels);

  // Blending and back-buffer drawing, defined with the pixel operations
  // (pixel_operations.cpp): the blend setting, a rectangle and a line in
  // viewport coordinates, and the pixel query.
  void SetBlendMode(int32_t value);
  void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour);
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
  uint16_t GetPixel(int32_t x, int32_t y);
};

// How long the device waits for the blitter to become idle and for the
// vertical sync before it goes on regardless.
constexpr int32_t kBlitterWaitPolls = 1 << 20;
constexpr double kVsyncWaitMs = 50.0;
