// Off-screen screens: drawing into a sprite slot's texture through a
// framebuffer object, or, where there is none, in the window's top-left
// corner copied into the slot when the screen ends.
#include "render_targets.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl_entry_points.h"
#include "opengl_prismel.h"
#include "sprite_slots.h"

namespace {

void DeleteFramebufferObjects(RenderTarget& t) {
  const GLEntryPointTable& gl = GLEntryPoints;
  if (t.framebuffer != 0 && gl.glDeleteFramebuffersEXT) {
    GLuint name = t.framebuffer;
    gl.glDeleteFramebuffersEXT(1, &name);
  }
  if (t.depthBuffer != 0 && gl.glDeleteRenderbuffersEXT) {
    GLuint name = t.depthBuffer;
    gl.glDeleteRenderbuffersEXT(1, &name);
  }
  t.framebuffer = t.depthBuffer = 0;
  t.width = t.height = 0;
}

}  // namespace

bool RenderTarget::Usable() const {
  return width != 0 && height != 0 && GLEntryPoints.glBindFramebufferEXT != nullptr;
}

void RenderTarget::Release() {
  DeleteFramebufferObjects(*this);
  sprite = -1;
}

bool RenderTarget::Create(int32_t w, int32_t h) {
  const int32_t keep = sprite;
  Release();
  sprite = keep;
  const GLEntryPointTable& gl = GLEntryPoints;
  if (!gl.glGenFramebuffersEXT || !gl.glGenRenderbuffersEXT || !gl.glBindRenderbufferEXT ||
      !gl.glRenderbufferStorageEXT || !gl.glCheckFramebufferStatusEXT || !gl.glFramebufferTexture2DEXT ||
      !gl.glFramebufferRenderbufferEXT)
    return false;
  GLuint fb = 0, rb = 0;
  gl.glGenFramebuffersEXT(1, &fb);
  gl.glGenRenderbuffersEXT(1, &rb);
  gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb);
  // Depth and stencil in one buffer where the driver packs them, so stencil
  // shadows work off screen too.
  stencil = HasGLExtension("GL_EXT_packed_depth_stencil") != 0 ? 1 : 0;
  gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, stencil ? GL_DEPTH24_STENCIL8_EXT : GL_DEPTH_COMPONENT24, w, h);
  gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  framebuffer = fb;
  depthBuffer = rb;
  // Whether the framebuffer is complete can only be told once the colour
  // texture is attached: AttachTexture checks it.
  width = w;
  height = h;
  return true;
}

bool RenderTarget::AttachTexture(uint32_t texture) {
  if (!Usable()) return false;
  const GLEntryPointTable& gl = GLEntryPoints;
  gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthBuffer);
  gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthBuffer);
  gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                  stencil ? depthBuffer : 0);
  if (gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
  // Not drawable: back to the window, and the target keeps to the
  // fall-back from now on.
  gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  DeleteFramebufferObjects(*this);
  return false;
}

bool RenderTarget::Unbind() {
  if (!Usable()) return false;
  GLEntryPoints.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  GLEntryPoints.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  return true;
}

void OpenGLPrismel::CreateRenderTarget(int32_t target, int32_t slot, int32_t width, int32_t height) {
  if (!ValidRenderTarget(target) || !ValidSpriteSlot(slot) || !GLContext) return;
  const int32_t maxSize = MaxSpriteTextureSize();
  if (width < 1 || height < 1 || width > maxSize || height > maxSize) return;
  // The screen being drawn into is ended before its texture is replaced.
  if (CurrentTarget == target) EndRenderTarget();

  const int32_t tw = SpriteTextureSize(width), th = SpriteTextureSize(height);
  FreeSprite(slot);
  ImageBuffer blank;
  if (!blank.Allocate(tw, th)) return;
  SpriteRecord& record = SpriteRecords[slot];
  UploadSpriteImage(blank, 0, 0, tw, th, &record.texture, nullptr, false, false);
  record.width = static_cast<int16_t>(width);
  record.height = static_cast<int16_t>(height);
  record.textureWidth = static_cast<int16_t>(tw);
  record.textureHeight = static_cast<int16_t>(th);

  RenderTarget& t = RenderTargets[target];
  t.Create(tw, th);
  t.sprite = slot;
}

// Ends the current screen's drawing without touching CurrentTarget.
void OpenGLPrismel::FinishRenderTarget() {
  if (!ValidRenderTarget(CurrentTarget)) return;
  RenderTarget& t = RenderTargets[CurrentTarget];
  if (!ValidSpriteSlot(t.sprite)) return;
  const int32_t s = t.sprite;
  const SpriteRecord& record = SpriteRecords[s];
  const int32_t w = record.width, h = record.height, tw = record.textureWidth, th = record.textureHeight;
  if (t.Unbind()) return;
  GrabSprite(s, 0, 0, w, h);
  FillRect(0, 0, static_cast<float>(tw), static_cast<float>(th), 0);
  DrawSprite(kRenderTargetKeepSlot, 0, 0);
}

void OpenGLPrismel::EndRenderTarget() {
  if (CurrentTarget >= 0) FinishRenderTarget();
  SetViewport(0, 0, 0, 0);
  CurrentTarget = -1;
}

void OpenGLPrismel::UseRenderTarget(int32_t target) {
  if (!ValidRenderTarget(target) || !GLContext) return;
  RenderTarget& t = RenderTargets[target];
  // A screen that was never created has no slot to draw into.
  if (!ValidSpriteSlot(t.sprite)) return;
  const int32_t s = t.sprite;
  if (SpriteRecords[s].width <= 0 || SpriteRecords[s].height <= 0) return;

  if (CurrentTarget >= 0) {
    FinishRenderTarget();
    SetViewport(0, 0, 0, 0);
  }
  CurrentTarget = target;
  const SpriteRecord& record = SpriteRecords[s];
  const int32_t w = record.width, h = record.height;
  if (t.AttachTexture(record.texture)) {
    SetViewport(0, 0, w, h);
    // The drawing fills the texture from its lower-left corner, as slot
    // textures hold their images.
    glViewport(0, 0, w, h);
    return;
  }
  SetViewport(0, 0, w, h);
  GrabSprite(kRenderTargetKeepSlot, 0, 0, w, h);
  FillRect(0, 0, static_cast<float>(w), static_cast<float>(h), TransparentColour);
  DrawSprite(s, 0, 0);
}

void OpenGLPrismel::ReleaseRenderTargets() {
  for (RenderTarget& t : RenderTargets) t.Release();
}
