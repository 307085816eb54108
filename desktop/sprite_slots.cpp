// Sprite slots: uploading images into textures (edge bleeding, normal maps,
// mipmaps), loading image files into slots and freeing them.
#include "sprite_slots.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image_decoding.h"
#include "opengl_prismel.h"

// Finds the smallest power of two, starting at 2, that reaches size: 100 gives 128 and 1 gives 2.
// The loop stops at 2^30 so the doubling cannot overflow.
int32_t SpriteTextureSize(int32_t size) {
  int32_t t = 2;
  while (t < size && t < (int32_t{1} << 30)) t *= 2;
  return t;
}

namespace {
// Set by LimitSpriteTextureSize; 0 means only the driver's limit applies.
int32_t textureSizeCap = 0;
}  // namespace

int32_t MaxSpriteTextureSize() {
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  if (max <= 0) max = 64;
  // The result is the positive cap when it is below the driver's maximum, else the driver's
  // maximum; 64 stands in when the driver reports none.
  return textureSizeCap > 0 && textureSizeCap < max ? textureSizeCap : max;
}

void LimitSpriteTextureSize(int32_t limit) { textureSizeCap = limit > 0 ? limit : 0; }

namespace {

// Transparent texels take the mean colour of their opaque neighbours (those
// not on the texture's outer border); their alpha stays 0, so one pass
// gives the same result in any order.
void BleedEdges(std::vector<uint8_t>& texels, int32_t tw, int32_t th) {
  // Neighbours are read from this unchanged copy, so texels filled earlier in the pass never feed
  // later ones.
  const std::vector<uint8_t> source = texels;
  for (int32_t row = 0; row < th; ++row) {
    for (int32_t col = 0; col < tw; ++col) {
      uint8_t* t = &texels[(static_cast<size_t>(row) * tw + col) * 4];
      if (t[3] != 0) continue;
      int sum[3] = {0, 0, 0}, count = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const int32_t c = col + dx, r = row + dy;
          // Only neighbours in columns 1..tw-2 and rows 1..th-2 count as sources.
          if (c < 1 || c > tw - 2 || r < 1 || r > th - 2) continue;
          const uint8_t* n = &source[(static_cast<size_t>(r) * tw + c) * 4];
          if (n[3] == 0) continue;
          for (int k = 0; k < 3; ++k) sum[k] += n[k];
          ++count;
        }
      }
      // A transparent texel with no opaque neighbour becomes black.
      for (int k = 0; k < 3; ++k) t[k] = count ? static_cast<uint8_t>(sum[k] / count) : 0;
    }
  }
}

// The next mipmap level: each texel a 1-2-1 weighted mean of the previous
// level's texels around (2i, 2r), using only those that exist.
std::vector<uint8_t> Downsample(const std::vector<uint8_t>& level, int32_t w, int32_t h, int32_t nw, int32_t nh) {
  std::vector<uint8_t> next(static_cast<size_t>(nw) * nh * 4);
  static const int kWeight[3] = {1, 2, 1};
  for (int32_t r = 0; r < nh; ++r) {
    for (int32_t i = 0; i < nw; ++i) {
      int sum[4] = {0, 0, 0, 0}, weights = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        // The centre is texel (2i, 2r) of the level before. At an edge the missing texels drop
        // their weights: the corner of a 2x2 level sums 4+2+2+1 = 9.
        const int32_t y = 2 * r + dy;
        if (y < 0 || y >= h) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int32_t x = 2 * i + dx;
          if (x < 0 || x >= w) continue;
          const int wgt = kWeight[dy + 1] * kWeight[dx + 1];
          const uint8_t* p = &level[(static_cast<size_t>(y) * w + x) * 4];
          for (int k = 0; k < 4; ++k) sum[k] += p[k] * wgt;
          weights += wgt;
        }
      }
      uint8_t* out = &next[(static_cast<size_t>(r) * nw + i) * 4];
      // The centre texel always exists, so weights is at least 4 and never zero.
      for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(sum[k] / weights);
    }
  }
  return next;
}

void SetUnpackState() {
  // Rows are read tightly packed, with no skipped rows or pixels, whatever earlier uploads left
  // set.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

}  // namespace

