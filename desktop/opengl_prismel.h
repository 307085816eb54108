// OpenGLPrismel: the desktop program's 2D renderer over OpenGL.
//
// One object, created by start-up into `Renderer`. It owns the program's
// window and OpenGL context (created, switched between window and full
// screen, destroyed), presents each frame with a frame-rate limiter, keeps
// the 2D render state (viewport, projection, texture binding, smoothing,
// transparent colours) and the process-wide extension entry points
// (gl_entry_points.h). Relies on the host window layer (host/host_window.h),
// the error log and the window procedure of the frame loop.
//
// Coordinates are pixels from the top-left corner of the viewport, y down.
// Colours are 0xBBGGRR. Times are milliseconds of the renderer's clock: the
// host's performance counter, or its tick count when there is no counter.
#pragma once

#include <cstdint>
#include <memory>

#include "host/host_window.h"
#include "sprite_slots.h"
#include "background_layers.h"
#include "render_targets.h"
#include "runtime/engine_string.h"
#include "runtime/growable_array.h"

// One corner of a textured quad.
struct QuadCorner {
  float x, y, u, v;
};

// One vertex of the text and billboard batch: position, texture coordinate.
struct TextVertex {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(TextVertex) == 20);

class OpenGLPrismel {
 public:
  OpenGLPrismel();
  virtual ~OpenGLPrismel();
  OpenGLPrismel(const OpenGLPrismel&) = delete;
  OpenGLPrismel& operator=(const OpenGLPrismel&) = delete;

  // ---- Window, context and presentation ----
  // Creates the window and its context (reusing an existing context) and
  // loads the extension entry points; false when no window or context.
  bool CreateScreen(void* instance, int32_t width, int32_t height, int32_t depth, int32_t fps,
                    int32_t samples);
  bool SwitchToFullscreen();
  bool SwitchToWindow();
  bool LeaveFullscreen();
  bool ApplyScreenMode(int32_t width, int32_t height, int32_t depth, int32_t fullscreen);
  void DestroyScreen();
  // Dispatches the window's pending messages to the window procedure; 1.
  int PumpMessages();
  // Ends the frame: swap, clear, wait for the frame's due time. Returns the
  // milliseconds from after the swap to the end of the wait, plus 1.
  double PresentFrame();
  void SetFrameRate(int32_t fps);
  double ClockMs() const;

  // ---- 2D render state ----
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetScreenSize(int32_t width, int32_t height);
  void BindSpriteTexture(int32_t n, int32_t m, bool useMipmaps, const int32_t* names);
  void SetSmoothing(bool smooth);
  void ApplySmoothing();
  void SetTransparentColour(int32_t colour);
  void DrawTextBatch(int primitive);

  // ---- Sprite slots, background layers, off-screen screens ----
  // The parts of those services that window handling and presentation use.
  void EndRenderTarget();
  void FreeAllSprites();
  void DrawBackground(int32_t layer);
  void GrabBackground(int32_t layer);
  void FreeBackground(int32_t layer);
  // The texture name of a sprite slot (first or mipmapped second); 0 = none.
  uint32_t SpriteTexture(int32_t slot, bool second) const;

  // ---- Members ----
  GrowableArray<TextVertex> TextBatch{128, 512};
  int32_t LastSprite = -1;
  int32_t LastSecondSprite = -1;
  int32_t LastUseMipmaps = 0;
  float Alpha = 0.0f;
  int32_t CurrentTarget = -1;
  uint8_t Smoothing = 1;
  host::Window* Window = nullptr;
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
  double CounterFrequency = 0;
  int32_t HasCounter = 0;
  void* Instance = nullptr;
  host::GLContext GLContext = nullptr;

