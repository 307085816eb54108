// PNG glue: reading and writing PNG files through libpng.
//
// Reading turns every supported PNG into 8-bit rows of 1 (grey), 3 (RGB) or
// 4 (RGBA) channels: palettes, low bit depths and transparency chunks are
// expanded, 16-bit samples stripped, interlaced images combined. Other kinds
// (grey with alpha) are refused, and so are images wider or higher than
// ImageBuffer::kMaxDimension or of more than ImageBuffer::kMaxBytes of rows.
// The read is split in three calls so that the caller can size its rows:
//   LoadPngFile (header) -> allocate height x rowBytes -> ReadPngRows -> EndPngRead.
// The reading state is global: one read at a time, main thread only.
// libpng's error and warning lines go to standard error as
// "libpng error: <file>: <reason>", naming the file read or written.
//
// Writing stores 8-bit RGBA from pixels given as blue, green, red, alpha,
// through a temporary file renamed over the target, so a failed save keeps
// the old file. Relies on libpng, zlib and the host path helpers.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

// Opens path and reads its header; 1 with the row layout in the out
// parameters, else 0 (nothing left open).
int LoadPngFile(const char* path, int* width, int* height, int* rowBytes, int* channels);
// Points rows[i] (height entries) at buffer + i x rowBytes and reads the
// image into them. 1 when every row was read; 0 on a damaged or short file,
// with every row that was not read cleared to zero.
int ReadPngRows(uint8_t* buffer, uint8_t** rows);
// Ends the read: destroys libpng's structures and closes the file.
void EndPngRead();

// Writes width x height pixels (4 bytes each: blue, green, red, alpha; rows
// from the top) as an RGBA PNG. 1 when the file was written, else 0.
int SavePngFile(const char* path, const uint8_t* pixels, int width, int height);
// The bytes of that PNG file, for a caller that stores them itself; name
// only labels libpng's messages. False (bytes empty) on bad arguments.
bool EncodePng(const uint8_t* pixels, int width, int height, const char* name, std::vector<uint8_t>* bytes);

// libpng's input and output: reads fail the decode when the file ends early;
// writes gather the file's bytes for the final replace.
void PngReadCallback(png_structp png, png_bytep buffer, png_size_t count);
void PngWriteCallback(png_structp png, png_bytep data, png_size_t count);
void PngFlushCallback(png_structp png);
