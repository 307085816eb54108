// Pixels, lines, rectangles, grabbing, collisions and image saving, read
// back from a real frame buffer and from the files written.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <array>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "sprite_test_support.h"

namespace {

using sprite_test::PixelAt;
using sprite_test::Rgb;

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

class SpritePixels : public sprite_test::RendererTest {
 protected:
  // Pixels of the rectangle set to the colour, counted.
  int Count(int x0, int y0, int w, int h, const Rgb& c) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += PixelAt(x, y) == c;
    return n;
  }
  // A solid square sprite, or a frame of transparent key colour around a
  // solid centre.
  void Square(int32_t slot, int size, int border = 0) {
    ASSERT_TRUE(Load(slot, size, size, [=](int x, int y) {
      bool inside = x >= border && y >= border && x < size - border && y < size - border;
      return inside ? kRed : sprite_test::kKey;
    }));
  }
};

TEST_F(SpritePixels, RectanglesLinesAndPointsSetTheirPixels) {
  Renderer->FillRect(10, 10, -5, 3, sprite_test::Colour(kRed));
  EXPECT_EQ(Count(0, 0, 30, 30, kRed), 5 * 3);
  EXPECT_EQ(Count(6, 10, 5, 3, kRed), 5 * 3);  // x 6..10

  Renderer->FillRect(50, 50, 4, -2, sprite_test::Colour(kBlue));
  EXPECT_EQ(Count(50, 49, 4, 2, kBlue), 8);  // y 49..50

  Renderer->DrawLine(100, 100, 103, 100, sprite_test::Colour(kGreen));
  EXPECT_EQ(Count(95, 95, 15, 10, kGreen), 4);
  EXPECT_EQ(Count(100, 100, 4, 1, kGreen), 4);

  Renderer->SetPixel(200, 150, 0x123456);
  EXPECT_EQ(Renderer->GetPixel(200, 150), 0x123456);
  EXPECT_EQ(Renderer->GetPixel(201, 150), 0);
  // Outside the screen: the neutral colour.
  for (auto p : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{320, 0}, std::pair{0, 240}, std::pair{INT_MIN, INT_MAX}})
    EXPECT_EQ(Renderer->GetPixel(p.first, p.second), 0);

  // The untextured drawing leaves the sprite state behind it.
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(SpritePixels, TheTransparentColourIsDrawnWithAlphaZero) {
  Clear(kWhite);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  Renderer->SetPixel(5, 5, 0x8000FF);
  EXPECT_EQ(PixelAt(5, 5), kWhite);
  Renderer->SetPixel(6, 5, sprite_test::Colour(kBlue));
  EXPECT_EQ(PixelAt(6, 5), kBlue);
  glDisable(GL_BLEND);
  Renderer->SetPixel(5, 5, 0x8000FF);
  EXPECT_EQ(PixelAt(5, 5), sprite_test::kKey);
}

TEST_F(SpritePixels, TransparentColourReadBackIsExactAndLeavesTheScreen) {
  for (bool blending : {false, true}) {
    SCOPED_TRACE(blending ? "blending on" : "blending off");
    Clear({9, 99, 199});
    if (blending) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    for (int32_t key : {0x8000FF, 0x010203, 0xFFFFFF}) {
      Renderer->SetTransparentColour(key);
      const uint32_t k = Renderer->ReadBackTransparentColour();
      EXPECT_EQ(k, static_cast<uint32_t>((key & 255) << 24 | ((key >> 8) & 255) << 16 | ((key >> 16) & 255) << 8));
      EXPECT_EQ(PixelAt(4, 4), (Rgb{9, 99, 199}));
    }
    EXPECT_EQ(glIsEnabled(GL_BLEND), blending ? GL_TRUE : GL_FALSE);
    glDisable(GL_BLEND);
  }
  // In a viewport away from the screen's corner the probe stays inside it.
  Clear({9, 99, 199});
  Renderer->SetViewport(100, 50, 60, 40);
  Renderer->SetTransparentColour(0x8000FF);
  EXPECT_EQ(Renderer->ReadBackTransparentColour(), 0xFF008000u);
  EXPECT_EQ(PixelAt(104, 54), (Rgb{9, 99, 199}));
  Renderer->SetViewport(0, 0, 0, 0);

  Renderer->SetTransparentColour(0);
  EXPECT_EQ(Renderer->ReadBackTransparentColour(), 0u);
}

