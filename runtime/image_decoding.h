// Image decoding: image files into ImageBuffer (runtime/image_buffer.h).
//
// Two decoders fill an ImageBuffer: the engine's own reader of Windows
// bitmap files (ImageBuffer::LoadBmp, uncompressed 1, 4, 8, 24 and 32 bits
// per pixel with the 12- or 40-byte info header) and the PNG reader over the
// PNG glue (ImageBuffer::LoadFile). Both apply a colour key 0xBBGGRR (-1 for
// none): a pixel of exactly that colour becomes (0, 0, 0, 0). Every size,
// offset and palette read from a bitmap is checked against the file, so a
// damaged file fails cleanly and never reads outside its bytes.
//
// Relies on the host path helpers (runtime/host_paths.h) and the PNG glue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/image_buffer.h"

// Decodes a whole bitmap file held in memory. True when the image was read;
// on failure the image is emptied.
bool DecodeBmp(const uint8_t* data, size_t size, int32_t key, ImageBuffer& image);

// The renderer's image load: the bitmap reader first, then the PNG reader.
bool LoadImageFile(ImageBuffer& image, const char* path, int32_t key);
