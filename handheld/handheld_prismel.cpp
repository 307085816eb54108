// The handheld renderer object: construction, the screen, presentation with
// the frame limiter, the viewport, the state-only operations, and what is
// drawn through the software rasterizer (polygons, stretched and turned
// animation cells).
#include "handheld_prismel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/gp2x_device.h"
#include "pixel_operations.h"
#include "runtime/numbers.h"
#include "softraster/pipeline/render_context.h"
#include "video_device.h"

OpenGLPrismel* Renderer = nullptr;
int32_t BoundSprite = -1;

namespace {

// The vertices of the polygon being built; kept for another draw.
GrowableArray<PolygonVertex> PolygonBatch{128, 512};

constexpr int32_t kCullFront = 0x404;

// Single-precision truncation toward zero, saturated (NaN gives 0).
int32_t Trunc(float v) { return morvane::ToInt(v); }

// One corner of a rasterized quad: x, y, u, v.
struct QuadCorner {
  float x, y, u, v;
};

void DrawQuad(const QuadCorner (&corners)[4]) {
  swr::DrawVertexList(swr::kTriangleFan, 4, &corners[0].x, 0, 0, 1, 0, 0);
}

}  // namespace

OpenGLPrismel::OpenGLPrismel()
    : SpriteRecords(new SpriteRecord[kSpriteSlotCount]()),
      SpriteImages(new PixelImage[kSpriteSlotCount]),
      Fonts(new BitmapFont[kFontCount]) {
  for (int32_t i = 0; i < kSpriteSlotCount; ++i) ResetSlot(i);
  ClockStart = gp2x::NowMs();
}

OpenGLPrismel::~OpenGLPrismel() {
  EndRenderTarget();
  ReleaseRenderTargets();
  FreeAllSprites();
  SpriteRecords.reset();
  // Fonts go last first, as their glyphs were made.
  Fonts.reset();
  TextBatch.Release();
  if (Renderer == this) Renderer = nullptr;
}

bool OpenGLPrismel::CreateScreen(void*, int32_t width, int32_t height, int32_t depth, int32_t fps,
                                 int32_t samples) {
  SetFrameRate(fps);
  MultisampleCount = samples;
  ColourDepth = depth;
  ScreenHeight = height;
  ScreenWidth = width;
  Fullscreen = 0;
  if (!VideoDevice::Video.Open(width, height, 0)) return false;
  NextFrameDue = ClockMs();
  SetViewport(0, 0, 0, 0);
  ContextReady = 1;
  return true;
}

bool OpenGLPrismel::SwitchToFullscreen() {
  Fullscreen = 1;
  return true;
}

bool OpenGLPrismel::SwitchToWindow() {
  Fullscreen = 0;
  return true;
}

bool OpenGLPrismel::ApplyScreenMode(int32_t, int32_t, int32_t, int32_t) { return true; }

int OpenGLPrismel::PumpMessages() { return 1; }

double OpenGLPrismel::ClockMs() const { return gp2x::NowMs() - ClockStart; }

void OpenGLPrismel::InitFrameClock() {
  // The due time keeps its distance to now, so the limiter goes on evenly.
  const double now = gp2x::NowMs();
  NextFrameDue -= now - ClockStart;
  ClockStart = now;
}

void OpenGLPrismel::SetFrameRate(int32_t fps) { FramePeriod = fps > 0 ? 1000.0 / fps : 2.0; }

double OpenGLPrismel::PresentFrame() {
  VideoDevice& video = VideoDevice::Video;
  EndRenderTarget();
  video.Flip();
  if (Backgrounds[0].Height != 0 && !Backgrounds[0].Empty())
    Backgrounds[0].BlitToScreen();
  else
    video.ClearBackBuffer();
  if (video.DepthBuffer)
    std::memset(video.DepthBuffer, 0xFF, static_cast<size_t>(std::max(video.PixelCount, 0)) * 2);

  // The clock is monotonic, so a change of the wall clock neither stalls nor
  // hurries the limiter.
  const double t0 = ClockMs();
  double now = t0;
  while (now <= NextFrameDue) now = ClockMs();
  NextFrameDue += FramePeriod;
  // Missed periods are skipped, not made up.
  if (FramePeriod > 0 && now > NextFrameDue)
    NextFrameDue += std::ceil((now - NextFrameDue) / FramePeriod) * FramePeriod;
  if (now > NextFrameDue) NextFrameDue += FramePeriod;
  return (now - t0) + 1.0;
}

