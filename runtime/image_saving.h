// Writing a picture the renderer holds as a PNG file or a 24-bit bitmap,
// the same way in both programs: a name whose last four characters are
// ".png" (any case) is written as PNG through the PNG glue, any other name
// as a bitmap (14-byte file header, 40-byte info header, 24 bits, 10000
// pixels per metre, rows bottom first and padded to 4 bytes). Pixels equal
// to the screen's transparent colour become transparent in the PNG and the
// default transparent colour 0x8000FF in the bitmap. Either file is written
// beside its target and renamed over it, so a failed save keeps the old
// file. Relies on the PNG glue and the host path helpers.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the name ends in ".png" in any case.
bool NamesPngFile(const char* path);

// Writes width x height pixels of 3 bytes (blue, green, red): the top row
// at topRow, each next row rowStep bytes on (negative for pictures kept
// bottom row first). key is the transparent colour as 0xRRGGBB00. True when
// the file was written.
bool SaveBgrImage(const char* path, const uint8_t* topRow, ptrdiff_t rowStep, int32_t width, int32_t height,
                  uint32_t key);
// The same pixels as a bitmap whatever the name, every pixel as it is.
bool SaveBgrBitmap(const char* path, const uint8_t* topRow, ptrdiff_t rowStep, int32_t width, int32_t height);
