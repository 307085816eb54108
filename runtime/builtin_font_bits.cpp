/*
 * Turns the packed glyph masks of codes 32 to 127 into the built-in font image.
 * MakeBuiltinFontImage places code k in the 8 x 8 cell at grid column k % 16 and row k / 16. For
 * each cell pixel it asks GlyphLit whether the pixel lies on the glyph or borders it, and writes
 * white or near-black through PutPixel. A failed Allocate leaves the image untouched.
 */
#include "builtin_font_bits.h"

#include "image_buffer.h"

const uint32_t BuiltinFontBits[96] = {
    // 32..47
    0x0, 0x8021080, 0x2940, 0x15F57D40, 0x8E619C4, 0x14222140, 0xED114E0, 0x1080,
    0x8210880, 0x4421040, 0x9575480, 0x8471080, 0x4400000, 0x70000, 0x8000000, 0x4222100,
    // 48..63
    0xE5294E, 0x4210C4, 0xE1390E, 0xE4390E, 0x84394A, 0xE4384E, 0xE5384E, 0x42210E,
    0xE5394E, 0xE4394E, 0x20080, 0x220080, 0x820888, 0x701C0, 0x222082, 0x40310E,
    // 64..79
    0xE0B526, 0xA5394E, 0xE5194E, 0xE5094E, 0xE52946, 0xE1384E, 0x21384E, 0xE5284E,
    0xA5394A, 0xE2108E, 0xE5210C, 0xA5194A, 0xE10842, 0x15AD6BF, 0xA5294E, 0xE5294E,
    // 80..95
    0x21394E, 0xF294A7, 0xA5194E, 0xE4384E, 0x42108E, 0xE5294A, 0x45294A, 0x1FAD6B5,
    0xA5114A, 0x42394A, 0xE1110E, 0x610846, 0x1041041, 0x621086, 0x144, 0xE00000,
    // 96..111
    0x82, 0xE53000, 0xE53842, 0xE13800, 0xE53908, 0x8273800, 0x423888, 0x8873800,
    0xA51842, 0x421004, 0x4421004, 0xA32842, 0x421084, 0x15ABC00, 0xA51800, 0xE53800,
    // 112..127
    0x4E51800, 0x10E53000, 0x253800, 0xE409C0, 0xC23884, 0xC52800, 0x452800, 0xEAD400,
    0xA22800, 0x1C872800, 0xE121C0, 0x821888, 0x421084, 0x223082, 0x2A800, 0x3F18C63F,
};

namespace {

constexpr int kBuiltinWidth = 128;
constexpr int kBuiltinHeight = 64;
constexpr int kBuiltinCell = 8;

// The glyph pixel of cell pixel (px, py): the 5 x 6 box starts at (1, 1).
bool GlyphLit(uint32_t mask, int px, int py) {
  if (px < 1 || px > 5 || py < 1 || py > 6) return false;
  // Bit 5 (py - 1) + (px - 1): cell pixel (3, 2) reads bit 7, which is row 1, column 2 of the
  // mask.
  return (mask >> (5 * (py - 1) + (px - 1))) & 1u;
}

void PutPixel(ImageBuffer& image, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* p = image.Pixel(x, y);
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

}  // namespace

void MakeBuiltinFontImage(ImageBuffer& image) {
  if (!image.Allocate(kBuiltinWidth, kBuiltinHeight)) return;
  for (int k = 32; k < 128; ++k) {
    const uint32_t m = BuiltinFontBits[k - 32];
    // Code 65 lands at cx = 8, cy = 32; since k starts at 32, the top two grid rows are never
    // drawn.
    const int cx = kBuiltinCell * (k % 16), cy = kBuiltinCell * (k / 16);
    for (int py = 0; py < kBuiltinCell; ++py) {
      // Column 7 stays empty: it parts neighbouring glyphs.
      for (int px = 0; px < kBuiltinCell - 1; ++px) {
        if (GlyphLit(m, px, py)) {
          PutPixel(image, cx + px, cy + py, 255, 255, 255, 255);
        } else if (GlyphLit(m, px + 1, py) || GlyphLit(m, px - 1, py) || GlyphLit(m, px, py - 1) ||
                   GlyphLit(m, px, py + 1)) {
          // The outline is an unlit pixel beside a lit one in one of four directions. GlyphLit
          // answers false outside the box, so px - 1 = -1 does no harm, and row 7 and column 6 can
          // still be outlined.
          PutPixel(image, cx + px, cy + py, 8, 8, 8, 255);
        }
      }
    }
  }
}
