/*
 * Converts the program's numbers and forwards each drawing command to the renderer. Slot numbers
 * pass through SlotOf, and each command that needs a slot returns before touching the renderer
 * when the slot is invalid. Image names resolve through the media archive into a per-call
 * MediaPath. ClearScreenAndBackground serves as the fallback when a background cannot be loaded.
 * CurrentFont is shared state: the font commands set it and the text and cell-size commands read
 * it.
 */
#include "graphics_commands.h"

#include <cfloat>
#include <cmath>

#include "fonts.h"
#include "frame_commands.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"
#include "runtime/error_log.h"
#include "runtime/graphics/command_numbers.h"
#include "runtime/numbers.h"
#include "runtime/packed_media.h"
#include "service_hooks.h"

// Set here only through ClampedFont, so it holds a value that ClampFontNumber returned.
int32_t CurrentFont = 0;

namespace {

using morvane::ToInt;

constexpr double kCrossFadeMs = 1500.0;

using morvane::ToColour;
using morvane::ToFloat;

int32_t ClampedFont(double font) { return ClampFontNumber(ToInt(font)); }

// A slot number of the program, or -1 when it names no slot.
int32_t SlotOf(double slot) {
  // Truncated first, so 2.9 checks slot 2. Callers test the result for s >= 0 before any renderer
  // call.
  const int32_t s = ToInt(slot);
  return ValidSpriteSlot(s) ? s : -1;
}

// A resolved media path, held by the command itself.
struct MediaPath {
  char text[MediaArchive::kPathSize] = {};
};

bool ResolveName(const EngineString& name, MediaPath& path) {
  // Success needs both a nonzero answer from OpenPackedMedia and a non-empty resolved path.
  return OpenPackedMedia(MediaPackRecord, name.CStr(), path.text) != 0 && path.text[0] != '\0';
}

void ClearScreenAndBackground() {
  // Layer 0 is freed as well as the screen being cleared. This runs both on a failed background
  // load and before a cross-fade's frames.
  Renderer->FreeBackground(0);
  Renderer->ClearColourBuffer();
}

}  // namespace

double BoxesOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2) {
  // Each span runs from the smaller to the larger of p and p + s, so negative sizes work. Touching
  // edges count as overlap: x1 = 0, w1 = 10, x2 = 10, w2 = 5 gives low 10 and high 10, which is
  // true.
  auto overlapOnAxis = [](double p1, double s1, double p2, double s2) {
    const double low = std::fmax(std::fmin(p1, p1 + s1), std::fmin(p2, p2 + s2));
    const double high = std::fmin(std::fmax(p1, p1 + s1), std::fmax(p2, p2 + s2));
    return low <= high;
  };
  return morvane::Truth(overlapOnAxis(x1, w1, x2, w2) && overlapOnAxis(y1, h1, y2, h2));
}

void ClearDisplay() {
  if (Renderer) ClearScreenAndBackground();
}

void SetBlendMode(double mode) {
  if (Renderer) Renderer->SetBlendMode(ToFloat(mode));
}

void CrossFadeBackground(const EngineString& name) {
  if (!Renderer) return;
  MediaPath path;
  if (!ResolveName(name, path)) return;
  // Layer 2 holds the screen as it was, layer 1 holds the new picture, and layer 0 receives the
  // picture once the fade ends.
  Renderer->GrabBackground(2);
  Renderer->LoadBackground(1, path.text);
  ClearScreenAndBackground();

  // Each frame: the old screen weighted f plus the new picture weighted
  // 1 - f, added on the cleared frame; f runs down with the clock.
  const double end = Renderer->ClockMs() + kCrossFadeMs;
  // The first frame uses 0.9; later frames use the time left. 750 ms in, f is 750 / 1500 = 0.5,
  // which gives equal weights. The loop ends once f leaves the open range 0..1.
  double f = 0.9;
  do {
    Renderer->SetBlendMode(static_cast<float>(f));
    Renderer->DrawBackground(2);
    Renderer->SetBlendMode(static_cast<float>(1.0 - f));
    Renderer->DrawBackground(1);
    ShowFrame();
    // Renderer is checked again after ShowFrame; if it is gone, the fade stops with no freeing.
    if (!Renderer) return;
    f = (end - Renderer->ClockMs()) / kCrossFadeMs;
  } while (f > 0 && f < 1);

  Renderer->FreeBackground(1);
  Renderer->FreeBackground(2);
  // Both fade layers are freed, then the picture is loaded into layer 0 and drawn with blend mode
  // 0.
  Renderer->LoadBackground(0, path.text);
  Renderer->SetBlendMode(0.0f);
  Renderer->DrawBackground(0);
  ShowFrame();
}

