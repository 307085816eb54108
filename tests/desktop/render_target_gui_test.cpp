// Off-screen screens on a real display, with framebuffer objects and with
// the fall-back that borrows the window's corner: where the drawing lands,
// switching between screens, the frame end, re-creation and screens that
// were never created.
#include <GL/gl.h>

#include "graphics_commands_fixture.h"

namespace {

using namespace text2d_test;

enum class Path { kFramebuffer, kFallBack };

class RenderTargets : public RendererTest, public ::testing::WithParamInterface<Path> {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    if (IsSkipped()) return;
    // The whole entry-point table is copied before the fall-back case clears two of its members,
    // so TearDown can restore it and later tests see the real functions again.
    saved_ = GLEntryPoints;
    // Clearing both the generate and the bind entry points makes the renderer find no framebuffer
    // objects and take the window-corner path.
    if (GetParam() == Path::kFallBack) {
      GLEntryPoints.glGenFramebuffersEXT = nullptr;
      GLEntryPoints.glBindFramebufferEXT = nullptr;
    } else if (!GLEntryPoints.glBindFramebufferEXT) {
      // Without the bind entry point the framebuffer case would quietly run the fall-back a second
      // time, so it is skipped instead.
      GTEST_SKIP() << "no framebuffer objects";
    }
  }
  void TearDown() override {
    if (Renderer) {
      // A test that stops while a screen is in use would otherwise leave that screen current when
      // the renderer is deleted.
      Renderer->EndRenderTarget();
      delete Renderer;
      Renderer = nullptr;
    }
    GLEntryPoints = saved_;
    RendererTest::TearDown();
  }
  GLEntryPointTable saved_;
};

