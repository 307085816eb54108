// The handheld renderer object on the simulated device: presentation and
// the frame limiter on the virtual clock, the viewport, the blend setting,
// pixels, lines and rectangles.
#include "handheld_prismel.h"

#include <cmath>

#include "drawing_fixture.h"
#include "pixel_operations.h"

namespace {

using drawing_test::DrawingTest;
using drawing_test::kH;
using drawing_test::kW;

class RendererTest : public DrawingTest {};

TEST_F(RendererTest, FramePeriodFromTheRate) {
  const std::pair<int32_t, double> cases[] = {{0, 2.0}, {-5, 2.0}, {60, 1000.0 / 60.0}, {1, 1000.0}};
  for (auto [fps, period] : cases) {
    renderer->SetFrameRate(fps);
    EXPECT_DOUBLE_EQ(renderer->FramePeriod, period) << fps;
  }
}

TEST_F(RendererTest, LimiterWaitsForTheDueTimeAndSkipsMissedPeriods) {
  // Ten frames a second: the flip's wait for the vertical sync (at most a
  // display period) stays well inside one frame period.
  renderer->SetFrameRate(10);
  const double period = renderer->FramePeriod;
  renderer->PresentFrame();
  renderer->PresentFrame();  // now on the limiter's beat
  const double due = renderer->NextFrameDue;

  // A quick frame waits until its due time.
  const double waited = renderer->PresentFrame();
  EXPECT_GT(renderer->ClockMs(), due);
  EXPECT_LT(renderer->ClockMs(), due + 1.0);
  EXPECT_GT(waited, 50.0);
  EXPECT_DOUBLE_EQ(renderer->NextFrameDue, due + period);

  // A frame that took 250 ms does not wait, and the next due time is the
  // next period boundary after now.
  gp2x::sim::AdvanceClock(250.0);
  const double waitedAfterSlowFrame = renderer->PresentFrame();
  const double now = renderer->ClockMs();
  EXPECT_LT(waitedAfterSlowFrame, 1.5);
  EXPECT_GT(renderer->NextFrameDue, now);
  EXPECT_LE(renderer->NextFrameDue - now, period);
  const double periods = (renderer->NextFrameDue - due) / period;
  EXPECT_NEAR(periods, std::round(periods), 1e-6);
  EXPECT_EQ(std::round(periods), 3.0);  // due + 300 follows due + 250 and the flip
}

TEST_F(RendererTest, PresentFrameShowsTheFrameAndRefillsTheBackBuffer) {
  ClearBack(0x1234);
  const uint32_t shows = gp2x::sim::ShowCount();
  renderer->PresentFrame();
  EXPECT_EQ(gp2x::sim::ShowCount(), shows + 1);
  EXPECT_EQ(gp2x::sim::ShownPixels()[0], 0x1234);
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0));  // black without a background
  const VideoDevice& v = VideoDevice::Video;
  for (int i = 0; i < kW * kH; i += 997) ASSERT_EQ(v.DepthBuffer[i], 0xFFFF);

  // With background layer 0 the new back buffer starts as that picture.
  ClearBack(0x00F8);
  renderer->GrabBackground(0);
  renderer->PresentFrame();
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0x00F8));
}

TEST_F(RendererTest, BlendingLastsOneFrame) {
  renderer->SetBlendMode(-0.5f);
  EXPECT_EQ(VideoDevice::Video.BlendValue, -127);
  renderer->PresentFrame();
  EXPECT_EQ(VideoDevice::Video.BlendValue, 0);
  EXPECT_EQ(VideoDevice::Video.PixelOp, &PixelOpCopy);
}

TEST_F(RendererTest, BlendModeToBlendValueAndAlpha) {
  struct Case {
    float mode;
    int32_t value;
    float alpha;
  } cases[] = {{0.0f, 0, 1.0f},      {0.5f, 127, 0.5f},    {-0.5f, -127, 0.5f}, {2.0f, 255, 1.0f},
               {-2.0f, -255, 1.0f},  {0.001f, 1, 0.001f}, {-0.001f, -1, 0.001f},
               // Beyond 128.5 the 16-bit cut would make these alpha blends.
               {1000.0f, 255, 1.0f},   {1e10f, 255, 1.0f},  {-1e10f, -255, 1.0f}};
  for (const Case& c : cases) {
    renderer->SetBlendMode(c.mode);
    EXPECT_EQ(VideoDevice::Video.BlendValue, c.value) << c.mode;
    EXPECT_FLOAT_EQ(renderer->Alpha, c.alpha) << c.mode;
  }
}