void PrintText(const EngineString& text, double x, double y) {
  if (Renderer) Renderer->PrintText(CurrentFont, text, ToFloat(x), ToFloat(y), 0.0f);
}

void PrintNumber(double number, double x, double y) { PrintText(EngineString(number), x, y); }

void DrawAnimFrame(double slot, double frame, double x, double y) {
  const int32_t s = SlotOf(slot);
  // The frame number is truncated, while positions stay fractional as floats.
  if (Renderer && s >= 0) Renderer->DrawAnimFrame(s, ToInt(frame), ToFloat(x), ToFloat(y));
}

void DrawAnimFrameRotoZoom(double slot, double frame, double x, double y, double angle, double zoom) {
  const int32_t s = SlotOf(slot);
  if (Renderer && s >= 0)
    Renderer->DrawAnimFrameRotoZoom(s, ToInt(frame), ToFloat(x), ToFloat(y), ToFloat(angle), ToFloat(zoom));
}

void DrawAnimFrameStretched(double slot, double frame, double x, double y, double width, double height) {
  const int32_t s = SlotOf(slot);
  if (Renderer && s >= 0)
    Renderer->DrawAnimFrameStretched(s, ToInt(frame), ToFloat(x), ToFloat(y), ToFloat(width), ToFloat(height));
}

double CollideAnimFrames(double slot1, double frame1, double x1, double y1, double slot2, double frame2, double x2,
                         double y2) {
  const int32_t s1 = SlotOf(slot1), s2 = SlotOf(slot2);
  if (!Renderer || s1 < 0 || s2 < 0) return 0.0;
  // The collision tests get truncated integer positions, unlike the drawing commands.
  return morvane::Truth(Renderer->CollideAnimFrames(s1, ToInt(frame1), ToInt(x1), ToInt(y1), s2, ToInt(frame2),
                                                    ToInt(x2), ToInt(y2)));
}

void SetSmoothing(double flag) {
  if (Renderer) Renderer->SetSmoothing(flag != 0);
}

void DrawSpriteRotated(double slot, double x, double y, double angle) { DrawSpriteRotoZoom(slot, x, y, angle, 1.0); }

void DrawSpriteRotoZoom(double slot, double x, double y, double angle, double zoom) {
  const int32_t s = SlotOf(slot);
  if (Renderer && s >= 0) Renderer->DrawSpriteRotoZoom(s, ToFloat(x), ToFloat(y), ToFloat(angle), ToFloat(zoom));
}

void PutSprite(double slot, double x, double y) {
  const int32_t s = SlotOf(slot);
  if (Renderer && s >= 0) Renderer->DrawSprite(s, ToFloat(x), ToFloat(y));
}

void DrawSpriteStretched(double slot, double x, double y, double width, double height) {
  const int32_t s = SlotOf(slot);
  if (Renderer && s >= 0)
    Renderer->DrawSpriteStretched(s, ToFloat(x), ToFloat(y), ToFloat(width), ToFloat(height));
}

void DrawSpriteZoomed(double slot, double x, double y, double zoomX, double zoomY) {
  const int32_t s = SlotOf(slot);
  if (!Renderer || s < 0) return;
  int32_t w = 0, h = 0;
  Renderer->GetSpriteSize(s, w, h);
  // Zoomed about the image's centre.
  const double zw = zoomX * w, zh = zoomY * h;
  Renderer->DrawSpriteStretched(s, ToFloat(x - (zw - w) * 0.5), ToFloat(y - (zh - h) * 0.5), ToFloat(zw),
                                ToFloat(zh));
}

