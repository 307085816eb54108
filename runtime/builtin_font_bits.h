// The glyph masks of the built-in font, codes 32..127.
//
// One table shared by the renderer's built-in font image and the game's
// artwork generator, so both draw the same letters. Depends on nothing.
#pragma once

#include <cstdint>

// Bit 5 r + j lights the pixel of row r (0..5, top down) and column j
// (0..4, left to right).
extern const uint32_t BuiltinFontBits[96];
