#include "pixel_operations.h"

#include <algorithm>

#include "back_buffer.h"
#include "video_device.h"

namespace {

constexpr uint32_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F;

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
int32_t Sign64(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The first and last step k (0..length) at which start + k * step lies in
// [0, limit); false when none does. step is -1, 0 or 1.
bool VisibleSteps(int64_t start, int32_t step, int64_t length, int64_t limit, int64_t& first, int64_t& last) {
  if (step == 0) {
    first = 0;
    last = length;
    return start >= 0 && start < limit;
  }
  // Positions covered: start .. start + step * length.
  int64_t lo = step > 0 ? -start : start - (limit - 1);
  int64_t hi = step > 0 ? limit - 1 - start : start;
  first = std::max<int64_t>(0, lo);
  last = std::min<int64_t>(length, hi);
  return first <= last;
}

}  // namespace

uint16_t BlendAlpha(uint16_t under, uint16_t colour, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  uint32_t out = 0;
  for (uint32_t field : {kRed, kGreen, kBlue})
    out |= ((((colour & field) * weight) >> 8) + (((under & field) * keep) >> 8)) & field;
  return static_cast<uint16_t>(out);
}

uint16_t BlendAdd(uint16_t under, uint16_t colour, uint32_t strength) {
  uint32_t out = 0;
  for (uint32_t field : {kRed, kGreen, kBlue}) {
    const uint32_t sum = (under & field) + (((colour & field) * strength) >> 8);
    out |= sum > field ? field : (sum & field);
  }
  return static_cast<uint16_t>(out);
}

void PlotPoint(const PixelTarget& target, int32_t x, int32_t y, uint16_t colour, PixelOperation op) {
  const int64_t fx = int64_t{x} + target.viewX, fy = int64_t{y} + target.viewY;
  if (fx < 0 || fy < 0 || fx >= target.width || fy >= target.height || !target.pixels) return;
  op(target.pixels + fy * target.width + fx, colour);
}

void DrawLineOn(const PixelTarget& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour,
                PixelOperation op) {
  if (!target.pixels) return;
  const int64_t dx = Abs64(int64_t{x1} - x0), dy = Abs64(int64_t{y1} - y0);
  const int32_t sx = Sign64(int64_t{x1} - x0), sy = Sign64(int64_t{y1} - y0);
  const int64_t fx0 = int64_t{x0} + target.viewX, fy0 = int64_t{y0} + target.viewY;
  const bool xMajor = dx > dy;
  const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const int64_t majorStart = xMajor ? fx0 : fy0, minorStart = xMajor ? fy0 : fx0;
  const int32_t majorStep = xMajor ? sx : sy, minorStep = xMajor ? sy : sx;
  const int64_t majorLimit = xMajor ? target.width : target.height;
  const int64_t minorLimit = xMajor ? target.height : target.width;

  // Only the steps whose major coordinate is on the framebuffer are walked.
  int64_t first = 0, last = 0;
  if (!VisibleSteps(majorStart, majorStep, major, majorLimit, first, last)) return;

  // The state of the stepping at step `first`. After k steps the minor
  // coordinate has moved m(k) = floor((2 minor k + major - 1) / (2 major))
  // times (none while major is 0), and the error term is
  // 2 minor (k + 1) - major - 2 major m(k); a zero error takes no minor step.
  // The products are taken apart so that lines of any length stay within
  // 64 bits: minor x first = q x major + r.
  int64_t moved = 0;
  if (major > 0) {
    const uint64_t product = static_cast<uint64_t>(minor) * static_cast<uint64_t>(first);
    const uint64_t q = product / static_cast<uint64_t>(major), r = product % static_cast<uint64_t>(major);
    moved = static_cast<int64_t>(q + (2 * r + static_cast<uint64_t>(major) - 1) / (2 * static_cast<uint64_t>(major)));
  }
  // The difference is small; the wrapping products cancel exactly.
  const uint64_t ahead = static_cast<uint64_t>(minor) * static_cast<uint64_t>(first + 1) -
                         static_cast<uint64_t>(major) * static_cast<uint64_t>(moved);
  int64_t err = 2 * static_cast<int64_t>(ahead) - major;
  int64_t m = majorStart + majorStep * first;
  int64_t n = minorStart + minorStep * moved;
  for (int64_t k = first; k <= last; ++k) {
    if (n >= 0 && n < minorLimit) {
      const int64_t px = xMajor ? m : n, py = xMajor ? n : m;
      op(target.pixels + py * target.width + px, colour);
    }
    if (err > 0) {
      n += minorStep;
      err += 2 * minor - 2 * major;
    } else {
      err += 2 * minor;
    }
    m += majorStep;
  }
}

bool ClipFillRect(const PixelTarget& target, int32_t x, int32_t y, int32_t width, int32_t height, PixelRect& out) {
  if (target.width <= 0 || target.height <= 0) return false;
  int64_t fx = x, fy = y, w = width, h = height;
  if (w < 0) {
    fx += w;
    w = -w;
  }
  if (h < 0) {
    fy += h;
    h = -h;
  }
  if (fx < 0) {
    w += fx;
    fx = 0;
  }
  if (fy < 0) {
    h += fy;
    fy = 0;
  }
  if (fx + w > target.viewWidth) w = int64_t{target.viewWidth} - fx;
  if (fy + h > target.viewHeight) h = int64_t{target.viewHeight} - fy;
  fx += target.viewX;
  fy += target.viewY;
  // The viewport lies inside the framebuffer; this only guards that.
  if (fx + w > target.width) w = target.width - fx;
  if (fy + h > target.height) h = target.height - fy;
  if (w <= 0 || h <= 0 || fx < 0 || fy < 0) return false;
  out = {static_cast<int32_t>(fx), static_cast<int32_t>(fy), static_cast<int32_t>(w), static_cast<int32_t>(h)};
  return true;
}

void FillRectOn(const PixelTarget& target, const PixelRect& rect, uint16_t colour, PixelOperation op) {
  if (!target.pixels) return;
  for (int32_t row = 0; row < rect.height; ++row) {
    uint16_t* p = target.pixels + static_cast<int64_t>(rect.y + row) * target.width + rect.x;
    for (int32_t col = 0; col < rect.width; ++col) op(p + col, colour);
  }
}

// ---- The video device's blending and back-buffer drawing ----

void PixelOpCopy(uint16_t* pixel, uint16_t colour) { *pixel = colour; }

void PixelOpAlpha(uint16_t* pixel, uint16_t colour) {
  *pixel = BlendAlpha(*pixel, colour, static_cast<uint32_t>(-VideoDevice::Video.BlendValue));
}

void PixelOpAdd(uint16_t* pixel, uint16_t colour) {
  *pixel = BlendAdd(*pixel, colour, static_cast<uint32_t>(VideoDevice::Video.BlendValue));
}

void VideoDevice::SetBlendMode(int32_t value) {
  BlendValue = BlendValueFor(value);
  PixelOp = BlendValue == 0 ? PixelOpCopy : (BlendValue > 0 ? PixelOpAdd : PixelOpAlpha);
}

void VideoDevice::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour) {
  const PixelTarget target = BackBufferTarget();
  PixelRect r;
  if (!target.pixels || !ClipFillRect(target, x, y, width, height, r)) return;
  if (BlendValue == 0)
    BlitFill(r.x, r.y, r.width, r.height, colour);
  else
    FillRectOn(target, r, colour, PixelOp);
}

void VideoDevice::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) {
  DrawLineOn(BackBufferTarget(), x0, y0, x1, y1, colour, PixelOp);
}

uint16_t VideoDevice::GetPixel(int32_t x, int32_t y) {
  const int64_t fx = int64_t{x} + ViewX, fy = int64_t{y} + ViewY;
  LastPixel = nullptr;
  if (!BackBuffer || fx < 0 || fy < 0 || fx >= Width || fy >= Height) return 0;
  LastPixel = BackBuffer + fy * Width + fx;
  return *LastPixel;
}