void CaptureSprite(double slot, double x, double y, double width, double height) {
  const int32_t s = SlotOf(slot);
  if (Renderer && s >= 0) Renderer->GrabSprite(s, ToInt(x), ToInt(y), ToInt(width), ToInt(height));
}

void GrabBackground() {
  if (Renderer) Renderer->GrabBackground(0);
}

void LoadBackground(const EngineString& name) {
  if (!Renderer) return;
  // The trace lines go to the error log before and after the name is resolved; a failed resolve
  // logs one more line.
  AppendErrorLog("Loadbmp");
  AppendErrorLog("Kistleing");
  MediaPath path;
  if (!ResolveName(name, path)) {
    AppendErrorLog("failed");
    ClearScreenAndBackground();
    return;
  }
  AppendErrorLog("OK?");
  if (Renderer->LoadBackground(0, path.text))
    Renderer->DrawBackground(0);
  else
    ClearScreenAndBackground();
}

void SelectFont(double font) { CurrentFont = ClampedFont(font); }

void SetTransparentColour(double colour) {
  if (Renderer) Renderer->SetTransparentColour(ToColour(colour));
}

void LoadFontImage(const EngineString& name, double font) {
  // The font is selected before the renderer check, so the selection holds even with no renderer.
  CurrentFont = ClampedFont(font);
  if (!Renderer) return;
  MediaPath path;
  if (ResolveName(name, path) && Renderer->LoadFont(CurrentFont, path.text)) return;
  // The built-in font keeps text readable where the image is missing.
  Renderer->LoadBuiltinFont(ToInt(font));
}

void LOADSPRITE(const EngineString& name, double slot) {
  const int32_t s = SlotOf(slot);
  if (!Renderer || s < 0) return;
  // The slot is freed first, so a failed resolve leaves it empty and reports the name as the
  // program gave it.
  Renderer->FreeSprite(s);
  MediaPath path;
  if (!ResolveName(name, path)) {
    PlatformSpriteNotFound(name.CStr());
    return;
  }
  // The image is loaded with the current transparent colour and the last flag false; LoadNormalMap
  // passes a fixed colour and true.
  Renderer->LoadSprite(s, path.text, Renderer->TransparentColour, false);
}

void LoadAnimation(const EngineString& name, double slot, double cellWidth, double cellHeight) {
  const int32_t s = SlotOf(slot);
  if (!Renderer || s < 0) return;
  // Slot validity is checked here and again inside LOADSPRITE. The cell size is set only when the
  // loaded image has a positive width, so a failed load sets none.
  LOADSPRITE(name, slot);
  int32_t w = 0, h = 0;
  Renderer->GetSpriteSize(s, w, h);
  if (w > 0) Renderer->SetAnimCellSize(s, ToInt(cellWidth), ToInt(cellHeight));
}

void LoadNormalMap(const EngineString& name, double slot) {
  const int32_t s = SlotOf(slot);
  if (!Renderer || s < 0) return;
  Renderer->FreeSprite(s);
  MediaPath path;
  if (!ResolveName(name, path)) return;
  Renderer->LoadSprite(s, path.text, 0x8000FF, true);
}

void SaveScreen(const EngineString& name) {
  // The name goes to the renderer as given, without archive resolution; WriteSpriteFile does the
  // same.
  if (Renderer) Renderer->SaveScreen(name.CStr());
}

void WriteSpriteFile(const EngineString& name, double slot) {
  const int32_t s = SlotOf(slot);
  if (Renderer && s >= 0) Renderer->SaveSprite(s, name.CStr());
}

double CollideSprites(double slot1, double x1, double y1, double slot2, double x2, double y2) {
  const int32_t s1 = SlotOf(slot1), s2 = SlotOf(slot2);
  if (!Renderer || s1 < 0 || s2 < 0) return 0.0;
  return morvane::Truth(Renderer->CollideSprites(s1, s2, ToInt(x1), ToInt(y1), ToInt(x2), ToInt(y2)));
}

