// Sprite slots: the renderer's images as OpenGL textures.
//
// A slot holds an image in the lower-left corner of a power-of-two texture
// (at least 2 x 2), rows reversed so that texture row 0 is the image's bottom
// row, plus a mipmapped second texture for minified 3D drawing. Uploading
// bleeds the colours of opaque texels into their transparent neighbours, so
// linear filtering at an image's edge shows no dark fringe, and can turn a
// height image into a normal map. The slot operations themselves are members
// of OpenGLPrismel (opengl_prismel.h); this header holds what they share with
// the 3D renderer. Relies on OpenGL and the image decoders.
#pragma once

#include <cstdint>

#include "runtime/graphics/sprite_records.h"
#include "runtime/image_buffer.h"

// Fonts 0..31 live in the top 32 slots.
constexpr int32_t kFirstFontSlot = 65504;

// The smallest power of two that is at least size, and at least 2.
int32_t SpriteTextureSize(int32_t size);
// The largest texture the current context takes (GL_MAX_TEXTURE_SIZE), or
// the cap set below when that is smaller.
int32_t MaxSpriteTextureSize();
// Caps the largest texture at limit (0: no cap, the driver's own limit).
// For tests: drivers commonly take every image the decoders can make, and
// only a smaller limit reaches the refusal of images wider than a texture.
void LimitSpriteTextureSize(int32_t limit);

// Makes a new texture of width x height texels with no content yet, for a
// copy of the screen to land in, and leaves it bound: repeat wrapping,
// linear filters. Returns its name.
uint32_t NewScreenCopyTexture(int32_t width, int32_t height);

// Uploads the rectangle (x, y, w, h) of the image (0 for w or h: to the
// image's edge) into a new texture whose name is stored in *texture (an old
// name there is deleted), and, when second is not null, into a new
// mipmapped texture named in *second. False when the rectangle is empty.
bool UploadSpriteImage(ImageBuffer& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* texture,
                       uint32_t* second, bool normalMap, bool sharp);

// Replaces the image's colours by a normal map of its blue channel taken as
// a height field, wrapping at the edges; alpha is kept.
void MakeNormalMap(ImageBuffer& image);

// The pixel test of two images placed with their top-left corners at
// (x1, y1) and (x2, y2), over the screen rectangle [left, right) x
// [top, bottom): true when both alpha masks are set at one pixel.
bool CollideSpritePixels(int32_t slot1, int32_t x1, int32_t y1, int32_t slot2, int32_t x2, int32_t y2,
                         int32_t left, int32_t top, int32_t right, int32_t bottom);