void MakeNormalMap(ImageBuffer& image) {
  const int32_t w = image.width, h = image.height;
  if (w <= 0 || h <= 0 || !image.pixels) return;
  auto height = [&](int32_t x, int32_t y) {
    // Coordinates wrap both ways, so x = -1 reads column w-1.
    x = (x % w + w) % w;
    y = (y % h + h) % h;
    // The height is the pixel's third byte, scaled to 0..1.
    return image.Pixel(x, y)[2] / 255.0;
  };
  ImageBuffer out;
  if (!out.Allocate(w, h)) return;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // nx is the negated horizontal Sobel gradient and ny the vertical one; a flat area gives 0
      // for both.
      const double nx = -((height(x + 1, y + 1) + 2 * height(x + 1, y) + height(x + 1, y - 1)) -
                          (height(x - 1, y + 1) + 2 * height(x - 1, y) + height(x - 1, y - 1)));
      const double ny = (height(x - 1, y + 1) + 2 * height(x, y + 1) + height(x + 1, y + 1)) -
                        (height(x - 1, y - 1) + 2 * height(x, y - 1) + height(x + 1, y - 1));
      // k normalises (nx, ny, 1). For flat height k is 1 and the pixel becomes (127, 127, 255).
      const double k = 1.0 / std::sqrt(static_cast<float>(nx * nx + ny * ny + 1));
      uint8_t* p = out.Pixel(x, y);
      p[0] = static_cast<uint8_t>((nx * k + 1) * 0.5 * 255);
      p[1] = static_cast<uint8_t>((ny * k + 1) * 0.5 * 255);
      p[2] = static_cast<uint8_t>((k + 1) * 0.5 * 255);
      // The source alpha is kept.
      p[3] = image.Pixel(x, y)[3];
    }
  }
  image = std::move(out);
}

// Makes an empty RGBA8 texture, linear filtered and repeating, and leaves it bound; its texels are
// undefined until written.
uint32_t NewScreenCopyTexture(int32_t width, int32_t height) {
  SetUnpackState();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  return name;
}

bool UploadSpriteImage(ImageBuffer& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* texture,
                       uint32_t* second, bool normalMap, bool sharp) {
  if (!texture) return false;
  const int32_t max = MaxSpriteTextureSize();
  // A zero width or height reaches from x or y to the image's right or bottom edge.
  if (w == 0) w = image.width - x;
  if (h == 0) h = image.height - y;
  if (w < 1 || h < 1) return false;
  // Oversized regions are cut to the limit here, while LoadSprite refuses them instead.
  if (w > max) w = max;
  if (h > max) h = max;
  // A 100x40 region goes into a 128x64 texture; the texels around it stay transparent black.
  const int32_t tw = SpriteTextureSize(w), th = SpriteTextureSize(h);

  std::vector<uint8_t> texels(static_cast<size_t>(tw) * th * 4, 0);
  for (int32_t j = 0; j < h; ++j) {
    const int64_t sy = int64_t{y} + j;
    // Source texels outside the image stay transparent, so a negative x or y pads the region.
    if (sy < 0 || sy >= image.height) continue;
    for (int32_t i = 0; i < w; ++i) {
      const int64_t sx = int64_t{x} + i;
      if (sx < 0 || sx >= image.width) continue;
      // Rows are flipped: region row j lands in texture row h-1-j, so texture row 0 holds the
      // region's bottom row.
      std::memcpy(&texels[(static_cast<size_t>(h - 1 - j) * tw + i) * 4],
                  image.Pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)), 4);
    }
  }
  // Edge bleeding is done only for linear-filtered uploads; sharp ones keep transparent texels
  // black.
  if (!sharp) BleedEdges(texels, tw, th);

  SetUnpackState();
  GLuint name = *texture;
  // The old texture is deleted before a new name is made.
  if (name) glDeleteTextures(1, &name);
  *texture = 0;
  glGenTextures(1, &name);
  *texture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  const GLint filter = sharp ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);

  // The normal map is built on the whole padded texture, so its wrap-around sampling meets the
  // transparent padding unless the region fills the texture.
  if (normalMap) {
    // The texels as an image of their own, in their bottom-up row order.
    ImageBuffer rows;
    if (rows.Allocate(tw, th)) {
      std::memcpy(rows.pixels, texels.data(), texels.size());
      MakeNormalMap(rows);
      std::memcpy(texels.data(), rows.pixels, texels.size());
    }
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

  // The second texture holds the same texels, normal-mapped when normalMap is set, with a full
  // mipmap chain down to 1x1.
  if (second) {
    SetUnpackState();
    GLuint mip = 0;
    glGenTextures(1, &mip);
    *second = mip;
    glBindTexture(GL_TEXTURE_2D, mip);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    int32_t lw = tw, lh = th;
    std::vector<uint8_t> level = std::move(texels);
    for (GLint n = 0;; ++n) {
      glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
      if (lw == 1 && lh == 1) break;
      // Each level halves both sides but never goes below 1: 8x2 gives 4x1, then 2x1, then 1x1.
      const int32_t nw = lw > 1 ? lw / 2 : 1, nh = lh > 1 ? lh / 2 : 1;
      level = Downsample(level, lw, lh, nw, nh);
      lw = nw;
      lh = nh;
    }
  }
  return true;
}