TEST_F(SpritePixels, GrabbingCopiesTheScreenIntoASlot) {
  Renderer->FillRect(40, 60, 20, 40, sprite_test::Colour(kGreen));
  Renderer->FillRect(40, 60, 1, 1, sprite_test::Colour(kRed));
  Renderer->FillRect(41, 60, 1, 1, 0x8000FF);
  ASSERT_TRUE(Renderer->GrabSprite(3, 40, 60, 20, 40));
  const SpriteRecord& r = Renderer->SpriteRecords[3];
  EXPECT_EQ(r.textureWidth, 32);
  EXPECT_EQ(r.textureHeight, 64);
  EXPECT_EQ(r.width, 20);
  EXPECT_EQ(r.height, 40);
  const uint32_t texture = r.texture;
  ASSERT_TRUE(Renderer->GrabSprite(3, 40, 60, 20, 40));
  EXPECT_EQ(Renderer->SpriteRecords[3].texture, texture);

  // Drawn elsewhere over blue: the same picture, its key-coloured pixel
  // letting the blue through.
  Clear(kBlue);
  Renderer->DrawSprite(3, 200, 100);
  EXPECT_EQ(PixelAt(200, 100), kRed);
  EXPECT_EQ(PixelAt(201, 100), kBlue);
  EXPECT_EQ(PixelAt(219, 139), kGreen);
  EXPECT_EQ(PixelAt(220, 139), kBlue);
  EXPECT_EQ(PixelAt(219, 140), kBlue);

  // Sizes no texture can take, and slots outside the table.
  for (auto args : {std::array{3, 0, 0, 0, 10}, std::array{3, 0, 0, -5, 10}, std::array{3, 0, 0, 10, INT_MAX},
                    std::array{-1, 0, 0, 10, 10}, std::array{65536, 0, 0, 10, 10}})
    EXPECT_FALSE(Renderer->GrabSprite(args[0], args[1], args[2], args[3], args[4]));
  EXPECT_EQ(Renderer->SpriteRecords[3].width, 20);
}

TEST_F(SpritePixels, SpritesCollideOnOverlappingOpaquePixelsOnly) {
  Square(1, 10);
  Square(2, 10);
  Square(3, 10, 3);  // opaque only from 3 to 6
  struct Case {
    const char* name;
    int32_t a, b, x2, y2;
    bool hit;
  } cases[] = {
      {"same place", 1, 2, 0, 0, true},
      {"one pixel overlap", 1, 2, 9, 9, true},
      {"edge to edge", 1, 2, 10, 0, false},
      {"apart", 1, 2, 30, 30, false},
      {"left of the first", 1, 2, -9, 0, true},
      {"overlap on transparent border only", 1, 3, 8, 8, false},
      {"overlap reaching the opaque centre", 1, 3, 6, 6, true},
      {"both borders", 3, 3, 7, 0, false},
      {"both centres", 3, 3, 3, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Renderer->CollideSprites(c.a, c.b, 100, 100, 100 + c.x2, 100 + c.y2), c.hit);
    EXPECT_EQ(Renderer->CollideSprites(c.b, c.a, 100 + c.x2, 100 + c.y2, 100, 100), c.hit);
  }
  Renderer->FreeSprite(2);
  for (int32_t empty : {2, 4, -1, 65536, INT_MIN}) {
    EXPECT_FALSE(Renderer->CollideSprites(1, empty, 0, 0, 0, 0)) << empty;
    EXPECT_FALSE(Renderer->CollideSprites(empty, 1, 0, 0, 0, 0)) << empty;
  }
}

