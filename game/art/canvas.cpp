/*
 * Implements an RGB drawing surface stored as a row-major pixel vector, width_ pixels per row.
 * Every drawing routine writes through Set, which ignores coordinates outside the canvas, so
 * shapes may hang off any edge. Discs, balls and stars test each pixel centre (i + 0.5, j + 0.5)
 * against the shape. Colours are blended with Mix, which clamps t and rounds each channel. Text
 * scales the 5 x 6 glyph masks up in blocks and draws an outline pass before the fill. SavePng
 * streams the pixels row by row through libpng.
 */
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "builtin_font_bits.h"

bool GlyphPixel(unsigned char code, int column, int row) {
  if (code < 32 || code > 127 || column < 0 || column > 4 || row < 0 || row > 5) return false;
  // Bit 5 * row + column of the code's entry holds the pixel; for example, column 2, row 3 reads
  // bit 17.
  return (BuiltinFontBits[code - 32] >> (5 * row + column)) & 1u;
}

namespace {
// Rounds to nearest and clamps to 0..255, so blends and scalings that leave the range saturate
// instead of wrapping.
uint8_t Channel(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }
}  // namespace

Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Example: halfway between 0 and 255 is 127.5, which lround makes 128.
  return {Channel(a.r + (b.r - a.r) * t), Channel(a.g + (b.g - a.g) * t), Channel(a.b + (b.b - a.b) * t)};
}

Rgb Scale(Rgb c, double f) { return {Channel(c.r * f), Channel(c.g * f), Channel(c.b * f)}; }

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

Rgb Canvas::Get(int x, int y) const {
  // Reads outside the canvas return the key colour.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kKey;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Canvas::Set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Canvas::FillRect(int x, int y, int w, int h, Rgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, c);
}

void Canvas::FrameRect(int x, int y, int w, int h, int t, Rgb c) {
  // The four bands overlap at the corners; when t is at least half of w or h, they cover the whole
  // rectangle.
  FillRect(x, y, w, t, c);
  FillRect(x, y + h - t, w, t, c);
  FillRect(x, y, t, h, c);
  FillRect(x + w - t, y, t, h, c);
}

void Canvas::VerticalGradient(int x, int y, int w, int h, Rgb top, Rgb bottom) {
  // Row j gets t = j / (h - 1), so the first row is exactly top and the last is exactly bottom; a
  // one-row band gets top.
  for (int j = 0; j < h; ++j) FillRect(x, y + j, w, 1, Mix(top, bottom, h > 1 ? j / double(h - 1) : 0));
}

void Canvas::FillRoundRect(int x, int y, int w, int h, int radius, Rgb c) {
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      // dx and dy measure how far the pixel reaches into a corner square of side radius; pixels
      // outside every corner keep zero and are always set. Example: radius 8 cuts (2, 2), where 36
      // + 36 > 64, but keeps (3, 3), where 25 + 25 <= 64.
      int dx = 0, dy = 0;
      if (i < radius) dx = radius - i;
      if (i >= w - radius) dx = i - (w - radius - 1);
      if (j < radius) dy = radius - j;
      if (j >= h - radius) dy = j - (h - radius - 1);
      if (dx * dx + dy * dy <= radius * radius) Set(x + i, y + j, c);
    }
  }
}

void Canvas::FillCircle(double cx, double cy, double r, Rgb c) {
  for (int j = static_cast<int>(std::floor(cy - r)); j <= static_cast<int>(std::ceil(cy + r)); ++j)
    for (int i = static_cast<int>(std::floor(cx - r)); i <= static_cast<int>(std::ceil(cx + r)); ++i) {
      const double dx = i + 0.5 - cx, dy = j + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) Set(i, j, c);
    }
}

void Canvas::ShadedBall(double cx, double cy, double r, Rgb body) {
  FillCircle(cx, cy, r, Rgb{16, 12, 24});
  // The rim is a tenth of r, but at least one pixel. The light spot sits up and to the left of the
  // centre.
  const double inner = r - std::max(1.0, r / 10);
  const double lx = cx - inner * 0.35, ly = cy - inner * 0.4;
  for (int j = static_cast<int>(std::floor(cy - inner)); j <= static_cast<int>(std::ceil(cy + inner)); ++j)
    for (int i = static_cast<int>(std::floor(cx - inner)); i <= static_cast<int>(std::ceil(cx + inner)); ++i) {
      const double dx = i + 0.5 - cx, dy = j + 0.5 - cy;
      if (dx * dx + dy * dy > inner * inner) continue;
      // d is the distance from the light spot over 1.6 * inner. Below 0.5 the colour goes from 45%
      // white toward body; above 0.5 it goes toward 35% of body, which it reaches at d = 1.
      const double d = std::hypot(i + 0.5 - lx, j + 0.5 - ly) / (inner * 1.6);
      Rgb c = d < 0.5 ? Mix(Mix(body, Rgb{255, 255, 255}, 0.45), body, d * 2) : Mix(body, Scale(body, 0.35), (d - 0.5) * 2);
      Set(i, j, c);
    }
  FillCircle(lx, ly, std::max(1.0, inner * 0.18), Rgb{255, 255, 255});
}

void Canvas::Line(double x0, double y0, double x1, double y1, double thickness, Rgb c) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  // Two discs per pixel of length make neighbouring discs overlap. A zero-length line still stamps
  // one disc.
  const int steps = std::max(1, static_cast<int>(length * 2));
  for (int s = 0; s <= steps; ++s) {
    const double t = s / double(steps);
    FillCircle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness * 0.5, c);
  }
}