void OpenGLPrismel::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  VideoDevice& video = VideoDevice::Video;
  if (width <= 0 || height <= 0) {
    width = video.Width;
    height = video.Height;
  }
  Viewport[0] = x;
  Viewport[1] = y;
  Viewport[2] = width;
  Viewport[3] = height;
  // A negative position moves the origin to the buffer's edge without
  // shrinking the size; the viewport never reaches outside the buffer.
  video.ViewX = std::clamp(x, 0, std::max(video.Width, 0));
  video.ViewY = std::clamp(y, 0, std::max(video.Height, 0));
  video.ViewWidth = static_cast<int32_t>(std::min<int64_t>(width, int64_t{video.Width} - video.ViewX));
  video.ViewHeight = static_cast<int32_t>(std::min<int64_t>(height, int64_t{video.Height} - video.ViewY));
  video.ViewWidth = std::max(video.ViewWidth, 0);
  video.ViewHeight = std::max(video.ViewHeight, 0);

  // The rasterizer draws 2D in the same viewport as the blitter, so its
  // clip rectangle stays inside the buffer too.
  swr::SetCullFace(kCullFront);
  swr::LoadIdentityModelView();
  swr::SetDepthTest(0);
  swr::SetViewport(video.ViewX, video.ViewY, video.ViewWidth, video.ViewHeight);
  swr::SetOrtho(0, video.ViewWidth, video.ViewHeight, 0, -1.0f, 1.0f);
}

void OpenGLPrismel::SetScreenSize(int32_t width, int32_t height) {
  ScreenWidth = width;
  ScreenHeight = height;
  SetViewport(0, 0, 0, 0);
}

void OpenGLPrismel::BindSpriteTexture(int32_t n, int32_t m, bool useMipmaps, const int32_t*) {
  LastSprite = n;
  LastSecondSprite = m;
  LastUseMipmaps = useMipmaps ? 1 : 0;
  BoundSprite = n;
  if (!ValidSpriteSlot(n)) {
    BoundSprite = n < 0 ? n : -1;
    swr::SetTexture(nullptr, 0, 0);
    return;
  }
  const PixelImage& image = SpriteImages[n];
  swr::SetTexture(image.Pixels, image.Pixels ? image.Width : 0, image.Pixels ? image.Height : 0);
  swr::SetColourKey(image.Key, image.HasKey);
}

void OpenGLPrismel::SetSmoothing(bool) {}

void OpenGLPrismel::SetTransparentColour(int32_t colour) {
  TransparentColour = colour;
  FontColourKey = colour;
}

void OpenGLPrismel::SetBlendMode(float mode) {
  // Held to -255..255 here: the device cuts its value to 16 bits, which
  // would turn a large positive mode into alpha blending.
  int32_t value = 0;
  if (mode > 0) {
    value = std::clamp(Trunc(mode * 255.0f), 1, 255);
  } else if (mode < 0) {
    value = std::clamp(Trunc(mode * 255.0f), -255, -1);
  }
  VideoDevice::Video.SetBlendMode(value);
  Alpha = (mode > 0 || mode < 0) ? std::min(std::fabs(mode), 1.0f) : 1.0f;
}

void OpenGLPrismel::ClearColourBuffer() {
  if (VideoDevice::Video.IsOpen()) VideoDevice::Video.ClearBackBuffer();
}

void OpenGLPrismel::CreateRenderTarget(int32_t, int32_t, int32_t, int32_t) {}
void OpenGLPrismel::UseRenderTarget(int32_t) {}
void OpenGLPrismel::EndRenderTarget() { CurrentTarget = -1; }
void OpenGLPrismel::ReleaseRenderTargets() { CurrentTarget = -1; }

void OpenGLPrismel::PrintText3D(int32_t, const EngineString&, float, float, float, float) {}
void OpenGLPrismel::DrawBillboardSprite(int32_t, float, float, float, float) {}

// ---- Polygons ----

void OpenGLPrismel::BeginPolygon(int32_t slot) {
  if (ValidSpriteSlot(slot)) {
    BindSpriteTexture(slot, -1, false, nullptr);
  } else {
    // Untextured; the colour key stays as it was.
    BoundSprite = -1;
    swr::SetTexture(nullptr, 0, 0);
  }
  if (PolygonBatch.capacity <= 8) PolygonBatch.Reserve(8);
  PolygonBatch.count = 0;
}