TEST_F(SpritePixels, FramesCollideThroughTheirOwnCells) {
  // A 32 x 16 strip of 8 x 8 cells: 4 per row, 2 rows. Cell 5 (column 1,
  // row 1) is opaque, all others transparent.
  ASSERT_TRUE(Load(5, 32, 16, [](int x, int y) { return x / 8 == 1 && y / 8 == 1 ? kRed : sprite_test::kKey; }));
  Renderer->SetAnimCellSize(5, 8, 8);
  Square(6, 8);
  EXPECT_TRUE(Renderer->CollideAnimFrames(5, 5, 50, 50, 6, 0, 57, 57));
  EXPECT_FALSE(Renderer->CollideAnimFrames(5, 5, 50, 50, 6, 0, 58, 50));
  EXPECT_FALSE(Renderer->CollideAnimFrames(5, 4, 50, 50, 6, 0, 50, 50));
  // A slot without cells collides as a whole image, whatever its frame.
  EXPECT_TRUE(Renderer->CollideAnimFrames(6, 3, 57, 57, 5, 5, 50, 50));

  for (int32_t frame : {8, 9, 1000, -1, -5, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(frame);
    EXPECT_FALSE(Renderer->CollideAnimFrames(5, frame, 50, 50, 6, 0, 50, 50));
    EXPECT_FALSE(Renderer->CollideAnimFrames(6, 0, 50, 50, 5, frame, 50, 50));
  }
  // A strip narrower than its cell never collides.
  Renderer->SetAnimCellSize(5, 40, 8);
  EXPECT_FALSE(Renderer->CollideAnimFrames(5, 0, 50, 50, 6, 0, 50, 50));
  for (int32_t empty : {7, -1, 65536})
    EXPECT_FALSE(Renderer->CollideAnimFrames(empty, 0, 50, 50, 6, 0, 50, 50)) << empty;
}

TEST_F(SpritePixels, AGrabOfTheSameSizeKeepsTheMaskAndAnotherSizeDropsIt) {
  Square(1, 32);
  Square(2, 10);
  ASSERT_TRUE(Renderer->CollideSprites(1, 2, 0, 0, 0, 0));
  ASSERT_NE(Renderer->SpritePixels[1], nullptr);

  // The screen drawn in the transparent colour: a grab makes a transparent
  // image, but a grab of the same size keeps the collision mask read before.
  Renderer->SetTransparentColour(0);
  Renderer->FillRect(0, 0, 40, 40, 0);
  ASSERT_TRUE(Renderer->GrabSprite(1, 0, 0, 32, 32));
  EXPECT_NE(Renderer->SpritePixels[1], nullptr);
  EXPECT_TRUE(Renderer->CollideSprites(1, 2, 0, 0, 0, 0));

  // Another size: the mask is read anew, from the grabbed texture.
  ASSERT_TRUE(Renderer->GrabSprite(1, 0, 0, 40, 40));
  EXPECT_EQ(Renderer->SpritePixels[1], nullptr);
  EXPECT_FALSE(Renderer->CollideSprites(1, 2, 0, 0, 0, 0));
  EXPECT_FALSE(Renderer->CollideSprites(1, 2, 0, 0, 30, 30));
}

// The bytes of a saved file.
struct SavedBmp {
  std::vector<uint8_t> bytes;
  uint32_t U32(size_t at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  }
};

TEST_F(SpritePixels, SavedBitmapsHavePaddedRowsAndTheKeyInItsDefaultForm) {
  // 5 x 2 grabbed from the screen: top row red with the key at x 1, bottom
  // row blue.
  Renderer->FillRect(0, 0, 5, 2, sprite_test::Colour(kRed));
  Renderer->FillRect(0, 1, 5, 1, sprite_test::Colour(kBlue));
  Renderer->FillRect(1, 0, 1, 1, 0x8000FF);
  ASSERT_TRUE(Renderer->GrabSprite(1, 0, 0, 5, 2));
  for (const char* name : {"out.bmp", "noext", "out.pngx"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Renderer->SaveSprite(1, (tmp_ / name).c_str()));
    SavedBmp f{sprite_test::ReadFile(tmp_ / name)};
    ASSERT_EQ(f.bytes.size(), 86u);
    EXPECT_EQ(f.bytes[0], 'B');
    EXPECT_EQ(f.bytes[1], 'M');
    EXPECT_EQ(f.U32(2), 86u);
    EXPECT_EQ(f.U32(10), 54u);
    EXPECT_EQ(f.U32(14), 40u);
    EXPECT_EQ(f.U32(18), 5u);
    EXPECT_EQ(f.U32(22), 2u);
    EXPECT_EQ(f.U32(38), 10000u);
    // Bottom row first: blue; then the top row: red, key, red...
    EXPECT_EQ(f.bytes[54], 255);
    EXPECT_EQ(f.bytes[56], 0);
    EXPECT_EQ(f.bytes[54 + 15], 0);  // padding
    const size_t top = 54 + 16;
    EXPECT_EQ(f.bytes[top + 2], 255);
    EXPECT_EQ(f.bytes[top + 3], 0x80);
    EXPECT_EQ(f.bytes[top + 4], 0);
    EXPECT_EQ(f.bytes[top + 5], 0xFF);
    // Read back by the engine's own reader, keyed, the key is transparent.
    ASSERT_TRUE(Renderer->LoadSprite(2, (tmp_ / name).c_str(), 0x8000FF, false));
    EXPECT_EQ(Renderer->SpriteRecords[2].width, 5);
  }
}

TEST_F(SpritePixels, SavedPngsAreTransparentWhereTheKeyWas) {
  Renderer->FillRect(0, 0, 1, 1, 0x8000FF);
  Renderer->FillRect(1, 0, 1, 1, sprite_test::Colour(kGreen));
  ASSERT_TRUE(Renderer->GrabSprite(1, 0, 0, 2, 1));
  for (const char* name : {"a.png", "B.PNG", "c.PnG"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Renderer->SaveSprite(1, (tmp_ / name).c_str()));
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, (tmp_ / name).c_str()));
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    ASSERT_EQ(img.width, 2u);
    EXPECT_EQ(px[3], 0);
    EXPECT_EQ((std::vector<uint8_t>(px.begin() + 4, px.end())), (std::vector<uint8_t>{0, 255, 0, 255}));
  }
}

