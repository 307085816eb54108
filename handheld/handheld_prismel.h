// OpenGLPrismel: the handheld program's 2D renderer.
//
// The same interface as the desktop renderer, so that the graphics command
// layer and the 3D renderer call the same operations in both programs; no
// OpenGL behind it. It draws into the back buffer of the video device
// (video_device.h): sprite slots, background layers and font glyphs are
// pixel images (pixel_image.h) drawn by the blitter or, while blending is
// on, through the pixel operations; pixels, lines and rectangles go through
// the pixel operations; polygons and stretched or turned animation cells go
// through the software rasterizer. Presentation flips the framebuffers,
// refills the new back buffer from background layer 0 (else black) and
// waits out the frame period on the device layer's monotonic clock.
//
// Slot, frame, layer and font numbers from callers are range-checked: out of
// range does nothing or answers 0. Coordinates are viewport pixels, colours
// 0xBBGGRR, times milliseconds. One object, created by start-up into
// `Renderer`. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmap_font.h"
#include "pixel_image.h"
#include "runtime/engine_string.h"
#include "runtime/graphics/sprite_records.h"
#include "runtime/growable_array.h"

constexpr int32_t kBackgroundLayerCount = 8;
constexpr int32_t kRenderTargetCount = 32;

inline bool ValidBackgroundLayer(int32_t layer) { return layer >= 0 && layer < kBackgroundLayerCount; }

// One vertex of the (never filled) text batch, kept for the interface.
struct TextVertex {
  float x, y, z;
  float u, v;
};

// Texture coordinates of one animation cell, for the rasterizer's rule:
// u from the left, v from the image's bottom row.
struct CellCoordinates {
  float uLeft, uRight, vLow, vHigh;
};

class OpenGLPrismel {
 public:
  OpenGLPrismel();
  virtual ~OpenGLPrismel();
  OpenGLPrismel(const OpenGLPrismel&) = delete;
  OpenGLPrismel& operator=(const OpenGLPrismel&) = delete;

  // ---- Screen and presentation ----
  // Opens the video device at width x height; the instance and the sample
  // count are kept only. False when the display could not be opened.
  bool CreateScreen(void* instance, int32_t width, int32_t height, int32_t depth, int32_t fps, int32_t samples);
  bool SwitchToFullscreen();
  bool SwitchToWindow();
  bool ApplyScreenMode(int32_t width, int32_t height, int32_t depth, int32_t fullscreen);
  int PumpMessages();
  // Shows the frame, prepares the next back buffer and waits until the
  // frame is due. Returns the milliseconds waited, plus 1.
  double PresentFrame();
  void SetFrameRate(int32_t fps);
  // The renderer's clock: milliseconds of the device layer's monotonic
  // clock since InitFrameClock (since its own start before that).
  double ClockMs() const;
  void InitFrameClock();

  // ---- 2D state ----
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetScreenSize(int32_t width, int32_t height);
  void BindSpriteTexture(int32_t n, int32_t m, bool useMipmaps, const int32_t* names);
  void SetSmoothing(bool smooth);
  void SetTransparentColour(int32_t colour);
  // 0: blending off and alpha 1; above 0 additive, below 0 alpha blending,
  // with strength |mode| (at most 1), through the video device.
  void SetBlendMode(float mode);
  // Clears the back buffer to black.
  void ClearColourBuffer();
  // Off-screen screens do not exist on the handheld: drawing always lands
  // in the back buffer and these do nothing.
  void CreateRenderTarget(int32_t target, int32_t slot, int32_t width, int32_t height);
  void UseRenderTarget(int32_t target);
  void EndRenderTarget();
  void ReleaseRenderTargets();

  // ---- Sprite slots ----
  // key is 0xBBGGRR or -1 for none; normalMap has no meaning here.
  bool LoadSprite(int32_t slot, const char* path, int32_t key, bool normalMap);
  void FreeSprite(int32_t slot);
  void FreeAllSprites();
  void GetSpriteSize(int32_t slot, int32_t& width, int32_t& height) const;
  void SetAnimCellSize(int32_t slot, int32_t cellWidth, int32_t cellHeight);
  void DrawSprite(int32_t slot, float x, float y);
  // Over the rectangle between the corners, never mirrored.
  void DrawSpriteStretched(int32_t slot, float x, float y, float width, float height);
  // Turned by angle degrees and zoomed about the centre of its unturned
  // rectangle at (x, y).
  void DrawSpriteRotoZoom(int32_t slot, float x, float y, float angle, float zoom);
  // Frames outside the strip, and strips narrower or lower than one cell,
  // draw nothing.
  void DrawAnimFrame(int32_t slot, int32_t frame, float x, float y);
  void DrawAnimFrameRotoZoom(int32_t slot, int32_t frame, float x, float y, float angle, float zoom);
  void DrawAnimFrameStretched(int32_t slot, int32_t frame, float x, float y, float width, float height);
  // The screen rectangle into the slot; false for a size of 0 or less.
  bool GrabSprite(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height);
  bool CollideSprites(int32_t slot1, int32_t slot2, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  bool CollideAnimFrames(int32_t slot1, int32_t frame1, int32_t x1, int32_t y1, int32_t slot2, int32_t frame2,
                         int32_t x2, int32_t y2);

  // ---- Pixels, lines, rectangles ----
  int32_t GetPixel(int32_t x, int32_t y);
  void SetPixel(float x, float y, int32_t colour);
  void DrawLine(float x1, float y1, float x2, float y2, int32_t colour);
  // A negative size covers the pixels from the position back, the start
  // pixel included.
  void FillRect(float x, float y, float width, float height, int32_t colour);

  // ---- Saving ----
  // The transparent colour as the back buffer stores it, 0xRRGGBB00.
  uint32_t ReadBackTransparentColour();
  // Pixels are (blue, green, red) rows, `rows` of them rowStride pixels
  // apart; topDown: the first row in memory is the top one. A name ending in
  // ".png" (any case) is written as PNG, any other as a 24-bit bitmap.
  bool SaveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t rowStride,
                     int32_t rows, bool topDown);
  bool SaveSprite(int32_t slot, const char* path);
  bool SaveScreen(const char* path);

