// Off-screen screens of the desktop renderer: drawing lands in a sprite
// slot's texture instead of the window. With framebuffer objects the slot's
// texture is attached to a framebuffer with its own 24-bit depth buffer
// (and 8-bit stencil where the driver packs the two);
// without them the renderer borrows the window's top-left corner, keeping
// what was there in sprite slot 65503, and copies the drawing into the slot
// when the screen ends. The operations that pick and end a screen are
// members of OpenGLPrismel. Relies on the framebuffer entry points of
// gl_entry_points.h.
#pragma once

#include <cstdint>

constexpr int32_t kRenderTargetCount = 32;
// The slot that keeps the covered corner of the window for screens without
// a framebuffer object.
constexpr int32_t kRenderTargetKeepSlot = 65503;

struct RenderTarget {
  uint32_t framebuffer = 0;  // 0 = none
  uint32_t depthBuffer = 0;  // renderbuffer of the depth buffer; 0 = none
  int32_t width = 0;         // framebuffer size in texels; 0 = no framebuffer object
  int32_t height = 0;
  // The slot whose texture receives the drawing; -1 until the screen is
  // created, so a screen never created draws nowhere.
  int32_t sprite = -1;
  // The depth buffer also holds the stencil (packed depth and stencil).
  int32_t stencil = 0;

  // Makes a framebuffer object of w x h with a depth buffer, releasing the
  // one held before. True when it exists.
  bool Create(int32_t w, int32_t h);
  void Release();
  // Binds the framebuffer with the texture as its colour attachment and
  // checks that it is complete. True when the target draws into it.
  bool AttachTexture(uint32_t texture);
  // Back to the window's framebuffer. True when the target is usable.
  bool Unbind();
  // True when it holds a framebuffer object and the entry points exist.
  bool Usable() const;
};
static_assert(sizeof(RenderTarget) == 24);

inline bool ValidRenderTarget(int32_t target) { return target >= 0 && target < kRenderTargetCount; }
