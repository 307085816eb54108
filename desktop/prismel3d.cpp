// The 3D renderer object: construction, following a new 2D renderer, the
// scene set-up with its projection and render state, the camera, the
// frustum planes and the cull mode.
#include "prismel3d.h"

#include <GL/gl.h>

#include "gl_entry_points.h"
#include "opengl_prismel.h"

Prismel3D* Renderer3D = nullptr;

namespace {

// Deletes a mesh's GL objects while a context is there to delete them in.
void ReleaseMeshGLObjects(MeshObjectX& mesh) {
  // Without a live context nothing is deleted and the names stay as they are.
  if (!Renderer3D || !Renderer3D->renderer || !Renderer3D->renderer->GLContext) return;
  const GLEntryPointTable& gl = GLEntryPoints;
  if (gl.glDeleteBuffersARB) {
    // A name of 0 means no buffer and is skipped.
    for (uint32_t* name : {&mesh.staticBuffer, &mesh.streamBuffer}) {
      if (*name == 0) continue;
      GLuint n = *name;
      gl.glDeleteBuffersARB(1, &n);
    }
  }
  if (mesh.rampTexture != 0) {
    GLuint n = mesh.rampTexture;
    glDeleteTextures(1, &n);
  }
}

}  // namespace

Prismel3D::Prismel3D(OpenGLPrismel* r) : renderer(r) {
  objects.Resize(kObjectSlotCount);
  // Registers this deleter so meshes freed later can release their buffers and ramp texture
  // through the current context.
  MeshGpuObjectReleaser = ReleaseMeshGLObjects;
  transforms.Reset();
}

Prismel3D::~Prismel3D() {
  const bool live = renderer && renderer->GLContext;
  // With no context, names are zeroed first so the releases below make no GL deletes.
  if (!live) ForgetGLNames();
  for (int i = 0; i < kShaderSlotCount; ++i) ReleaseShader(i);
  for (int i = 0; i < objects.Count(); ++i) EmptySlot(objects[i], true);
  // The global is cleared only when it points at this object.
  if (Renderer3D == this) Renderer3D = nullptr;
}

void Prismel3D::AttachRenderer(OpenGLPrismel* r) {
  // Names from the old renderer's context mean nothing in the new one, so they are zeroed rather
  // than deleted. Shadow pass and current shader also start over.
  ForgetGLNames();
  renderer = r;
  shadowPass = 0;
  currentShader = -1;
}

void Prismel3D::ForgetGLNames() {
  for (int i = 0; i < objects.Count(); ++i) {
    ObjectSlot& slot = objects[i];
    for (int m = 0; m < slot.meshes.Count(); ++m) {
      MeshObjectX& mesh = slot.meshes[m];
      mesh.staticBuffer = mesh.streamBuffer = mesh.rampTexture = 0;
    }
    for (int t = 0; t < slot.textures.Count(); ++t) slot.textures[t] = 0;
  }
  // Shaders are reset to empty records; no GL object is deleted here.
  for (ShaderSlot& s : shaders) s = ShaderSlot{};
}