void PutLine(double x1, double y1, double x2, double y2, double colour) {
  if (Renderer) Renderer->DrawLine(ToFloat(x1), ToFloat(y1), ToFloat(x2), ToFloat(y2), ToColour(colour));
}

void PutPixel(double x, double y, double colour) {
  if (Renderer) Renderer->SetPixel(ToFloat(x), ToFloat(y), ToColour(colour));
}

void FillRect(double x, double y, double width, double height, double colour) {
  if (Renderer) Renderer->FillRect(ToFloat(x), ToFloat(y), ToFloat(width), ToFloat(height), ToColour(colour));
}

double ReadPixel(double x, double y) { return Renderer ? Renderer->GetPixel(ToInt(x), ToInt(y)) : 0.0; }

void QuerySpriteSize(double slot, double& width, double& height) {
  int32_t w = 0, h = 0;
  const int32_t s = SlotOf(slot);
  // Width and height are always written, and are 0 when the slot is invalid or there is no
  // renderer.
  if (Renderer && s >= 0) Renderer->GetSpriteSize(s, w, h);
  width = w;
  height = h;
}

void GetFontCellSize(double& width, double& height) {
  int32_t w = 0, h = 0;
  if (Renderer) Renderer->GetFontCellSize(CurrentFont, w, h);
  width = w;
  height = h;
}

void QueryScreenSize(double& width, double& height) {
  width = Renderer ? Renderer->ScreenWidth : 0;
  height = Renderer ? Renderer->ScreenHeight : 0;
}

void SetViewport(double x, double y, double width, double height) {
  if (!Renderer) return;
  // Any shadow pass of the 3D renderer is ended before the viewport changes.
  EndShadowPass();
  Renderer->SetViewport(ToInt(x), ToInt(y), ToInt(width), ToInt(height));
}

void CreateRenderTarget(double target, double slot, double width, double height) {
  const int32_t s = SlotOf(slot);
  if (Renderer && s >= 0) Renderer->CreateRenderTarget(ToInt(target), s, ToInt(width), ToInt(height));
}

void UseRenderTarget(double target) {
  if (!Renderer) return;
  const int32_t t = ToInt(target);
  // A negative target ends rendering to a target; 0 and up select that target.
  if (t < 0)
    Renderer->EndRenderTarget();
  else
    Renderer->UseRenderTarget(t);
}

void BeginPolygon(double slot) {
  if (!Renderer) return;
  // Negative: untextured; a number beyond the slots likewise.
  const int32_t s = ToInt(slot);
  // Unlike the other slot commands, an invalid slot does not cancel the command: it becomes -1 and
  // the polygon is started untextured.
  Renderer->BeginPolygon(ValidSpriteSlot(s) ? s : -1);
}

void AddPolygonVertex(double x, double y, double u, double v, double colour) {
  // The vertex position is truncated to integers, while the texture coordinates stay fractional.
  if (Renderer) Renderer->AddPolygonVertex(ToInt(x), ToInt(y), ToFloat(u), ToFloat(v), ToColour(colour));
}

void EndPolygon() {
  if (Renderer) Renderer->EndPolygon();
}

void SetFrameRate(double fps) {
  if (Renderer) Renderer->SetFrameRate(ToInt(fps));
}

double IsFullscreen() { return morvane::Truth(Renderer && Renderer->Fullscreen != 0); }

void ShowLoadingText() {
  double sw = 0, sh = 0, cw = 0, ch = 0;
  QueryScreenSize(sw, sh);
  // Font 0 is loaded twice. If the empty name fails to resolve or load, font 0 becomes the
  // built-in font. Then smalfont.bmp replaces it, with the same built-in fallback.
  LoadFontImage(EngineString(""), 0);
  LoadFontImage(EngineString("smalfont.bmp"), 0);
  GetFontCellSize(cw, ch);
  const EngineString text("Loading...");
  // Centred from the font's cell size: with sw = 640, a text length of 10, cw = 8, sh = 480 and ch
  // = 16, the text starts at x = 280 and y = 232.
  PrintText(text, (sw - GetTextLength(text) * cw) * 0.5, (sh - ch) * 0.5);
}
