// PixelImage: the handheld's image, an RGB565 picture in upper memory with a
// key colour for transparency and one flag per row saying whether that row
// holds a transparent pixel.
//
// Every sprite slot, background layer and font glyph of the handheld
// renderer is one; the software rasterizer textures from its pixels and the
// blitter reads them by physical address. Images are made from decoded
// image buffers or from a rectangle of the back buffer, and drawn into the
// back buffer clipped to the viewport: by one blitter operation while
// blending is off, else pixel by pixel through the current pixel operation.
// Relies on upper memory (upper_memory.h), the video device
// (video_device.h) and the pixel operations. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/image_buffer.h"

// Inclusive bounds of a rectangle in an image buffer.
struct ImageRect {
  int32_t x0, x1, y0, y1;
};

struct PixelImage {
  // The key of a new image, and of one whose upload found no transparency.
  static constexpr uint16_t kNewKey = 0xF810;
  static constexpr uint16_t kNoKey = 0xFFFF;

  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t Key = kNewKey;
  uint8_t HasKey = 0;
  uint16_t* Pixels = nullptr;   // Width x Height, rows top first; null when empty
  uint8_t* RowHasKey = nullptr;  // one flag per row; null when empty

  PixelImage() = default;
  ~PixelImage() { Free(); }
  PixelImage(const PixelImage&) = delete;
  PixelImage& operator=(const PixelImage&) = delete;

  // Gives the storage back; the size becomes 0 x 0, the key stays.
  void Free();
  // Storage for a w x h picture in place of the old, pixels and row flags
  // as they come. False, with the image empty, when upper memory cannot
  // hold it ("Out of memory" on standard output when report is set).
  bool Allocate(int64_t w, int64_t h, bool report);
  // Takes over the other image's storage and size; the other is left empty.
  void TakeFrom(PixelImage& other);
  bool Empty() const { return Pixels == nullptr; }
  uint16_t Pixel(int32_t x, int32_t y) const { return Pixels[static_cast<int64_t>(y) * Width + x]; }
  // True when the pixel counts as transparent: the image has a key and the
  // pixel equals it.
  bool Transparent(uint16_t p) const { return HasKey && p == Key; }

  // Draws the source rectangle (sx0, sy0)-(sx1, sy1), ends exclusive, with
  // its corner (sx0, sy0) at viewport position (x, y).
  void Draw(int32_t x, int32_t y, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1) const;
  // The whole image stretched over the viewport rectangle between the two
  // corners (in either order; never mirrored), nearest neighbour.
  void DrawScaled(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
  // Copies the image to the framebuffer's top-left corner: no viewport, no
  // key; what does not fit the framebuffer is left out.
  void BlitToScreen() const;
  // Makes the image from the back-buffer rectangle that starts at viewport
  // position (x0, y0) and reaches |x0 - x1| right and |y0 - y1| down; what
  // lies outside the viewport holds the key. keyColour is 0xBBGGRR.
  // A rectangle wholly outside leaves a size and no pixels.
  void GrabScreen(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t keyColour);

  // Operations the engine itself does not use, for programs that do.
  // Decodes the file (bitmap reader, then PNG reader) with the key colour
  // and uploads it (the rectangle, or the whole image when null); false
  // with the image empty when it cannot be read.
  bool LoadFile(const char* name, int32_t keyColour, const ImageRect* rect);
  // A copy of the other image's size, pixels, row flags and key flag (the
  // key itself stays); "Out of memory" and an empty image without room.
  void CopyFrom(const PixelImage& other);
  // The whole back buffer, with no row flagged and no key.
  void GrabWholeScreen();
  // A 14 x 14 opaque blue square with a white cross.
  void MakeMarker();
  // Rows become columns: pixel (x, y) moves to (y, x); the row flags are
  // made anew for the new rows. "Out of memory" empties the image.
  void Transpose();
};

// Makes the image from the buffer (the rectangle, or the whole buffer when
// null): pixels of alpha 0 become the key ColourToRgb565(keyColour), and
// their rows are flagged. An image without such pixels gets the key 0xFFFF.
// "Out of memory" on standard output and an empty image when upper memory
// cannot hold it. False when the image is empty afterwards.
bool UploadSpriteImage(PixelImage& image, const ImageBuffer& buffer, int32_t keyColour, const ImageRect* rect);

// The pixels as (blue, green, red) bytes, rows top first; each field's
// bits at the top of its byte. Empty for an empty image.
std::vector<uint8_t> BlueGreenRedBytes(const PixelImage& image);

// Writes the image as a 24-bit bitmap file, every pixel as it is; false
// ("can't open out file" on standard output) when it cannot be written.
bool SaveBmpFile(const PixelImage& image, const char* name);