uint32_t OpenGLPrismel::SpriteTexture(int32_t slot, bool second) const {
  if (!ValidSpriteSlot(slot)) return 0;
  const SpriteRecord& r = SpriteRecords[slot];
  return second ? r.secondTexture : r.texture;
}

void OpenGLPrismel::FreeSprite(int32_t slot) {
  if (!ValidSpriteSlot(slot)) return;
  SpriteRecord& r = SpriteRecords[slot];
  // Texture names are deleted only while ContextReady is 1; otherwise only the record is cleared.
  if (ContextReady == 1) {
    GLuint names[2] = {r.texture, r.secondTexture};
    if (names[0]) glDeleteTextures(1, &names[0]);
    if (names[1]) glDeleteTextures(1, &names[1]);
  }
  r.texture = 0;
  r.secondTexture = 0;
  // Texture sizes of -1 make the drawing code reject the slot.
  r.textureWidth = -1;
  r.textureHeight = -1;
  r.width = 0;
  r.height = 0;
  SpritePixels[slot].reset();
}

void OpenGLPrismel::FreeAllSprites() {
  for (int32_t slot = 0; slot < kSpriteSlotCount; ++slot) FreeSprite(slot);
  // Also frees the 8 background layers.
  for (int32_t layer = 0; layer < 8; ++layer) FreeBackground(layer);
}

bool OpenGLPrismel::LoadSprite(int32_t slot, const char* path, int32_t key, bool normalMap) {
  if (!ValidSpriteSlot(slot)) return false;
  FreeSprite(slot);
  // FreeSprite has already run, so a failed load leaves the slot empty.
  if (!GLContext) return false;
  ImageBuffer image;
  if (!LoadImageFile(image, path, key) || image.width == 0 || image.height == 0) return false;
  // A texture is never cut short of the image its record describes: the
  // drawing and the collision masks rely on the recorded sizes.
  const int32_t max = MaxSpriteTextureSize();
  if (image.width > max || image.height > max) return false;
  SpriteRecord& r = SpriteRecords[slot];
  // Slots from kFirstFontSlot on are uploaded sharp, with no mipmapped second texture and no
  // normal map.
  const bool font = slot >= kFirstFontSlot;
  if (!UploadSpriteImage(image, 0, 0, 0, 0, &r.texture, font ? nullptr : &r.secondTexture, !font && normalMap,
                         font))
    return false;
  // The record keeps the padded texture size for texture coordinates next to the image size: a
  // 100x40 image gives 128x64, with width 100 and height 40.
  r.textureWidth = static_cast<int16_t>(SpriteTextureSize(image.width));
  r.textureHeight = static_cast<int16_t>(SpriteTextureSize(image.height));
  r.width = static_cast<int16_t>(image.width);
  r.height = static_cast<int16_t>(image.height);
  return true;
}

void OpenGLPrismel::GetSpriteSize(int32_t slot, int32_t& width, int32_t& height) const {
  // Both are zero for an invalid slot.
  width = height = 0;
  if (!ValidSpriteSlot(slot)) return;
  width = SpriteRecords[slot].width;
  height = SpriteRecords[slot].height;
}