TEST_P(RenderTargets, DrawingLandsInTheSlotFromItsTopLeft) {
  Renderer->CreateRenderTarget(0, 20, 100, 50);
  int32_t w = 0, h = 0;
  Renderer->GetSpriteSize(20, w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  // The slot's texture is rounded up to powers of two, 100 to 128 and 50 to 64, while the sprite
  // keeps the asked size.
  EXPECT_EQ(Renderer->SpriteRecords[20].textureWidth, 128);
  EXPECT_EQ(Renderer->SpriteRecords[20].textureHeight, 64);
  // Only the framebuffer path records a width for the screen; the fall-back leaves it zero.
  EXPECT_EQ(Renderer->RenderTargets[0].width != 0, GetParam() == Path::kFramebuffer);

  Renderer->UseRenderTarget(0);
  EXPECT_EQ(Renderer->CurrentTarget, 0);
  Renderer->FillRect(0, 0, 10, 10, Colour(kRed));
  Renderer->FillRect(90, 40, 10, 10, Colour(kGreen));
  Renderer->EndRenderTarget();
  EXPECT_EQ(Renderer->CurrentTarget, -1);

  ClearTo(kBlue);
  // With smoothing off, the edge pixels checked below keep their fill colours instead of being
  // blended with their neighbours.
  Renderer->SetSmoothing(false);
  Renderer->DrawSprite(20, 200, 100);
  EXPECT_EQ(PixelAt(200, 100), kRed);
  EXPECT_EQ(PixelAt(209, 109), kRed);
  // The slot's top-left lands on the sprite's top-left: the green fill covers 90 to 99 by 40 to
  // 49, which puts its last pixel at 200+99 and 100+49.
  EXPECT_EQ(PixelAt(299, 149), kGreen);
  // The rest of the screen's slot was blank: transparent.
  EXPECT_EQ(PixelAt(250, 125), kBlue);
  EXPECT_EQ(PixelAt(210, 100), kBlue);
}

TEST_P(RenderTargets, TheWindowCornerLooksUnchangedAfterwards) {
  for (int y = 0; y < 80; y += 8) {
    Renderer->FillRect(0, static_cast<float>(y), 120, 4, Colour(kWhite));
    Renderer->FillRect(0, static_cast<float>(y + 4), 120, 4, Colour({30, 60, 90}));
  }
  // The stripes make any part of the corner left changed or put back shifted show up in the
  // comparison, which matters most on the fall-back path that draws there.
  ScreenGrab before(0, 0, 120, 80);
  Renderer->CreateRenderTarget(1, 21, 64, 64);
  Renderer->UseRenderTarget(1);
  Renderer->FillRect(0, 0, 64, 64, Colour(kRed));
  Renderer->EndRenderTarget();
  EXPECT_TRUE(ScreenGrab(0, 0, 120, 80) == before);
}

TEST_P(RenderTargets, UsingAnotherScreenEndsTheCurrentOneFirst) {
  Renderer->CreateRenderTarget(2, 30, 32, 32);
  Renderer->CreateRenderTarget(3, 31, 32, 32);
  Renderer->UseRenderTarget(2);
  Renderer->FillRect(0, 0, 32, 32, Colour(kRed));
  // No EndRenderTarget comes between the two screens; the red in sprite 30 below shows that
  // switching still kept the first screen's drawing.
  Renderer->UseRenderTarget(3);
  EXPECT_EQ(Renderer->CurrentTarget, 3);
  Renderer->FillRect(0, 0, 32, 32, Colour(kGreen));
  Renderer->EndRenderTarget();

  ClearTo(kBlue);
  Renderer->DrawSprite(30, 300, 300);
  Renderer->DrawSprite(31, 400, 300);
  EXPECT_EQ(PixelAt(310, 310), kRed);
  EXPECT_EQ(PixelAt(410, 310), kGreen);
}

TEST_P(RenderTargets, PresentingAFrameEndsTheScreen) {
  Renderer->CreateRenderTarget(4, 40, 16, 16);
  Renderer->UseRenderTarget(4);
  Renderer->FillRect(0, 0, 16, 16, Colour(kGreen));
  Renderer->PresentFrame();
  EXPECT_EQ(Renderer->CurrentTarget, -1);
  Renderer->DrawSprite(40, 50, 50);
  EXPECT_EQ(PixelAt(55, 55), kGreen);
}

TEST_P(RenderTargets, RecreatingGivesANewClearedSlotOfTheNewSize) {
  Renderer->CreateRenderTarget(5, 50, 16, 16);
  Renderer->UseRenderTarget(5);
  Renderer->FillRect(0, 0, 16, 16, Colour(kGreen));
  Renderer->EndRenderTarget();
  // Creating slot 5 again at 200 by 20 gives a 256 by 32 texture, and the old green is gone, so
  // the blue shows through at 5,5.
  Renderer->CreateRenderTarget(5, 50, 200, 20);
  EXPECT_EQ(Renderer->SpriteRecords[50].textureWidth, 256);
  EXPECT_EQ(Renderer->SpriteRecords[50].textureHeight, 32);
  ClearTo(kBlue);
  Renderer->DrawSprite(50, 0, 0);
  EXPECT_EQ(PixelAt(5, 5), kBlue);
  Renderer->UseRenderTarget(5);
  Renderer->FillRect(190, 10, 10, 10, Colour(kRed));
  Renderer->EndRenderTarget();
  ClearTo(kBlue);
  Renderer->DrawSprite(50, 0, 100);
  // The fill at 190,10 in the slot, drawn at 0,100, lands at 190 to 199 by 110 to 119.
  EXPECT_EQ(PixelAt(195, 115), kRed);
  EXPECT_EQ(PixelAt(5, 105), kBlue);
}

TEST_P(RenderTargets, ScreensNeverCreatedOrOutOfRangeAreIgnored) {
  const std::string path = Path("slot0.bmp");
  WriteBitmap(path, 8, 8, [](int, int) { return kGreen; });
  ASSERT_TRUE(Renderer->LoadSprite(0, path.c_str(), -1, false));
  const uint32_t texture = Renderer->SpriteRecords[0].texture;

  // Slot 6 was never created, and -1, 32 and 1<<30 are refused like it, so no screen becomes
  // current.
  for (int target : {6, -1, 32, 1 << 30}) Renderer->UseRenderTarget(target);
  EXPECT_EQ(Renderer->CurrentTarget, -1);
  Renderer->FillRect(0, 0, 8, 8, Colour(kRed));
  // The drawing went to the window; slot 0 is as it was.
  EXPECT_EQ(PixelAt(4, 4), kRed);
  // Refused screens must not touch sprite 0's texture handle.
  EXPECT_EQ(Renderer->SpriteRecords[0].texture, texture);
  ClearTo(kBlue);
  Renderer->DrawSprite(0, 100, 100);
  EXPECT_EQ(PixelAt(104, 104), kGreen);

  // Bad screen numbers, sizes of zero, below zero or too large, and sprite number 70000 each
  // create nothing, so sprites 60 and 61 keep width 0 and screen 7 stays unusable.
  for (int target : {-1, 32}) Renderer->CreateRenderTarget(target, 60, 16, 16);
  for (int size : {0, -5, 1 << 20}) Renderer->CreateRenderTarget(7, 61, size, 16);
  Renderer->CreateRenderTarget(7, 70000, 16, 16);
  EXPECT_EQ(Renderer->SpriteRecords[60].width, 0);
  EXPECT_EQ(Renderer->SpriteRecords[61].width, 0);
  Renderer->UseRenderTarget(7);
  EXPECT_EQ(Renderer->CurrentTarget, -1);
}

TEST_P(RenderTargets, RecreatingTheCurrentScreenEndsItFirst) {
  Renderer->CreateRenderTarget(8, 80, 32, 32);
  Renderer->UseRenderTarget(8);
  // Re-creating the screen in use ends it first, so the next fill reaches the window.
  Renderer->CreateRenderTarget(8, 80, 64, 64);
  EXPECT_EQ(Renderer->CurrentTarget, -1);
  Renderer->FillRect(0, 0, 4, 4, Colour(kRed));
  EXPECT_EQ(PixelAt(1, 1), kRed);
}

// A framebuffer that cannot be completed is found out once its texture is
// attached; the screen then draws through the window's corner instead.
class FramebufferTarget : public RendererTest {};

TEST_F(FramebufferTarget, IncompleteFramebufferFallsBackToTheWindowCorner) {
  if (!GLEntryPoints.glBindFramebufferEXT) GTEST_SKIP() << "no framebuffer objects";
  Renderer->CreateRenderTarget(9, 90, 32, 32);
  ASSERT_NE(Renderer->RenderTargets[9].width, 0);
  // The slot's texture loses its pixels behind the renderer's back: an
  // empty image cannot be drawn into.
  glBindTexture(GL_TEXTURE_2D, Renderer->SpriteRecords[90].texture);
  // A zero-sized image makes the framebuffer incomplete; UseRenderTarget finds this and marks the
  // screen with width 0 for the fall-back.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  Renderer->UseRenderTarget(9);
  EXPECT_EQ(Renderer->RenderTargets[9].width, 0);
  Renderer->FillRect(0, 0, 32, 32, Colour(kRed));
  Renderer->EndRenderTarget();
  ClearTo(kBlue);
  Renderer->DrawSprite(90, 100, 100);
  EXPECT_EQ(PixelAt(110, 110), kRed);
}

// The name generator turns each parameter into a readable suffix for the test names.
INSTANTIATE_TEST_SUITE_P(BothPaths, RenderTargets, ::testing::Values(Path::kFramebuffer, Path::kFallBack),
                         [](const auto& info) { return info.param == Path::kFramebuffer ? "Framebuffer" : "FallBack"; });

}  // namespace
