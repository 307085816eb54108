/*
 * Builds and draws RGB565 images held in upper memory, each with a key colour and a per-row flag.
 * UploadSpriteImage fills an image from a decoded RGBA buffer and GrabScreen fills one from the
 * back buffer. Both flag each row that holds a key pixel, so drawing can skip the key test on rows
 * without one. Draw and DrawScaled clip against the viewport given by BackBufferTarget. When
 * blending is off, Draw hands the rectangle to the blitter in one call; when it is on, pixels go
 * one by one through the current pixel operation. Rebuilding starts with Free, so a failed rebuild
 * leaves the image empty.
 */
#include "pixel_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "back_buffer.h"
#include "runtime/image_saving.h"

namespace {


int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void PixelImage::Free() {
  UpperRelease(Pixels);
  UpperRelease(RowHasKey);
  Pixels = nullptr;
  RowHasKey = nullptr;
  // Key keeps its value; only the size and HasKey are reset.
  Width = Height = 0;
  HasKey = 0;
}

bool PixelImage::Allocate(int64_t w, int64_t h, bool report) {
  Free();
  // Both blocks are requested before the size check. Whatever was obtained is handed back on
  // failure, and because Free ran first the image ends empty.
  auto* pixels = static_cast<uint16_t*>(UpperAllocate(w * h * 2));
  auto* rows = static_cast<uint8_t*>(UpperAllocate(h));
  if (w <= 0 || h <= 0 || !pixels || !rows) {
    if (report) std::puts("Out of memory");
    UpperRelease(pixels);
    UpperRelease(rows);
    return false;
  }
  Pixels = pixels;
  RowHasKey = rows;
  Width = static_cast<int32_t>(w);
  Height = static_cast<int32_t>(h);
  return true;
}

void PixelImage::TakeFrom(PixelImage& other) {
  // Taking from itself would free the very storage it is about to take.
  if (&other == this) return;
  // Only storage and size move. Key stays with this image, HasKey stays 0 from Free, and other
  // ends with null pointers and size 0 x 0.
  Free();
  std::swap(Pixels, other.Pixels);
  std::swap(RowHasKey, other.RowHasKey);
  std::swap(Width, other.Width);
  std::swap(Height, other.Height);
}

bool UploadSpriteImage(PixelImage& image, const ImageBuffer& buffer, int32_t keyColour, const ImageRect* rect) {
  image.Free();
  // The key is set before any check, so even a failed upload leaves the requested key on the
  // image.
  image.Key = ColourToRgb565(static_cast<uint32_t>(keyColour));
  if (!buffer.pixels || buffer.width <= 0 || buffer.height <= 0) return false;
  // With a 10 x 8 buffer and rect {2, 20, 1, 5}, x1 is cut to 9, which gives an 8 x 5 image taken
  // from column 2, row 1.
  ImageRect r = rect ? *rect : ImageRect{0, buffer.width - 1, 0, buffer.height - 1};
  if (r.y1 >= buffer.height) r.y1 = buffer.height - 1;
  if (r.x1 >= buffer.width) r.x1 = buffer.width - 1;
  // A rectangle that starts outside the buffer or is empty makes nothing.
  if (r.x0 < 0 || r.y0 < 0 || r.x0 > r.x1 || r.y0 > r.y1) return false;

  const int32_t w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
  if (!image.Allocate(w, h, true)) return false;
  uint16_t* pixels = image.Pixels;
  uint8_t* rows = image.RowHasKey;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = buffer.Pixel(r.x0, r.y0 + y);
    uint16_t* out = pixels + static_cast<int64_t>(y) * w;
    uint8_t keyed = 0;
    for (int32_t x = 0; x < w; ++x, in += 4) {
      // Only alpha 0 becomes the key; any other alpha counts as opaque. Bytes 0, 1 and 2 fill the
      // top, middle and bottom fields, so (255, 128, 0) gives 0xF800 | 0x0400 = 0xFC00.
      if (in[3] != 0) {
        out[x] = static_cast<uint16_t>(((in[0] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[2] >> 3));
      } else {
        out[x] = image.Key;
        keyed = 1;
      }
    }
    // This flag tells Draw whether the row needs the key test.
    rows[y] = keyed;
    image.HasKey |= keyed;
  }
  if (!image.HasKey) image.Key = PixelImage::kNoKey;
  return true;
}

void PixelImage::Draw(int32_t x, int32_t y, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1) const {
  if (!Pixels) return;
  const PixelTarget t = BackBufferTarget();
  if (!t.pixels) return;
  // In 64 bits: positions come from callers and may lie far off screen.
  int64_t left = std::max(sx0, 0), top = std::max(sy0, 0);
  int64_t ex = std::min(Width, sx1), ey = std::min(Height, sy1);
  // ox and oy turn a source column or row into a viewport one, and the four tests pull the span in
  // until it fits the viewport. Example: Width 32, x = -5, sx0 = 0, sx1 = 32 gives ox = -5. left
  // becomes 5, and 27 columns are drawn from source column 5 at the viewport's left edge.
  const int64_t ox = int64_t{x} - sx0, oy = int64_t{y} - sy0;
  if (ex + ox > t.viewWidth) ex = t.viewWidth - ox;
  if (left + ox < 0) left = -ox;
  if (ey + oy > t.viewHeight) ey = t.viewHeight - oy;
  if (top + oy < 0) top = -oy;
  const int64_t w = ex - left, h = ey - top;
  if (w <= 0 || h <= 0) return;
  // fx and fy are framebuffer positions: the viewport offset is added to the clipped viewport
  // position.
  const int32_t fx = static_cast<int32_t>(left + ox + t.viewX), fy = static_cast<int32_t>(top + oy + t.viewY);
  const int32_t sx = static_cast<int32_t>(left), sy = static_cast<int32_t>(top);

  if (!BlendingOn()) {
    BlitFromUpper(Pixels, sx, sy, Width, fx, fy, static_cast<int32_t>(w), static_cast<int32_t>(h), HasKey != 0,
                  Key);
    return;
  }
  const PixelOperation op = CurrentPixelOperation();
  for (int32_t r = 0; r < h; ++r) {
    const uint16_t* in = Pixels + static_cast<int64_t>(sy + r) * Width + sx;
    uint16_t* out = t.pixels + static_cast<int64_t>(fy + r) * t.width + fx;
    // A row without the flag holds no key pixel, so it skips the comparison.
    if (HasKey && RowHasKey[sy + r]) {
      for (int32_t c = 0; c < w; ++c)
        if (in[c] != Key) op(out + c, in[c]);
    } else {
      for (int32_t c = 0; c < w; ++c) op(out + c, in[c]);
    }
  }
}

void PixelImage::DrawScaled(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
  if (!Pixels) return;
  const PixelTarget t = BackBufferTarget();
  if (!t.pixels) return;
  // After the swap, the destination covers columns x0 to x1 - 1 and rows y0 to y1 - 1; a zero
  // width or height draws nothing.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const int64_t dw = int64_t{x1} - x0, dh = int64_t{y1} - y0;
  if (dw == 0 || dh == 0) return;
  // cl and ct skip destination columns and rows that lie left of or above the viewport; colEnd and
  // rowEnd stop at its right and bottom edges.
  const int64_t cl = x0 < 0 ? -int64_t{x0} : 0, ct = y0 < 0 ? -int64_t{y0} : 0;
  const int64_t colEnd = x1 > t.viewWidth ? int64_t{t.viewWidth} - x0 : dw;
  const int64_t rowEnd = y1 > t.viewHeight ? int64_t{t.viewHeight} - y0 : dh;
  if (colEnd <= cl || rowEnd <= ct) return;
  // Nearest neighbour, exact: destination column i takes source column
  // i x Width / dw (16.16 steps of 65536 / dw would drift by a column
  // across the image, and stop at column 0 beyond 65536 pixels).
  const bool blend = BlendingOn();
  const PixelOperation op = CurrentPixelOperation();
  for (int64_t j = ct; j < rowEnd; ++j) {
    const int64_t sy = j * Height / dh;
    const uint16_t* in = Pixels + sy * Width;
    const int64_t base = (int64_t{y0} + t.viewY + j) * t.width + (int64_t{x0} + t.viewX);
    for (int64_t i = cl; i < colEnd; ++i) {
      // Example: Width 4 spread over dw 10 reads source columns 0, 0, 0, 1, 1, 2, 2, 2, 3, 3.
      // Because i stays below dw, the index stays below Width.
      const uint16_t p = in[i * Width / dw];
      // Key pixels are skipped whether or not blending is on; RowHasKey is not consulted here.
      if (HasKey && p == Key) continue;
      if (blend)
        op(t.pixels + base + i, p);
      else
        t.pixels[base + i] = p;
    }
  }
}

void PixelImage::BlitToScreen() const {
  if (!Pixels) return;
  const PixelTarget t = BackBufferTarget();
  if (!t.pixels) return;
  BlitFromUpper(Pixels, 0, 0, Width, 0, 0, std::min(Width, t.width), std::min(Height, t.height), false, 0);
}

void PixelImage::GrabScreen(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t keyColour) {
  Free();
  const PixelTarget t = BackBufferTarget();
  // The rectangle always starts at (x0, y0): for example, x0 = 20 and x1 = 5 grab 15 columns from
  // column 20 rightward.
  const int64_t w = x0 > x1 ? int64_t{x0} - x1 : int64_t{x1} - x0;
  const int64_t h = y0 > y1 ? int64_t{y0} - y1 : int64_t{y1} - y0;
  // Larger than any buffer: there is no storage for it anyway.
  if (w == 0 || h == 0 || w > ImageBuffer::kMaxDimension || h > ImageBuffer::kMaxDimension) return;
  // The size is stored before the visibility test, so a rectangle wholly outside the viewport
  // keeps Width and Height with null Pixels.
  Width = static_cast<int32_t>(w);
  Height = static_cast<int32_t>(h);
  if (!t.pixels || x0 + w < 0 || x0 >= t.viewWidth || y0 + h < 0 || y0 >= t.viewHeight) return;

  // cl..cr and ct..cb are the image columns and rows that fall inside the viewport. In a viewport
  // at least 20 wide, x0 = -10 and w = 30 give cl = 10 and cr = 30, so columns 0 to 9 stay keyed.
  const int64_t cl = Clamp64(-int64_t{x0}, 0, w), cr = Clamp64(int64_t{t.viewWidth} - x0, 0, w);
  const int64_t ct = Clamp64(-int64_t{y0}, 0, h), cb = Clamp64(int64_t{t.viewHeight} - y0, 0, h);
  const bool partial = cl > 0 || ct > 0 || cr < w || cb < h;
  if (!Allocate(w, h, true)) return;
  uint16_t* pixels = Pixels;
  uint8_t* rows = RowHasKey;
  Key = ColourToRgb565(static_cast<uint32_t>(keyColour));
  // A partial grab is pre-filled with the key and every row is flagged, so the area not covered
  // draws as transparent.
  if (partial) std::fill(pixels, pixels + w * h, Key);
  std::memset(rows, partial ? 1 : 0, static_cast<size_t>(h));
  HasKey = partial ? 1 : 0;
  for (int64_t r = ct; r < cb; ++r) {
    const int64_t base = (int64_t{y0} + t.viewY + r) * t.width + (int64_t{x0} + t.viewX);
    uint16_t* out = pixels + r * w;
    for (int64_t c = cl; c < cr; ++c) {
      out[c] = t.pixels[base + c];
      // A captured pixel that equals the key will be skipped when drawn, so its row is flagged and
      // HasKey is set.
      if (out[c] == Key) {
        rows[r] = 1;
        HasKey = 1;
      }
    }
  }
  if (!HasKey) Key = kNoKey;
}

// ---- Operations the engine itself does not use ----

bool PixelImage::LoadFile(const char* name, int32_t keyColour, const ImageRect* rect) {
  Free();
  ImageBuffer buffer;
  // The bitmap reader is tried first, then the general reader; a null name fails at once.
  if (!name || (!buffer.LoadBmp(name, keyColour) && !buffer.LoadFile(name, keyColour))) return false;
  return UploadSpriteImage(*this, buffer, keyColour, rect);
}

void PixelImage::CopyFrom(const PixelImage& other) {
  if (&other == this) return;
  Free();
  if (other.Empty() || !Allocate(other.Width, other.Height, true)) return;
  std::memcpy(Pixels, other.Pixels, static_cast<size_t>(int64_t{Width} * Height) * 2);
  std::memcpy(RowHasKey, other.RowHasKey, static_cast<size_t>(Height));
  HasKey = other.HasKey;
}

void PixelImage::GrabWholeScreen() {
  Free();
  const PixelTarget t = BackBufferTarget();
  // The framebuffer's full size is copied, ignoring the viewport; HasKey stays 0 from Allocate's
  // Free.
  if (!t.pixels || !Allocate(t.width, t.height, true)) return;
  std::memcpy(Pixels, t.pixels, static_cast<size_t>(int64_t{Width} * Height) * 2);
  std::memset(RowHasKey, 0, static_cast<size_t>(Height));
}

void PixelImage::MakeMarker() {
  ImageBuffer b;
  if (!b.Allocate(14, 14)) return;
  for (int32_t y = 0; y < 14; ++y)
    for (int32_t x = 0; x < 14; ++x) {
      uint8_t* p = b.Pixel(x, y);
      // Bytes 2 and 3 are set to 255 on every pixel, so all are opaque and the upload gives the
      // marker kNoKey.
      p[2] = p[3] = 255;
    }
  for (int32_t i = 4; i <= 9; ++i)
    for (int32_t x : {i, 14 - i, 15 - i}) {
      uint8_t* p = b.Pixel(x, i);
      p[0] = p[1] = p[2] = 255;
    }
  UploadSpriteImage(*this, b, -1, nullptr);
}

void PixelImage::Transpose() {
  if (Empty()) return;
  PixelImage turned;
  // The new image is Height wide and Width tall: a 3 x 2 image becomes 2 x 3, and old pixel (2, 1)
  // lands at (1, 2).
  if (!turned.Allocate(Height, Width, true)) {
    Free();
    return;
  }
  for (int32_t y = 0; y < turned.Height; ++y) {
    uint8_t keyed = 0;
    for (int32_t x = 0; x < turned.Width; ++x) {
      // Pixel(y, x) reads old column y, row x, which becomes new row y, column x.
      const uint16_t p = Pixel(y, x);
      turned.Pixels[static_cast<int64_t>(y) * turned.Width + x] = p;
      if (HasKey && p == Key) keyed = 1;
    }
    turned.RowHasKey[y] = keyed;
  }
  TakeFrom(turned);
}

std::vector<uint8_t> BlueGreenRedBytes(const PixelImage& image) {
  if (image.Empty()) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(image.Width) * image.Height * 3);
  uint8_t* out = bytes.data();
  for (int64_t i = 0, n = int64_t{image.Width} * image.Height; i < n; ++i, out += 3) {
    const uint16_t p = image.Pixels[i];
    // Each field moves to the top of its byte: 0xFC00 gives blue 0, green 0x80 and red 248.
    out[0] = static_cast<uint8_t>((p & 31) << 3);
    out[1] = static_cast<uint8_t>((p >> 3) & 0xFC);
    out[2] = static_cast<uint8_t>((p >> 11) << 3);
  }
  return bytes;
}

bool SaveBmpFile(const PixelImage& image, const char* name) {
  if (image.Empty()) return false;
  const std::vector<uint8_t> bytes = BlueGreenRedBytes(image);
  // The row stride passed is Width x 3, the packed size of one row of bytes.
  if (SaveBgrBitmap(name, bytes.data(), static_cast<ptrdiff_t>(image.Width) * 3, image.Width, image.Height))
    return true;
  // A null name is printed as an empty string.
  std::printf("can't open out file %s\n", name ? name : "");
  return false;
}