TEST_F(RendererTest, ViewportIsHeldInsideTheFramebuffer) {
  struct Case {
    int32_t x, y, w, h;
    int32_t vx, vy, vw, vh;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 320, 240},
      {300, 200, 100, 100, 300, 200, 20, 40},
      {-10, 0, 100, 50, 0, 0, 100, 50},
      {400, 300, 50, 50, 320, 240, 0, 0},
      {-50, -50, 1000, 1000, 0, 0, 320, 240},
      {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 320, 0, 0, 240},
  };
  const VideoDevice& v = VideoDevice::Video;
  for (const Case& c : cases) {
    renderer->SetViewport(c.x, c.y, c.w, c.h);
    EXPECT_EQ(v.ViewX, c.vx) << c.x << "," << c.y;
    EXPECT_EQ(v.ViewY, c.vy) << c.x << "," << c.y;
    EXPECT_EQ(v.ViewWidth, c.vw) << c.x << "," << c.y;
    EXPECT_EQ(v.ViewHeight, c.vh) << c.x << "," << c.y;
    EXPECT_EQ(renderer->Viewport[0], c.x);
  }
  // Drawing in a viewport off the buffer touches nothing.
  renderer->SetViewport(400, 300, 50, 50);
  renderer->FillRect(0, 0, 10, 10, 0xFFFFFF);
  renderer->SetPixel(0, 0, 0xFFFFFF);
  EXPECT_EQ(BackPixels(), std::vector<uint16_t>(kW * kH, 0));
}

TEST_F(RendererTest, PixelsLinesAndRectangles) {
  renderer->SetPixel(5, 5, 0xFFFFFF);
  EXPECT_EQ(renderer->GetPixel(5, 5), 0xF8FCF8);
  EXPECT_EQ(renderer->GetPixel(-1, 0), 0);
  EXPECT_EQ(renderer->GetPixel(320, 0), 0);
  EXPECT_EQ(VideoDevice::Video.LastPixel, nullptr);

  // A negative width covers the columns from x + width + 1 to x.
  renderer->FillRect(100, 10, -10, 5, 0x0000FF);
  for (int x = 89; x <= 101; ++x) EXPECT_EQ(Back(x, 12), x >= 91 && x <= 100 ? 0xF800 : 0) << x;
  EXPECT_EQ(Back(95, 9), 0);
  EXPECT_EQ(Back(95, 10), 0xF800);
  EXPECT_EQ(Back(95, 14), 0xF800);
  EXPECT_EQ(Back(95, 15), 0);

  renderer->DrawLine(0, 20, 3, 21, 0x00FF00);
  EXPECT_EQ(Back(0, 20), 0x07E0);
  EXPECT_EQ(Back(1, 20), 0x07E0);
  EXPECT_EQ(Back(2, 21), 0x07E0);
  EXPECT_EQ(Back(3, 21), 0x07E0);

  // Blended rectangles go pixel by pixel through the operation.
  ClearBack(0);
  renderer->SetBlendMode(-0.5f);
  renderer->FillRect(0, 0, 2, 2, 0xFFFFFF);
  EXPECT_EQ(Back(1, 1), BlendAlpha(0, 0xFFFF, 127));
  EXPECT_EQ(Back(2, 1), 0);
}

TEST_F(RendererTest, ReadBackTransparentColourLeavesThePixelAsItWas) {
  EXPECT_EQ(renderer->ReadBackTransparentColour(), 0xF8008000u);
  // Additive blending changes what the screen makes of the colour, and the
  // probed pixel gets its old value back, not the blend of it.
  ClearBack(0x0841);
  renderer->SetBlendMode(1.0f);
  const uint32_t k = renderer->ReadBackTransparentColour();
  const uint16_t blended = BlendAdd(0x0841, 0xF810, 255);
  EXPECT_EQ(k, (uint32_t{static_cast<uint32_t>(blended >> 11) << 3} << 24) |
                   (uint32_t{static_cast<uint32_t>((blended >> 5) & 63) << 2} << 16) |
                   (uint32_t{(blended & 31u) << 3} << 8));
  EXPECT_EQ(Back(4, 4), 0x0841);
  renderer->SetTransparentColour(0);
  EXPECT_EQ(renderer->ReadBackTransparentColour(), 0u);
}

TEST_F(RendererTest, StateOnlyOperations) {
  EXPECT_TRUE(renderer->SwitchToFullscreen());
  EXPECT_EQ(renderer->Fullscreen, 1);
  EXPECT_TRUE(renderer->SwitchToWindow());
  EXPECT_EQ(renderer->Fullscreen, 0);
  EXPECT_EQ(renderer->PumpMessages(), 1);
  renderer->SetTransparentColour(0x123456);
  EXPECT_EQ(renderer->TransparentColour, 0x123456);
  EXPECT_EQ(renderer->FontColourKey, 0x123456);
  EXPECT_EQ(renderer->ScreenWidth, 320);
  EXPECT_EQ(renderer->ScreenHeight, 240);
}

}  // namespace
