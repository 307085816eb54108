// Bitmap fonts of the desktop renderer.
//
// A font is an image of 16 character cells per row held in one of the 32
// font slots (sprite slots 65504..65535): an image taller than wide has 16
// rows of cells and covers codes 0..255, any other 8 rows and codes 0..127.
// The built-in font stands in wherever a font image cannot be loaded: white
// 5 x 6 glyphs with a one-pixel near-black outline in 8 x 8 cells of a
// 128 x 64 image, codes 32..127.
//
// The font operations themselves (loading, the cell size, 2D and 3D text,
// billboards) are members of OpenGLPrismel. Relies on ImageBuffer.
#pragma once

#include <cstdint>

#include "builtin_font_bits.h"
#include "runtime/graphics/sprite_records.h"
#include "runtime/image_buffer.h"

// The built-in font image: MakeBuiltinFontImage (builtin_font_bits.h).