void Prismel3D::BeginScene(float nearDistance, float farDistance, float fov) {
  SetShadowPass(false);
  viewTangent = ViewTangentFor(fov);
  cameraUp[0] = 0;
  cameraUp[1] = 1;
  cameraUp[2] = 0;
  farPlane = farDistance;
  nearPlane = nearDistance;

  const int32_t* v = renderer->Viewport;
  // Inside an off-screen screen drawn through a framebuffer, the drawing
  // counts from the bottom of the slot's image, not of the window.
  int32_t baseHeight = renderer->ScreenHeight;
  if (ValidRenderTarget(renderer->CurrentTarget)) {
    const RenderTarget& t = renderer->RenderTargets[renderer->CurrentTarget];
    if (t.Usable() && ValidSpriteSlot(t.sprite)) baseHeight = renderer->SpriteRecords[t.sprite].height;
  }
  // For example, a viewport of (0, 0, 320, 240) inside a target whose sprite is 256 high places
  // the lower edge at 256 - 240 - 0 = 16.
  glViewport(v[0], baseHeight - v[3] - v[1], v[2], v[3]);
  // A zero viewport height gives an aspect of 1.
  const float aspect = v[3] != 0 ? static_cast<float>(v[2]) / static_cast<float>(v[3]) : 1.0f;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float h = ViewHalfHeight(nearDistance, fov);
  // A field of view of 0 or less gives an orthographic projection of the same half height, and
  // viewTangent is then taken for 89 instead.
  if (fov <= 0) {
    glOrtho(-aspect * h, aspect * h, -h, h, nearDistance, farDistance);
    viewTangent = ViewTangentFor(89);
  } else {
    glFrustum(-aspect * h, aspect * h, -h, h, nearDistance, farDistance);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  // Unlike the 2D state, the 3D state uses depth testing, smooth shading, colour material,
  // dithering and the nicest hints.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glFrontFace(GL_CCW);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.05f);
  glColor4f(1, 1, 1, renderer->Alpha);
  glClearColor(0, 0, 0, 1);
  for (GLenum cap : {GL_FOG, GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_STENCIL_TEST,
                     GL_POLYGON_OFFSET_POINT, GL_AUTO_NORMAL, GL_NORMALIZE, GL_LIGHTING})
    glDisable(cap);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DITHER);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);

  sphereMapping = 0;
  techniqueLightOn = 0;
  transforms.Reset();
  // Culling starts off; SetCullMode turns it on.
  cullMode = 0;
  glDisable(GL_CULL_FACE);
  textureOffset[0] = textureOffset[1] = 0;
  renderer->BindSpriteTexture(-1, -1, false, nullptr);

  cameraEye[0] = cameraEye[1] = cameraEye[2] = 0;
  cameraTarget[0] = cameraTarget[1] = 0;
  cameraTarget[2] = -1;
  // The default camera sits at the origin and looks down -z. SetCamera also loads the modelview
  // matrix and the frustum planes.
  SetCamera(0, 0, 0, 0, 0, -1);
}

void Prismel3D::SetCamera(float ex, float ey, float ez, float tx, float ty, float tz) {
  cameraEye[0] = ex;
  cameraEye[1] = ey;
  cameraEye[2] = ez;
  cameraTarget[0] = tx;
  cameraTarget[1] = ty;
  cameraTarget[2] = tz;
  // Replaces the whole modelview matrix and resets the transform stack, so model transforms
  // applied before SetCamera are dropped.
  LookAtMatrix(cameraEye, cameraTarget, cameraUp, cameraMatrix);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(cameraMatrix);
  transforms.Reset();
  // Must come after the matrix load, because the planes are read from the current GL matrices.
  UpdateFrustumPlanes();
}

void Prismel3D::UpdateFrustumPlanes() {
  float projection[16], modelview[16];
  // Call again after any change to either matrix, or sphere tests use stale planes.
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  ExtractFrustumPlanes(projection, modelview, frustumPlanes);
}

bool Prismel3D::IsSphereInFrustum(float x, float y, float z, float radius) const {
  // A sphere is outside when its centre lies more than radius behind any plane. For example, a
  // signed distance of -3 with radius 2 rejects it. A NaN distance also rejects it.
  for (const FrustumPlane& p : frustumPlanes)
    if (!(p.a * x + p.b * y + p.c * z + p.d > -radius)) return false;
  return true;
}

void Prismel3D::SetCullMode(int mode) {
  cullMode = static_cast<int8_t>(mode);
  // Mode 1 makes clockwise faces front-facing and -1 counter-clockwise ones. Any other value is
  // stored but leaves the GL state unchanged.
  if (mode == 0) {
    glDisable(GL_CULL_FACE);
  } else if (mode == 1) {
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
  } else if (mode == -1) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
  }
}

// Only depth is cleared; the colour buffer keeps the 2D drawing.
void Prismel3D::ClearDepth() { glClear(GL_DEPTH_BUFFER_BIT); }

// Multiplies onto the current modelview matrix, the camera after SetCamera, so it must follow the
// camera set-up.
void Prismel3D::ApplyModelTransform() { glMultMatrixf(transforms.ComposedMatrix()); }
