// The handheld renderer's sprite slots, animation strips, background
// layers, fonts, and single pixels, lines and rectangles.
#include <algorithm>
#include <cmath>

#include "back_buffer.h"
#include "handheld_prismel.h"
#include "pixel_operations.h"
#include "runtime/builtin_font_bits.h"
#include "runtime/numbers.h"
#include "video_device.h"

namespace {

// Every float position and size below goes through here before it reaches an integer drawing call.
int32_t Trunc(float v) { return morvane::ToInt(v); }

// Decodes an image file: the bitmap reader first, then the PNG reader.
bool DecodeImage(ImageBuffer& buffer, const char* path, int32_t key) {
  // A null path fails before either reader is asked; when the bitmap reader fails, the second
  // reader gets the same buffer, path and key.
  if (!path) return false;
  return buffer.LoadBmp(path, key) || buffer.LoadFile(path, key);
}

// Clamps into the int16_t range instead of wrapping: a cell width of 40000 is stored as 32767, and
// -40000 as -32768.
int16_t Size16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// ---- Sprite slots ----

void OpenGLPrismel::ResetSlot(int32_t slot) {
  // Does not check the slot number, so callers must pass a valid slot; the texture size becomes
  // -1, the drawn size 0, and the image is freed.
  SpriteRecord& s = SpriteRecords[slot];
  s.textureWidth = s.textureHeight = -1;
  s.width = s.height = 0;
  SpriteImages[slot].Free();
}

bool OpenGLPrismel::LoadSprite(int32_t slot, const char* path, int32_t key, bool) {
  if (!ValidSpriteSlot(slot)) return false;
  // The slot is emptied before decoding, so any failure below leaves an empty slot rather than the
  // previous sprite.
  ResetSlot(slot);
  ImageBuffer buffer;
  if (!DecodeImage(buffer, path, key) || buffer.width <= 0 || buffer.height <= 0) return false;
  // Sizes are kept in 16 bits: larger images cannot be described.
  if (buffer.width > INT16_MAX || buffer.height > INT16_MAX) return false;
  // The record gets its sizes only after a successful upload, and the limit above makes the 16-bit
  // casts exact.
  if (!UploadSpriteImage(SpriteImages[slot], buffer, key, nullptr)) return false;
  SpriteRecord& s = SpriteRecords[slot];
  s.textureWidth = s.width = static_cast<int16_t>(buffer.width);
  s.textureHeight = s.height = static_cast<int16_t>(buffer.height);
  return true;
}

void OpenGLPrismel::FreeSprite(int32_t slot) {
  if (ValidSpriteSlot(slot)) ResetSlot(slot);
}

void OpenGLPrismel::FreeAllSprites() {
  // With no record array there is nothing to reset; otherwise every sprite slot and then every
  // background layer is freed.
  if (!SpriteRecords) return;
  for (int32_t i = 0; i < kSpriteSlotCount; ++i) ResetSlot(i);
  for (PixelImage& layer : Backgrounds) layer.Free();
}

void OpenGLPrismel::GetSpriteSize(int32_t slot, int32_t& width, int32_t& height) const {
  // An invalid slot answers 0 x 0; a valid one answers the image's own size, not the record's.
  width = height = 0;
  if (!ValidSpriteSlot(slot)) return;
  width = SpriteImages[slot].Width;
  height = SpriteImages[slot].Height;
}

void OpenGLPrismel::SetAnimCellSize(int32_t slot, int32_t cellWidth, int32_t cellHeight) {
  if (!ValidSpriteSlot(slot)) return;
  // The cell size is stored clamped; FrameCell treats a zero or negative cell as having no frames.
  SpriteRecords[slot].cellWidth = Size16(cellWidth);
  SpriteRecords[slot].cellHeight = Size16(cellHeight);
}

const PixelImage* OpenGLPrismel::DrawableImage(int32_t slot) const {
  // Null for an invalid slot or an empty image, which each drawing method below takes as drawing
  // nothing.
  if (!ValidSpriteSlot(slot) || SpriteImages[slot].Empty()) return nullptr;
  return &SpriteImages[slot];
}

bool OpenGLPrismel::FrameCell(int32_t slot, int32_t frame, int32_t& sx, int32_t& sy, int32_t& cw,
                              int32_t& ch) const {
  const PixelImage* image = DrawableImage(slot);
  if (!image) return false;
  const SpriteRecord& s = SpriteRecords[slot];
  cw = s.cellWidth;
  ch = s.cellHeight;
  if (cw <= 0 || ch <= 0) return false;
  // A strip narrower or lower than one cell has no frames (no division by
  // zero columns), and frames beyond the strip draw nothing.
  const int32_t columns = image->Width / cw, rows = image->Height / ch;
  if (columns <= 0 || rows <= 0 || frame < 0 || frame / columns >= rows) return false;
  // Frames run row by row: a 100 x 64 strip of 32 x 32 cells has 3 columns and 2 rows, so frame 4
  // is at sx = 32, sy = 32, and frame 6 is refused because 6 / 3 = 2 is not below 2.
  sx = (frame % columns) * cw;
  sy = (frame / columns) * ch;
  return true;
}

void OpenGLPrismel::DrawSprite(int32_t slot, float x, float y) {
  // The source rectangle is the whole image, from (0, 0) to its width and height.
  if (const PixelImage* image = DrawableImage(slot)) image->Draw(Trunc(x), Trunc(y), 0, 0, image->Width, image->Height);
}

void OpenGLPrismel::DrawSpriteStretched(int32_t slot, float x, float y, float width, float height) {
  // The far corner comes from the float sums x + width and y + height before conversion.
  if (const PixelImage* image = DrawableImage(slot))
    image->DrawScaled(Trunc(x), Trunc(y), Trunc(x + width), Trunc(y + height));
}

void OpenGLPrismel::DrawAnimFrame(int32_t slot, int32_t frame, float x, float y) {
  int32_t sx = 0, sy = 0, cw = 0, ch = 0;
  if (!FrameCell(slot, frame, sx, sy, cw, ch)) return;
  // Draw takes the source rectangle by its end corner, one cell right and down from the frame's
  // top-left.
  SpriteImages[slot].Draw(Trunc(x), Trunc(y), sx, sy, sx + cw, sy + ch);
}

bool OpenGLPrismel::GrabSprite(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!ValidSpriteSlot(slot)) return false;
  // A grab of no pixels, or one reaching backwards, is refused.
  if (width <= 0 || height <= 0) return false;
  // The end corners are summed in 64 bits and held at INT32_MAX, so x = INT32_MAX - 10 with width
  // 100 ends at INT32_MAX instead of wrapping negative.
  SpriteImages[slot].GrabScreen(x, y, static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width, INT32_MAX)),
                                static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height, INT32_MAX)),
                                TransparentColour);
  SpriteRecord& s = SpriteRecords[slot];
  // The record takes the grabbed image's size, clamped to 16 bits.
  s.textureWidth = s.width = Size16(SpriteImages[slot].Width);
  s.textureHeight = s.height = Size16(SpriteImages[slot].Height);
  return true;
}