  // ---- Fonts ----
  bool LoadFont(int32_t font, const char* path);
  void LoadBuiltinFont(int32_t font);
  void GetFontCellSize(int32_t font, int32_t& width, int32_t& height) const;
  // One cell per byte from (x, y) truncated; no line breaks. z is not used.
  void PrintText(int32_t font, const EngineString& text, float x, float y, float z);
  // 3D text and billboards are not drawn on the handheld.
  void PrintText3D(int32_t font, const EngineString& text, float x, float y, float z, float size);
  void DrawBillboardSprite(int32_t slot, float x, float y, float z, float scale);

  // ---- Background layers ----
  // False (layer unchanged) when the file is not decoded or empty.
  bool LoadBackground(int32_t layer, const char* path);
  void FreeBackground(int32_t layer);
  void DrawBackground(int32_t layer);
  void GrabBackground(int32_t layer);

  // ---- Polygons ----
  // A negative slot (or one beyond the table) draws untextured.
  void BeginPolygon(int32_t slot);
  // u, v are pixels of the bound sprite's image, v from its top.
  void AddPolygonVertex(int32_t x, int32_t y, float u, float v, int32_t colour);
  // Draws the collected fan; the vertices stay for another draw.
  void EndPolygon();

  // ---- Members ----
  GrowableArray<TextVertex> TextBatch{128, 512};
  std::unique_ptr<SpriteRecord[]> SpriteRecords;
  float Alpha = 0.0f;
  int32_t CurrentTarget = -1;
  std::unique_ptr<PixelImage[]> SpriteImages;
  PixelImage Backgrounds[kBackgroundLayerCount];
  std::unique_ptr<BitmapFont[]> Fonts;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  int32_t ColourDepth = 0;
  uint8_t Fullscreen = 0;
  int32_t MultisampleCount = 0;
  int32_t Viewport[4] = {0, 0, 0, 0};
  int32_t TransparentColour = 0x8000FF;
  int32_t FontColourKey = 0;
  uint8_t ContextReady = 0;
  double NextFrameDue = 0;
  double FramePeriod = 1000.0 / 60.0;
  double ClockStart = 0;
  // The last arguments of BindSpriteTexture, which the 3D renderer reads.
  int32_t LastSprite = -1;
  int32_t LastSecondSprite = -1;
  int32_t LastUseMipmaps = 0;

 private:
  // The slot's record and image when it can be drawn, else null.
  const PixelImage* DrawableImage(int32_t slot) const;
  // The cell of a frame of the slot's strip; false when it has none.
  bool FrameCell(int32_t slot, int32_t frame, int32_t& sx, int32_t& sy, int32_t& cw, int32_t& ch) const;
  // Binds the slot and gives its cell's texture coordinates; false when
  // nothing is to be drawn.
  bool BindCell(int32_t slot, int32_t frame, CellCoordinates& cell);
  void ResetSlot(int32_t slot);
};

// Texture coordinates that keep the rasterizer's samples inside the cell
// (sx, sy, cw x ch) of a width x height image: the rasterizer maps u from 0
// to 1 over texel columns 0 to width - 1 and wraps at 1, so the plain
// fractions of the image size would reach into the neighbouring cell or the
// opposite edge.
CellCoordinates CellTextureCoordinates(int32_t sx, int32_t sy, int32_t cw, int32_t ch, int32_t width,
                                       int32_t height);

// The fast sine of the renderer's rotation in 16.16, for an angle in
// degrees; the cosine is the sine of angle + 90. NaN and infinite angles
// give 0.
int32_t FastSine16(float degrees);

// Rotation and pixel collision of images.
// out becomes the source turned by the angle, in a square large enough for
// every angle; out stays empty when upper memory cannot hold it.
void MakeRotatedImage(const PixelImage& source, float angleDegrees, PixelImage& out);
// The pixel test of images A and B with their top-left corners at
// (ax, ay) and (bx, by) over the screen rectangle [x0, x1) x [y0, y1).
bool CollideSpritePixels(const PixelImage& a, int32_t ax, int32_t ay, const PixelImage& b, int32_t bx, int32_t by,
                         int32_t x0, int32_t x1, int32_t y0, int32_t y1);
// The aw x ah cell of A at source (asx, asy) placed at (ax, ay) against the
// same of B. Cells reaching outside their image, or empty images, never
// collide.
bool CollideImageCells(const PixelImage& a, int32_t ax, int32_t ay, int32_t asx, int32_t asy, int32_t aw,
                       int32_t ah, const PixelImage& b, int32_t bx, int32_t by, int32_t bsx, int32_t bsy,
                       int32_t bw, int32_t bh);

// The renderer; null before start-up and after shutdown.
extern OpenGLPrismel* Renderer;
// The sprite slot that textures polygons and rasterized quads; -1 = none.
extern int32_t BoundSprite;