TEST_F(SpritePixels, WithTransparentColourBlackBlackPixelsAreSavedAsTheKey) {
  Renderer->SetTransparentColour(0);
  Renderer->FillRect(0, 0, 2, 1, sprite_test::Colour(kWhite));
  Renderer->FillRect(0, 0, 1, 1, 0x000000);
  // Black drawn in the transparent colour 0 goes in with alpha 0; with
  // blending off the pixel is black all the same.
  ASSERT_TRUE(Renderer->SaveScreen((tmp_ / "screen.bmp").c_str()));
  SavedBmp f{sprite_test::ReadFile(tmp_ / "screen.bmp")};
  ASSERT_EQ(f.bytes.size(), 54u + 320 * 3 * 240);
  const size_t top = 54 + static_cast<size_t>(239) * 320 * 3;
  EXPECT_EQ((std::vector<uint8_t>(f.bytes.begin() + top, f.bytes.begin() + top + 6)),
            (std::vector<uint8_t>{0x80, 0, 0xFF, 255, 255, 255}));
}

TEST_F(SpritePixels, SavingReplacesTheOldFileWholeOrNotAtAll) {
  ASSERT_TRUE(Load(1, 3, 3, [](int, int) { return kRed; }));
  const std::string target = tmp_ / "keep.bmp";
  sprite_test::WriteFile(target, {'o', 'l', 'd'});
  ASSERT_TRUE(Renderer->SaveSprite(1, target.c_str()));
  EXPECT_EQ(sprite_test::ReadFile(target).size(), 54u + 12 * 3);
  // No temporary file is left beside it.
  for (auto& e : std::filesystem::directory_iterator(tmp_.Path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "s.bmp" || name == "keep.bmp" || name == "ErrorLog.txt") << name;
  }

  // A folder that does not exist, an empty slot, a slot outside the table.
  EXPECT_FALSE(Renderer->SaveSprite(1, (tmp_ / "nowhere/x.bmp").c_str()));
  EXPECT_FALSE(Renderer->SaveSprite(1, (tmp_ / "nowhere/x.png").c_str()));
  EXPECT_FALSE(Renderer->SaveSprite(2, target.c_str()));
  EXPECT_FALSE(Renderer->SaveSprite(-1, target.c_str()));
  EXPECT_FALSE(Renderer->SaveSprite(65536, target.c_str()));
  EXPECT_FALSE(Renderer->SaveSprite(1, nullptr));
  EXPECT_EQ(sprite_test::ReadFile(target).size(), 54u + 12 * 3);
}

}  // namespace
