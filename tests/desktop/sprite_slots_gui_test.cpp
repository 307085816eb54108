// Sprite slots on a real OpenGL context: texture sizes and layout, edge
// bleeding, font slots, mipmap chains, normal maps, loading and freeing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "image_decoding.h"
#include "sprite_test_support.h"

namespace {

using sprite_test::Rgb;

struct Texel {
  int r, g, b, a;
  bool operator==(const Texel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& out, const Texel& t) {
  return out << "(" << t.r << "," << t.g << "," << t.b << "," << t.a << ")";
}

// Level 0 of a texture, texel (column, row) with row 0 the texture's first.
class TextureImage {
 public:
  TextureImage(uint32_t name, int level = 0) {
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w_);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h_);
    texels_.resize(static_cast<size_t>(w_) * h_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (w_ > 0 && h_ > 0) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels_.data());
  }
  int Width() const { return w_; }
  int Height() const { return h_; }
  Texel At(int col, int row) const {
    const uint8_t* p = &texels_[(static_cast<size_t>(row) * w_ + col) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

 private:
  GLint w_ = 0, h_ = 0;
  std::vector<uint8_t> texels_;
};

class SpriteSlots : public sprite_test::RendererTest {};

TEST_F(SpriteSlots, TextureSizesArePowersOfTwoOfAtLeastTwo) {
  struct Case {
    int w, h, tw, th;
  } cases[] = {{1, 1, 2, 2}, {33, 16, 64, 16}, {2, 3, 2, 4}, {64, 65, 64, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    ASSERT_TRUE(Load(7, c.w, c.h, [](int, int) { return Rgb{10, 20, 30}; }));
    const SpriteRecord& r = Renderer->SpriteRecords[7];
    EXPECT_EQ(r.textureWidth, c.tw);
    EXPECT_EQ(r.textureHeight, c.th);
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
    TextureImage t(r.texture);
    EXPECT_EQ(t.Width(), c.tw);
    EXPECT_EQ(t.Height(), c.th);
    int32_t w = 0, h = 0;
    Renderer->GetSpriteSize(7, w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST_F(SpriteSlots, ImageSitsInTheLowerLeftCornerWithRowsReversed) {
  // Row y of a 3 x 2 image: red on top, blue below; column 2 green.
  ASSERT_TRUE(Load(1, 3, 2, [](int x, int y) { return x == 2 ? Rgb{0, 255, 0} : y == 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; }));
  TextureImage t(Renderer->SpriteRecords[1].texture);
  ASSERT_EQ(t.Width(), 4);
  ASSERT_EQ(t.Height(), 2);
  EXPECT_EQ(t.At(0, 0), (Texel{0, 0, 255, 255}));  // texture row 0: the image's bottom row
  EXPECT_EQ(t.At(0, 1), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(t.At(2, 1), (Texel{0, 255, 0, 255}));
  EXPECT_EQ(t.At(3, 0).a, 0);  // outside the image: transparent
}

TEST_F(SpriteSlots, TransparentTexelsTakeTheirOpaqueNeighboursMeanColour) {
  // A 5 x 5 image: key colour everywhere except two opaque pixels in the
  // middle row, red at x 1 and blue at x 3. Texture 8 x 8; image row 2 is
  // texture row 2.
  ASSERT_TRUE(Load(2, 5, 5, [](int x, int y) {
    if (y == 2 && x == 1) return Rgb{200, 0, 0};
    if (y == 2 && x == 3) return Rgb{0, 0, 100};
    return sprite_test::kKey;
  }));
  TextureImage t(Renderer->SpriteRecords[2].texture);
  EXPECT_EQ(t.At(2, 2), (Texel{100, 0, 50, 0}));  // between both: their mean
  EXPECT_EQ(t.At(0, 2), (Texel{200, 0, 0, 0}));   // beside red only
  EXPECT_EQ(t.At(2, 3), (Texel{100, 0, 50, 0}));  // diagonal neighbours count
  EXPECT_EQ(t.At(4, 2), (Texel{0, 0, 100, 0}));
  EXPECT_EQ(t.At(6, 6), (Texel{0, 0, 0, 0}));  // no opaque neighbour: black
  EXPECT_EQ(t.At(1, 2), (Texel{200, 0, 0, 255}));

  // Drawn smoothed and doubled, the edge of the red pixel fades to
  // transparent without going through a dark fringe.
  Clear({255, 255, 255});
  Renderer->SetSmoothing(true);
  Renderer->DrawSpriteStretched(2, 0, 0, 50, 50);
  for (int x = 0; x < 50; ++x) {
    Rgb p = sprite_test::PixelAt(x, 25);
    // Red, blue and every mean of them have r + 2b = 200; black would not.
    EXPECT_TRUE(p == (Rgb{255, 255, 255}) || p.r + 2 * p.b >= 190) << "x " << x << " " << p;
  }
}

TEST_F(SpriteSlots, FontSlotsAreSharpWithoutBleedingOrSecondTexture) {
  // 3 x 3, red in the middle: texel (0, 1) of the 4 x 4 texture is its
  // transparent neighbour.
  auto dot = [](int x, int y) { return x == 1 && y == 1 ? Rgb{200, 0, 0} : sprite_test::kKey; };
  ASSERT_TRUE(Load(kFirstFontSlot + 3, 3, 3, dot));
  const SpriteRecord& font = Renderer->SpriteRecords[kFirstFontSlot + 3];
  EXPECT_EQ(font.secondTexture, 0u);
  EXPECT_EQ(TextureImage(font.texture).At(0, 1), (Texel{0, 0, 0, 0}));
  GLint mag = 0;
  glBindTexture(GL_TEXTURE_2D, font.texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  EXPECT_EQ(mag, GL_NEAREST);

  ASSERT_TRUE(Load(3, 3, 3, dot));
  EXPECT_NE(Renderer->SpriteRecords[3].secondTexture, 0u);
  EXPECT_EQ(TextureImage(Renderer->SpriteRecords[3].texture).At(0, 1), (Texel{200, 0, 0, 0}));
  glBindTexture(GL_TEXTURE_2D, Renderer->SpriteRecords[3].texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  EXPECT_EQ(mag, GL_LINEAR);
}

TEST_F(SpriteSlots, SecondTextureCarriesTheWholeMipmapChain) {
  ASSERT_TRUE(Load(4, 4, 2, [](int x, int) { return x < 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; }));
  const uint32_t second = Renderer->SpriteRecords[4].secondTexture;
  ASSERT_NE(second, 0u);
  struct Level {
    int w, h;
  } levels[] = {{4, 2}, {2, 1}, {1, 1}};
  for (int n = 0; n < 3; ++n) {
    TextureImage level(second, n);
    EXPECT_EQ(level.Width(), levels[n].w) << "level " << n;
    EXPECT_EQ(level.Height(), levels[n].h) << "level " << n;
  }
  // Level 1 texel 0 lies over the white half, texel 1 over the black half.
  TextureImage one(second, 1);
  EXPECT_GT(one.At(0, 0).r, 128);
  EXPECT_LT(one.At(1, 0).r, 128);
  GLint min = 0;
  glBindTexture(GL_TEXTURE_2D, second);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  EXPECT_EQ(min, GL_LINEAR_MIPMAP_LINEAR);
}

TEST_F(SpriteSlots, NormalMapOfAFlatImagePointsStraightOut) {
  sprite_test::WriteFile(tmp_ / "flat.bmp", sprite_test::Bitmap24(4, 4, [](int, int) { return Rgb{0, 0, 90}; }));
  ASSERT_TRUE(Renderer->LoadSprite(5, (tmp_ / "flat.bmp").c_str(), -1, true));
  EXPECT_EQ(TextureImage(Renderer->SpriteRecords[5].texture).At(1, 1), (Texel{127, 127, 255, 255}));
}

TEST(NormalMap, SlopesTiltTheNormalAgainstTheRise) {
  // Height rises with x in the middle column only: the normal there leans
  // towards -x, so red drops below the flat 127, green stays.
  ImageBuffer image;
  ASSERT_TRUE(image.Allocate(3, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      image.Pixel(x, y)[2] = static_cast<uint8_t>(x * 100);
      image.Pixel(x, y)[3] = static_cast<uint8_t>(10 + x);
    }
  MakeNormalMap(image);
  const uint8_t* p = image.Pixel(1, 1);
  EXPECT_LT(p[0], 127);
  EXPECT_EQ(p[1], 127);
  EXPECT_LT(p[2], 255);
  EXPECT_EQ(p[3], 11);
  // The left column wraps round to the high right column: the slope turns.
  EXPECT_GT(image.Pixel(0, 1)[0], 127);
}

TEST_F(SpriteSlots, FailedLoadsLeaveTheSlotEmptyButKeepItsCellSize) {
  ASSERT_TRUE(Load(9, 8, 8, [](int, int) { return Rgb{1, 2, 3}; }));
  Renderer->SetAnimCellSize(9, 4, 4);
  const uint32_t old = Renderer->SpriteRecords[9].texture;
  EXPECT_FALSE(Renderer->LoadSprite(9, (tmp_ / "missing.bmp").c_str(), -1, false));
  const SpriteRecord& r = Renderer->SpriteRecords[9];
  EXPECT_EQ(r.texture, 0u);
  EXPECT_EQ(r.secondTexture, 0u);
  EXPECT_EQ(r.textureWidth, -1);
  EXPECT_EQ(r.textureHeight, -1);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.height, 0);
  EXPECT_EQ(r.cellWidth, 4);
  EXPECT_EQ(r.cellHeight, 4);
  EXPECT_FALSE(glIsTexture(old));

  ASSERT_TRUE(Load(9, 8, 8, [](int, int) { return Rgb{1, 2, 3}; }));
  EXPECT_EQ(Renderer->SpriteRecords[9].cellWidth, 4);
}

TEST_F(SpriteSlots, FreeingDeletesTexturesAndOutOfRangeSlotsAreIgnored) {
  ASSERT_TRUE(Load(65535, 2, 2, [](int, int) { return Rgb{1, 2, 3}; }));
  ASSERT_TRUE(Load(0, 2, 2, [](int, int) { return Rgb{1, 2, 3}; }));
  const uint32_t a = Renderer->SpriteRecords[0].texture, b = Renderer->SpriteRecords[0].secondTexture;
  EXPECT_EQ(Renderer->SpriteTexture(0, false), a);
  EXPECT_EQ(Renderer->SpriteTexture(0, true), b);
  Renderer->FreeSprite(0);
  EXPECT_FALSE(glIsTexture(a));
  EXPECT_FALSE(glIsTexture(b));
  int32_t w = -1, h = -1;
  Renderer->GetSpriteSize(0, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  for (int32_t slot : {-1, 65536, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(Load(slot, 2, 2, [](int, int) { return Rgb{1, 2, 3}; }));
    Renderer->FreeSprite(slot);
    Renderer->SetAnimCellSize(slot, 4, 4);
    Renderer->GetSpriteSize(slot, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(Renderer->SpriteTexture(slot, false), 0u);
  }
  Renderer->FreeAllSprites();
  EXPECT_EQ(Renderer->SpriteRecords[65535].texture, 0u);
}

TEST_F(SpriteSlots, PngFilesLoadWhenTheBitmapReaderRefusesThem) {
  // A PNG made by saving a bitmap-loaded sprite: the round trip keeps it.
  ASSERT_TRUE(Load(11, 3, 2, [](int x, int y) { return Rgb{x * 50, y * 90, 7}; }));
  ASSERT_TRUE(Renderer->SaveSprite(11, (tmp_ / "copy.png").c_str()));
  ASSERT_TRUE(Renderer->LoadSprite(12, (tmp_ / "copy.png").c_str(), -1, false));
  const SpriteRecord& r = Renderer->SpriteRecords[12];
  EXPECT_EQ(r.width, 3);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(TextureImage(r.texture).At(2, 1), (Texel{100, 0, 7, 255}));
}

}  // namespace

namespace {

// The driver's largest texture is commonly no smaller than the largest image
// the decoders make (Mesa's software OpenGL: both 16384), so the test caps
// it; the cap is lifted again however the test ends.
class CappedTextureSize {
 public:
  explicit CappedTextureSize(int32_t limit) { LimitSpriteTextureSize(limit); }
  ~CappedTextureSize() { LimitSpriteTextureSize(0); }
};

TEST_F(SpriteSlots, ImagesWiderThanTheLargestTextureAreRefused) {
  // Every OpenGL driver takes textures of 64 texels.
  CappedTextureSize capped(64);
  const int32_t max = MaxSpriteTextureSize();
  ASSERT_EQ(max, 64);
  // At the limit the image loads; one texel more and the slot is left empty.
  ASSERT_TRUE(Load(13, max, 1, [](int, int) { return Rgb{1, 2, 3}; }, "widest.bmp"));
  EXPECT_EQ(Renderer->SpriteRecords[13].width, max);
  EXPECT_FALSE(Load(13, max + 1, 1, [](int, int) { return Rgb{1, 2, 3}; }, "wide.bmp"));
  EXPECT_EQ(Renderer->SpriteRecords[13].texture, 0u);
  EXPECT_EQ(Renderer->SpriteRecords[13].width, 0);
  // The upload itself cuts the picture to the largest texture.
  ImageBuffer wide;
  ASSERT_TRUE(wide.Allocate(max + 1, 1));
  uint32_t name = 0;
  ASSERT_TRUE(UploadSpriteImage(wide, 0, 0, 0, 0, &name, nullptr, false, true));
  EXPECT_EQ(TextureImage(name).Width(), max);
  glDeleteTextures(1, &name);
}

}  // namespace
