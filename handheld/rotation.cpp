// Turning a sprite into a temporary image and drawing it plain or zoomed:
// a fast parabolic sine and 16.16 steps, nearest neighbour, the corners
// outside the turned sprite keyed.
#include <algorithm>
#include <cmath>

#include "back_buffer.h"
#include "handheld_prismel.h"
#include "runtime/numbers.h"

namespace {

// value >> 16 with the sign kept.
int64_t Shift16(int64_t v) { return v >= 0 ? v >> 16 : -((-v + 65535) >> 16); }

int32_t ToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t FastSine16(float d) {
  // Folded into (0, 360] from above and [0, 360) from below, as repeated
  // steps of 360 would, but in one step: huge angles end, NaN gives 0.
  if (!std::isfinite(d)) return 0;
  if (d > 360.0f) {
    d = std::fmod(d, 360.0f);
    if (d == 0.0f) d = 360.0f;
  } else if (d < 0.0f) {
    d = std::fmod(d, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d >= 360.0f) d = 0.0f;
  }
  if (d > 180.0f) d = 180.0f - d;
  const float x = d / 57.296f;
  float y = 1.2732446f * x - 0.40528795f * x * std::fabs(x);
  y = y + 0.225f * (y * std::fabs(y) - y);
  return morvane::ToInt(static_cast<double>(y) * 65536.0);
}

void MakeRotatedImage(const PixelImage& source, float angleDegrees, PixelImage& out) {
  out.Free();
  out.Key = source.Key;
  if (source.Empty()) return;
  const int64_t m = std::max(source.Width, source.Height);
  const int64_t size = (142 * m) / 100;
  if (size <= 0) return;
  if (!out.Allocate(size, size, false)) return;
  uint16_t* pixels = out.Pixels;
  uint8_t* rows = out.RowHasKey;
  const int64_t sn = FastSine16(angleDegrees), cs = FastSine16(angleDegrees + 90.0f);
  const int64_t half = size >> 1, cx = source.Width / 2, cy = source.Height / 2;
  for (int64_t i = 0; i < size; ++i) {
    const int64_t dy = i - half;
    uint8_t keyed = 0;
    uint16_t* row = pixels + i * size;
    for (int64_t j = 0; j < size; ++j) {
      const int64_t dx = j - half;
      const int64_t sx = Shift16(dx * cs) - Shift16(dy * sn) + cx;
      const int64_t sy = Shift16(dx * sn) + Shift16(dy * cs) + cy;
      const bool inside = sx >= 0 && sy >= 0 && sx < source.Width && sy < source.Height;
      const uint16_t p = inside ? source.Pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : out.Key;
      row[j] = p;
      if (p == out.Key) keyed = 1;
    }
    rows[i] = keyed;
    out.HasKey |= keyed;
  }
}

void OpenGLPrismel::DrawSpriteRotoZoom(int32_t slot, float x, float y, float angle, float zoom) {
  const PixelImage* image = DrawableImage(slot);
  // An angle or zoom that is no number turns or sizes the sprite nowhere.
  if (!image || !std::isfinite(angle) || !std::isfinite(zoom)) return;
  PixelImage turned;
  MakeRotatedImage(*image, angle, turned);
  if (turned.Empty()) return;
  const int32_t tw = turned.Width, th = turned.Height;
  if (zoom == 1.0f) {
    const int64_t left = int64_t{morvane::ToInt(x)} - (tw - image->Width) / 2;
    const int64_t top = int64_t{morvane::ToInt(y)} - (th - image->Height) / 2;
    turned.Draw(ToInt32(left), ToInt32(top), 0, 0, tw, th);
    return;
  }
  // A negative zoom draws like its magnitude.
  const float zw = std::fabs(zoom * tw), zh = std::fabs(zoom * th);
  const int32_t x0 = morvane::ToInt(x - (zw - image->Width) * 0.5f);
  const int32_t y0 = morvane::ToInt(y - (zh - image->Height) * 0.5f);
  turned.DrawScaled(x0, y0, ToInt32(int64_t{x0} + morvane::ToInt(zw)), ToInt32(int64_t{y0} + morvane::ToInt(zh)));
}