void Canvas::FillStar(double cx, double cy, double inner, double outer, int points, double turn, Rgb c) {
  const double pi = 3.14159265358979323846;
  for (int j = static_cast<int>(cy - outer - 1); j <= static_cast<int>(cy + outer + 1); ++j)
    for (int i = static_cast<int>(cx - outer - 1); i <= static_cast<int>(cx + outer + 1); ++i) {
      const double dx = i + 0.5 - cx, dy = j + 0.5 - cy;
      const double r = std::hypot(dx, dy);
      double a = std::atan2(dy, dx) * 180 / pi - turn;
      // fmod keeps the sign, so a second fmod after adding 360 brings negative angles into 0..360.
      a = std::fmod(std::fmod(a, 360.0) + 360.0, 360.0);
      const double sector = 360.0 / points;
      // Example: with 6 points, each sector is 60 degrees, and a = 15 gives f = 0.5, a radius
      // halfway between inner and outer.
      const double f = std::fabs(std::fmod(a, sector) / sector - 0.5) * 2;  // 1 at a spike, 0 between
      if (r <= inner + (outer - inner) * f) Set(i, j, c);
    }
}

namespace {

// The lit columns of a glyph; a blank gets two columns.
void GlyphColumns(unsigned char code, int& first, int& last) {
  // These starting values mean nothing is lit yet; a glyph with no lit pixels is then given
  // columns 0..1.
  first = 5, last = -1;
  for (int j = 0; j < 5; ++j)
    for (int r = 0; r < 6; ++r)
      if (GlyphPixel(code, j, r)) first = std::min(first, j), last = std::max(last, j);
  if (last < 0) first = 0, last = 1;
}

}  // namespace

int Canvas::TextWidth(const std::string& text, int scale, int outline, int advance) {
  if (text.empty()) return 0;
  // With a fixed advance, each character but the last takes advance pixels, and the last covers 5
  // * scale plus an outline on each side. Example: "AB" at scale 2, outline 1, advance 12 gives 12
  // + 10 + 2 = 24.
  if (advance > 0) return advance * static_cast<int>(text.size() - 1) + 5 * scale + 2 * outline;
  int w = 0;
  for (unsigned char code : text) {
    int first, last;
    GlyphColumns(code, first, last);
    // Each glyph adds its lit width, a one-block gap and one outline. The last gap is removed and
    // a second outline is added for the far edge.
    w += (last - first + 1) * scale + scale + outline;
  }
  return w - scale + outline;
}

void Canvas::Text(const std::string& text, int x, int y, int scale, int outline, Rgb top, Rgb bottom,
                  Rgb outlineColour, int advance) {
  const int h = 6 * scale;
  int penX = x;
  auto lit = [&](unsigned char code, int px, int py) {
    // Needed because integer division truncates toward zero: px = -1 at scale 2 would otherwise
    // read column 0.
    if (px < 0 || py < 0) return false;
    return GlyphPixel(code, px / scale, py / scale) && px < 5 * scale && py < h;
  };
  for (size_t k = 0; k < text.size(); ++k) {
    const unsigned char code = static_cast<unsigned char>(text[k]);
    int first = 0, last = 4;
    if (advance <= 0) GlyphColumns(code, first, last);
    // Shifting left by first * scale puts the first lit column at the pen. The outline offset
    // keeps the outline inside x. penX advances by the same term TextWidth sums.
    const int ox = (advance > 0 ? x + static_cast<int>(k) * advance : penX - first * scale) + outline, oy = y + outline;
    penX += (last - first + 1) * scale + scale + outline;
    // The outline first: every pixel within `outline` of a lit one.
    for (int py = -outline; py < h + outline; ++py)
      for (int px = -outline; px < 5 * scale + outline; ++px) {
        if (lit(code, px, py)) continue;
        bool near = false;
        for (int v = -outline; v <= outline && !near; ++v)
          for (int u = -outline; u <= outline && !near; ++u)
            if (std::abs(u) + std::abs(v) <= outline + (outline > 1 ? 1 : 0)) near = lit(code, px + u, py + v);
        if (near) Set(ox + px, oy + py, outlineColour);
      }
    // The fill comes after the outline so it lies on top. Its gradient runs down the glyph's h
    // rows.
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < 5 * scale; ++px)
        if (lit(code, px, py)) Set(ox + px, oy + py, Mix(top, bottom, h > 1 ? py / double(h - 1) : 0));
  }
}

void Canvas::TextCentred(const std::string& text, int cx, int y, int scale, int outline, Rgb top, Rgb bottom,
                         Rgb outlineColour) {
  // No advance is passed, so it centres on the proportional width.
  Text(text, cx - TextWidth(text, scale, outline) / 2, y, scale, outline, top, bottom, outlineColour);
}

void Canvas::Paste(const Canvas& other, int x, int y) {
  for (int j = 0; j < other.height_; ++j)
    for (int i = 0; i < other.width_; ++i) {
      const Rgb c = other.Get(i, j);
      // Only pixels that match kKey in all three channels are left out.
      if (c.r == kKey.r && c.g == kKey.g && c.b == kKey.b) continue;
      Set(x + i, y + j, c);
    }
}

bool Canvas::SavePng(const std::string& path) const {
  std::vector<uint8_t> row(static_cast<size_t>(width_) * 3);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // On a libpng error, control jumps back to this setjmp, and the structs and the file are
  // released here.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // No time stamp: the same drawing gives the same file.
  png_write_info(png, info);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Each row is packed into RGB triples in one reused buffer, from top to bottom.
      const Rgb c = pixels_[static_cast<size_t>(y) * width_ + x];
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The result includes fclose, so a failure while flushing buffered data is reported as false.
  return std::fclose(f) == 0;
}