  // ---- Sprite slots, sprite drawing, pixels ----
  // Slot, frame and layer numbers from callers are range-checked; out of
  // range, an empty slot or a frame outside its strip does nothing, answers
  // 0 or false, and never reads or writes outside a table.
  bool LoadSprite(int32_t slot, const char* path, int32_t key, bool normalMap);
  void FreeSprite(int32_t slot);
  // Image width and height of the slot; (0, 0) for an empty slot.
  void GetSpriteSize(int32_t slot, int32_t& width, int32_t& height) const;
  void DrawSprite(int32_t slot, float x, float y);
  void DrawSpriteStretched(int32_t slot, float x, float y, float width, float height);
  void DrawSpriteRotoZoom(int32_t slot, float x, float y, float angle, float zoom);
  void SetAnimCellSize(int32_t slot, int32_t cellWidth, int32_t cellHeight);
  void DrawAnimFrame(int32_t slot, int32_t frame, float x, float y);
  void DrawAnimFrameRotoZoom(int32_t slot, int32_t frame, float x, float y, float angle, float zoom);
  void DrawAnimFrameStretched(int32_t slot, int32_t frame, float x, float y, float width, float height);
  int32_t GetPixel(int32_t x, int32_t y);
  void SetPixel(float x, float y, int32_t colour);
  void DrawLine(float x1, float y1, float x2, float y2, int32_t colour);
  void FillRect(float x, float y, float width, float height, int32_t colour);
  // The transparent colour as the frame buffer stores it, 0xRRGGBB00.
  uint32_t ReadBackTransparentColour();
  bool GrabSprite(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height);
  void FetchSpriteMask(int32_t slot);
  bool CollideSprites(int32_t slot1, int32_t slot2, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  bool CollideAnimFrames(int32_t slot1, int32_t frame1, int32_t x1, int32_t y1, int32_t slot2, int32_t frame2,
                         int32_t x2, int32_t y2);
  // Pixels are (blue, green, red) rows, bottom row first, stride pixels apart.
  bool SaveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
  bool SaveSprite(int32_t slot, const char* path);
  bool SaveScreen(const char* path);

  std::unique_ptr<SpriteRecord[]> SpriteRecords{new SpriteRecord[kSpriteSlotCount]()};
  // Per slot, the alpha mask read back for pixel collisions, or null.
  std::unique_ptr<std::unique_ptr<uint8_t[]>[]> SpritePixels{new std::unique_ptr<uint8_t[]>[kSpriteSlotCount]};
  // ---- end of sprite slots, sprite drawing, pixels ----

  // ---- Fonts, background layers, polygons, render targets ----
  // Font, layer, slot and target numbers from callers are range-checked;
  // out of range does nothing, answers 0 or false.
  // Font n is sprite slot 65504 + n, keyed on FontColourKey.
  bool LoadFont(int32_t font, const char* path);
  // The built-in font into font n (clamped to 0..31).
  void LoadBuiltinFont(int32_t font);
  void GetFontCellSize(int32_t font, int32_t& width, int32_t& height) const;
  // One cell per byte from (x, y) rounded up; no line breaks.
  void PrintText(int32_t font, const EngineString& text, float x, float y, float z);
  // The slot as a camera-facing quad standing on the point.
  void DrawBillboardSprite(int32_t slot, float x, float y, float z, float scale);
  // Text centred on a 3D point: camera-facing cells of size times the cell
  // width, or with size 0 flat text at the point's screen position.
  void PrintText3D(int32_t font, const EngineString& text, float x, float y, float z, float size);
  // Tiles of at most 512 x 512; false (layer unchanged) when not decoded.
  bool LoadBackground(int32_t layer, const char* path);
  // A negative slot (or one beyond the table) draws untextured.
  void BeginPolygon(int32_t slot);
  // u, v are pixels of the bound sprite's image, v from its top.
  void AddPolygonVertex(int32_t x, int32_t y, float u, float v, int32_t colour);
  // Draws the collected fan; the vertices stay for another draw.
  void EndPolygon();
  void CreateRenderTarget(int32_t target, int32_t slot, int32_t width, int32_t height);
  void UseRenderTarget(int32_t target);
  void ReleaseRenderTargets();
  // Clears the colour buffer of the current drawing target.
  void ClearColourBuffer();
  // 0: blending off and alpha 1; above 0 additive, below 0 alpha blending,
  // each with alpha |mode| (at most 1). Textured drawing then uses the alpha.
  void SetBlendMode(float mode);

  BackgroundLayer Backgrounds[kBackgroundLayerCount] = {};
  RenderTarget RenderTargets[kRenderTargetCount];

 private:
  void FinishRenderTarget();

 public:
  // ---- end of fonts, background layers, polygons, render targets ----

 private:
  host::Window* OpenWindow(int32_t width, int32_t height, int samples);
  void WarnIfSoftwareFormat();
};

// True when the OpenGL renderer text (GL_RENDERER) names a software
// rasterizer.
bool IsSoftwareRenderer(const char* rendererName);

// One textured quad: the four corners in their order.
void DrawTexturedQuad(const QuadCorner corners[4]);

// Picks a multisample format for the samples asked for, halving the count
// while none is offered: the samples of the format found, 0 when none.
int ChooseMultisampleFormat(int samples);

// The renderer; null before start-up and after shutdown.
extern OpenGLPrismel* Renderer;
// The sprite slot whose texture the last BindSpriteTexture put on unit 0.
extern int32_t BoundSprite;

// The window procedure of the program's window (frame_loop.cpp).
long EngineWindowProc(host::Window* window, const host::Message& message);