void OpenGLPrismel::AddPolygonVertex(int32_t x, int32_t y, float u, float v, int32_t colour) {
  const SpriteRecord* bound = ValidSpriteSlot(BoundSprite) ? &SpriteRecords[BoundSprite] : nullptr;
  PolygonBatch.Add(MakePolygonVertex(x, y, u, v, colour, bound, TransparentColour, Alpha));
}

void OpenGLPrismel::EndPolygon() {
  if (PolygonBatch.Empty()) return;
  swr::DrawVertexList(swr::kTriangleFan, PolygonBatch.Count(), &PolygonBatch[0].x, 0, 0, BoundSprite >= 0 ? 1 : 0,
                      1, 1);
}

// ---- Animation cells through the rasterizer ----

CellCoordinates CellTextureCoordinates(int32_t sx, int32_t sy, int32_t cw, int32_t ch, int32_t width,
                                       int32_t height) {
  // Texel column tx = floor((width - 1) u) for u in [0, 1), row from the
  // bottom likewise. A quarter texel inside the cell's first and last texel
  // keeps every sample of the quad, fixed-point steps included, inside the
  // cell. The image's last column and top row lie at u = 1, which wraps to
  // the opposite edge: the cell then ends a quarter texel before them.
  const float spanX = static_cast<float>(std::max(width - 1, 1));
  const float spanY = static_cast<float>(std::max(height - 1, 1));
  const float lastX = std::max(static_cast<float>(width) - 1.25f, 0.0f);
  const float lastY = std::max(static_cast<float>(height) - 1.25f, 0.0f);
  const float left = std::min(static_cast<float>(sx) + 0.25f, lastX);
  const float right = std::min(static_cast<float>(sx + cw) - 0.25f, lastX);
  // Rows counted from the bottom: the cell's bottom row is height - sy - ch.
  const float bottom = std::min(static_cast<float>(height - sy - ch) + 0.25f, lastY);
  const float top = std::min(static_cast<float>(height - sy) - 0.25f, lastY);
  return {left / spanX, right / spanX, bottom / spanY, top / spanY};
}

bool OpenGLPrismel::BindCell(int32_t slot, int32_t frame, CellCoordinates& cell) {
  int32_t sx = 0, sy = 0, cw = 0, ch = 0;
  if (!FrameCell(slot, frame, sx, sy, cw, ch)) return false;
  const PixelImage& image = SpriteImages[slot];
  BindSpriteTexture(slot, -1, false, nullptr);
  cell = CellTextureCoordinates(sx, sy, cw, ch, image.Width, image.Height);
  return true;
}

void OpenGLPrismel::DrawAnimFrameRotoZoom(int32_t slot, int32_t frame, float x, float y, float angle, float zoom) {
  CellCoordinates c;
  if (!BindCell(slot, frame, c)) return;
  const SpriteRecord& s = SpriteRecords[slot];
  const float hw = s.cellWidth * zoom * 0.5f, hh = s.cellHeight * zoom * 0.5f;
  const float cx = static_cast<float>(s.cellWidth / 2) + x, cy = static_cast<float>(s.cellHeight / 2) + y;
  const float a = angle * 0.017453292f;
  const float sn = std::sin(a), cs = std::cos(a);
  const QuadCorner corners[4] = {
      {std::ceil(cx - hw * cs - hh * sn), std::ceil(cy - hh * cs + hw * sn), c.uLeft, c.vHigh},
      {std::ceil(cx - hw * cs + hh * sn), std::ceil(cy + hh * cs + hw * sn), c.uLeft, c.vLow},
      {std::ceil(cx + hw * cs + hh * sn), std::ceil(cy + hh * cs - hw * sn), c.uRight, c.vLow},
      {std::ceil(cx + hw * cs - hh * sn), std::ceil(cy - hh * cs - hw * sn), c.uRight, c.vHigh}};
  DrawQuad(corners);
}

void OpenGLPrismel::DrawAnimFrameStretched(int32_t slot, int32_t frame, float x, float y, float width,
                                           float height) {
  CellCoordinates c;
  if (!BindCell(slot, frame, c)) return;
  const float X = std::ceil(x), Y = std::ceil(y);
  const float R = X + std::ceil(width) + 0.1f, B = Y + std::ceil(height) + 0.1f;
  const QuadCorner corners[4] = {
      {X, Y, c.uLeft, c.vHigh}, {X, B, c.uLeft, c.vLow}, {R, B, c.uRight, c.vLow}, {R, Y, c.uRight, c.vHigh}};
  DrawQuad(corners);
}
