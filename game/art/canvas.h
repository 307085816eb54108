// A small RGB drawing surface for the game's artwork: filled shapes, soft
// gradients, bitmap text from the engine's 5 x 6 glyph masks, and RGB PNG
// output (three channels, so the engine's colour key applies when the
// images are loaded). Everything is integer arithmetic or plain doubles, so
// the same build always draws the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  uint8_t r, g, b;
};

// The sprites' transparent colour, 0x8000FF as 0xBBGGRR.
constexpr Rgb kKey{0xFF, 0x00, 0x80};

Rgb Mix(Rgb a, Rgb b, double t);
Rgb Scale(Rgb c, double f);

class Canvas {
 public:
  Canvas(int width, int height, Rgb fill);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb Get(int x, int y) const;
  void Set(int x, int y, Rgb c);

  void FillRect(int x, int y, int w, int h, Rgb c);
  void FrameRect(int x, int y, int w, int h, int thickness, Rgb c);
  void VerticalGradient(int x, int y, int w, int h, Rgb top, Rgb bottom);
  void FillRoundRect(int x, int y, int w, int h, int radius, Rgb c);
  // Filled disc centred at (cx, cy) (half-pixel units allowed).
  void FillCircle(double cx, double cy, double r, Rgb c);
  // A ball lit from the upper left: dark rim, body colour, bright highlight.
  void ShadedBall(double cx, double cy, double r, Rgb body);
  void Line(double x0, double y0, double x1, double y1, double thickness, Rgb c);
  // A star of `points` spikes between the two radii, turned by `turn` degrees.
  void FillStar(double cx, double cy, double inner, double outer, int points, double turn, Rgb c);

  // Text from the glyph masks: each glyph pixel becomes a scale x scale
  // block, `advance` pixels per character (0: 6 x scale), with an outline
  // of `outline` pixels; the fill runs from `top` to `bottom` colour.
  void Text(const std::string& text, int x, int y, int scale, int outline, Rgb top, Rgb bottom, Rgb outlineColour,
            int advance = 0);
  // The width Text would cover.
  static int TextWidth(const std::string& text, int scale, int outline, int advance = 0);
  // Centred horizontally on cx.
  void TextCentred(const std::string& text, int cx, int y, int scale, int outline, Rgb top, Rgb bottom,
                   Rgb outlineColour);

  // Copies the other canvas in at (x, y), leaving out its key-coloured pixels.
  void Paste(const Canvas& other, int x, int y);

  bool SavePng(const std::string& path) const;

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// Whether the engine's built-in glyph of code lights (column, row) of its
// 5 x 6 box; false outside the box and for codes outside 32..127.
bool GlyphPixel(unsigned char code, int column, int row);