// ---- Background layers ----

bool OpenGLPrismel::LoadBackground(int32_t layer, const char* path) {
  if (!ValidBackgroundLayer(layer)) return false;
  ImageBuffer buffer;
  // Backgrounds use key -1 for both decoding and upload, and unlike sprites have no 16-bit size
  // limit and no record.
  if (!DecodeImage(buffer, path, -1) || buffer.width <= 0 || buffer.height <= 0) return false;
  return UploadSpriteImage(Backgrounds[layer], buffer, -1, nullptr);
}

void OpenGLPrismel::FreeBackground(int32_t layer) {
  if (ValidBackgroundLayer(layer)) Backgrounds[layer].Free();
}

void OpenGLPrismel::DrawBackground(int32_t layer) {
  if (!ValidBackgroundLayer(layer)) return;
  const PixelImage& image = Backgrounds[layer];
  // The layer is drawn whole at the screen origin.
  image.Draw(0, 0, 0, 0, image.Width, image.Height);
}

void OpenGLPrismel::GrabBackground(int32_t layer) {
  if (!ValidBackgroundLayer(layer)) return;
  const VideoDevice& video = VideoDevice::Video;
  // The grab covers the video device's full size, not the layer's previous size.
  Backgrounds[layer].GrabScreen(0, 0, video.Width, video.Height, TransparentColour);
}

// ---- Fonts ----

bool OpenGLPrismel::LoadFont(int32_t font, const char* path) {
  // Font numbers outside 0 to kFontCount - 1 are refused here, while LoadBuiltinFont clamps the
  // number instead.
  if (font < 0 || font >= kFontCount) return false;
  return Fonts[font].LoadFile(path, FontColourKey);
}

void OpenGLPrismel::LoadBuiltinFont(int32_t font) {
  ImageBuffer image;
  // The built-in glyph image is built first, then split into the clamped font's glyphs.
  MakeBuiltinFontImage(image);
  Fonts[ClampFontNumber(font)].SplitGlyphs(image);
}

void OpenGLPrismel::GetFontCellSize(int32_t font, int32_t& width, int32_t& height) const {
  width = height = 0;
  if (font < 0 || font >= kFontCount) return;
  width = Fonts[font].CellWidth;
  height = Fonts[font].CellHeight;
}

void OpenGLPrismel::PrintText(int32_t font, const EngineString& text, float x, float y, float) {
  if (font < 0 || font >= kFontCount) return;
  // The text is passed with its length as well as its characters; the last float argument is
  // ignored.
  Fonts[font].Print(text.CStr(), text.Length(), Trunc(x), Trunc(y));
}

// ---- Pixels, lines and rectangles ----

int32_t OpenGLPrismel::GetPixel(int32_t x, int32_t y) { return Rgb565ToColour(VideoDevice::Video.GetPixel(x, y)); }

void OpenGLPrismel::SetPixel(float x, float y, int32_t colour) {
  // Unlike DrawLine and FillRect, which go to the video device, a single pixel is plotted into the
  // back-buffer target with the current pixel operation, in RGB565.
  PlotPoint(BackBufferTarget(), Trunc(x), Trunc(y), ColourToRgb565(static_cast<uint32_t>(colour)),
            CurrentPixelOperation());
}

void OpenGLPrismel::DrawLine(float x1, float y1, float x2, float y2, int32_t colour) {
  VideoDevice::Video.DrawLine(Trunc(x1), Trunc(y1), Trunc(x2), Trunc(y2), ColourToRgb565(static_cast<uint32_t>(colour)));
}

void OpenGLPrismel::FillRect(float x, float y, float width, float height, int32_t colour) {
  // The rectangle passes through PositiveRectangle while still in floats; only then are its
  // position and size converted.
  PositiveRectangle(x, y, width, height);
  VideoDevice::Video.FillRect(Trunc(x), Trunc(y), Trunc(width), Trunc(height),
                              ColourToRgb565(static_cast<uint32_t>(colour)));
}
