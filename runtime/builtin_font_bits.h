// The glyph masks of the built-in font, codes 32..127.
//
// One table shared by the renderers' built-in font image and the game's
// artwork generator, so all draw the same letters; and the font image both
// renderers make from it. Relies on ImageBuffer.
#pragma once

#include <cstdint>

// Bit 5 r + j lights the pixel of row r (0..5, top down) and column j
// (0..4, left to right).
extern const uint32_t BuiltinFontBits[96];

struct ImageBuffer;

// Makes the image the 128 x 64 built-in font: a 16 x 8 grid of 8 x 8 cells,
// white glyphs with a one-pixel near-black outline, transparent black where
// no glyph or outline is.
void MakeBuiltinFontImage(ImageBuffer& image);
