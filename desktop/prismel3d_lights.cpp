// Lights, fog and the shading techniques' renderer-side state: the eight
// fixed-function lights, the technique light, fog, the stencil shadow pass
// and the cel-shading ramp with each mesh's ramp texture.
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "opengl_prismel.h"
#include "prismel3d.h"

// The ramp stays empty until SetShadingRamp is called. If it is still empty, the first ramp
// texture built fills it with the default.
GrowableArray<uint8_t> ShadingRamp{128, 512};

namespace {

// The colour's low byte is red, the next is green and the third is blue. The top byte is ignored,
// and alpha is passed in separately.
void ColourVector(int32_t colour, float alpha, float out[4]) {
  out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  out[3] = alpha;
}

// (x, y, z) divided by its length when the squared length exceeds 1e-7.
void Guarded(float v[3]) {
  const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (l2 > 1e-7f) {
    const float l = std::sqrt(l2);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  }
}

// These are the ramp entries used when no ramp has been set.
const uint8_t kDefaultRamp[16] = {100, 160, 160, 160, 160, 160, 160, 207, 255, 255, 255, 255, 255, 255, 255, 255};

}  // namespace

void Prismel3D::SetLight(int n, int32_t colour, float x, float y, float z, float dx, float dy, float dz,
                         float cutoff, bool debugDraw) {
  // Negative numbers set the technique light: -1 selects bump, -3 shadow volumes and any other
  // negative cel shading. A cutoff of 0 switches the technique light off but still records the
  // technique.
  if (n < 0) {
    techniqueLightOn = cutoff != 0 ? 1 : 0;
    techniqueLightPosition[0] = x;
    techniqueLightPosition[1] = y;
    techniqueLightPosition[2] = z;
    if (n == -3) {
      technique = 3;
      // -3 also begins or ends the shadow pass, depending on whether cutoff is non-zero.
      SetShadowPass(cutoff != 0);
    } else {
      technique = n == -1 ? 1 : 2;
    }
    return;
  }
  // The light number is masked into 0..7, so light 9 drives light 1.
  const int i = n & 7;
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
  if (cutoff == 0) {
    glDisable(light);
    enabledLights = static_cast<uint8_t>(enabledLights & ~(1u << i));
    // Lighting stays on while any of the eight bits is still set.
    if (enabledLights == 0) glDisable(GL_LIGHTING);
    return;
  }
  glEnable(GL_LIGHTING);
  glEnable(light);
  enabledLights = static_cast<uint8_t>(enabledLights | (1u << i));
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glMatrixMode(GL_MODELVIEW);
  // GL transforms a light's position by the modelview current at this call. The push and pop leave
  // that modelview unchanged.
  glPushMatrix();

  float c[4];
  ColourVector(colour, 1, c);
  const float black[4] = {0, 0, 0, 1};
  // When every value is zero, the light is a directional one from +z with no specular.
  if (x == 0 && y == 0 && z == 0 && dx == 0 && dy == 0 && dz == 0) {
    const float position[4] = {0, 0, 1, 0};
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_DIFFUSE, c);
    glLightfv(light, GL_SPECULAR, black);
    glLightf(light, GL_SPOT_CUTOFF, 180);
    glPopMatrix();
    return;
  }
  if (cutoff == 180) {
    glLightf(light, GL_SPOT_CUTOFF, 180);
    // A directional position points toward the light, so the direction of travel is negated.
    float position[4] = {-dx, -dy, -dz, 0};
    Guarded(position);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_DIFFUSE, c);
    glLightfv(light, GL_SPECULAR, black);
  } else if (cutoff > 90) {
    glLightf(light, GL_SPOT_CUTOFF, 180);
    const float position[4] = {x, y, z, 1};
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_DIFFUSE, c);
    glLightfv(light, GL_SPECULAR, c);
  } else {
    glLightf(light, GL_SPOT_CUTOFF, cutoff);
    const float position[4] = {x, y, z, 1};
    glLightfv(light, GL_POSITION, position);
    float direction[3] = {dx, dy, dz};
    Guarded(direction);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    glLightfv(light, GL_DIFFUSE, c);
    glLightfv(light, GL_SPECULAR, c);
  }
  glPopMatrix();

  if (debugDraw) {
    const float p[3] = {x, y, z};
    DrawPoint(p, 0x80C8FF, 40);
    // Only spot lights get the direction line, drawn 500 units along the normalised direction.
    if (cutoff <= 90) {
      float d[3] = {dx, dy, dz};
      Guarded(d);
      const float to[3] = {x + 500 * d[0], y + 500 * d[1], z + 500 * d[2]};
      DrawLine(p, to, 0x6CAAE1, 3);
    }
  }
}

void Prismel3D::SetCameraLight(int n, int32_t colour) {
  // The direction is -eye, so the 180 branch makes a directional light shining from the camera's
  // side toward the world origin.
  SetLight(n, colour, cameraEye[0], cameraEye[1], cameraEye[2], -cameraEye[0], -cameraEye[1], -cameraEye[2], 180,
           false);
}

void Prismel3D::SetFog(int32_t colour, int exponential, float startOrDensity, float end) {
  // A colour of -1 turns fog off and leaves the other fog settings as they were.
  if (colour == -1) {
    glDisable(GL_FOG);
    return;
  }
  glEnable(GL_FOG);
  if (exponential != 0) {
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, startOrDensity);
  } else {
    // In linear mode, a start and end that are both zero fall back to the near and far planes.
    if (startOrDensity == 0 && end == 0) {
      startOrDensity = nearPlane;
      end = farPlane;
    }
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, startOrDensity);
    glFogf(GL_FOG_END, end);
  }
  float c[4];
  ColourVector(colour, 0, c);
  glFogfv(GL_FOG_COLOR, c);
}

void Prismel3D::SetShadowPass(bool on) {
  const uint8_t value = on ? 1 : 0;
  // Calls that don't change the state return here, so the pass is saved and restored only once.
  if (shadowPass == value) return;
  shadowPass = value;
  if (on) {
    // What the scene had when the pass began comes back when it ends.
    passState.depthTest = glIsEnabled(GL_DEPTH_TEST);
    passState.lighting = glIsEnabled(GL_LIGHTING);
    passState.cullFace = glIsEnabled(GL_CULL_FACE);
    glGetIntegerv(GL_VIEWPORT, passState.viewport);
    glShadeModel(GL_FLAT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    // The pass counts from a clear stencil buffer, whatever drew before.
    glClear(GL_STENCIL_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, 0);
    // Each volume face that passes the depth test inverts the stencil value. A pixel covered by an
    // odd number of such faces ends non-zero: a front face in front of the surface with its back
    // face behind it flips the value once.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    return;
  }
  glCullFace(GL_BACK);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  // Every pixel with a non-zero stencil value is darkened by half: one
  // black quad over the whole drawing surface at alpha 0.5. Drawn here
  // rather than as a 2D fill, so the transparent colour cannot cancel it and
  // the 2D state is not replaced under the scene.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The surface is the screen, or the current render target when it is usable.
  GLint surface[4] = {0, 0, renderer->ScreenWidth, renderer->ScreenHeight};
  if (ValidRenderTarget(renderer->CurrentTarget)) {
    const RenderTarget& t = renderer->RenderTargets[renderer->CurrentTarget];
    if (t.Usable()) {
      surface[2] = t.width;
      surface[3] = t.height;
    }
  }
  // With both matrices at identity, the quad from -1 to 1 covers this whole viewport.
  glViewport(surface[0], surface[1], surface[2], surface[3]);
  renderer->BindSpriteTexture(-1, -1, false, nullptr);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  const GLboolean fog = glIsEnabled(GL_FOG);
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glColor4f(0, 0, 0, 0.5f);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  glDisable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  if (fog) glEnable(GL_FOG);
  // The renderer's alpha is left at 1 after the pass.
  renderer->Alpha = 1;
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  glShadeModel(GL_SMOOTH);
  glDepthFunc(GL_LESS);
  glDisable(GL_STENCIL_TEST);
  // The stencil buffer is cleared again, so the next pass starts from zero.
  glClear(GL_STENCIL_BUFFER_BIT);
  glViewport(passState.viewport[0], passState.viewport[1], passState.viewport[2], passState.viewport[3]);
  if (passState.depthTest) glEnable(GL_DEPTH_TEST);
  if (passState.lighting) glEnable(GL_LIGHTING);
  if (passState.cullFace) glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  SetCullMode(cullMode);
}

void Prismel3D::SetShadingRamp(const uint8_t* bytes, int count) {
  // Empty input gives a one-entry ramp at full brightness. In that case existing ramp textures are
  // kept and not rebuilt.
  if (count < 1 || !bytes) {
    ShadingRamp.Clear();
    ShadingRamp.Add(255);
    return;
  }
  ShadingRamp.Clear();
  for (int i = 0; i < count; ++i) ShadingRamp.Add(bytes[i]);
  const bool live = renderer && renderer->GLContext;
  for (int s = 0; s < objects.Count(); ++s) {
    ObjectSlot& slot = objects[s];
    for (int m = 0; m < slot.meshes.Count(); ++m) {
      MeshObjectX& mesh = slot.meshes[m];
      if (mesh.rampTexture == 0) continue;
      // Without a live GL context, the name is forgotten, not deleted. Either way, the next
      // technique-2 draw rebuilds the texture from the new ramp.
      if (live) {
        GLuint name = mesh.rampTexture;
        glDeleteTextures(1, &name);
      }
      mesh.rampTexture = 0;
    }
  }
}

void Prismel3D::BuildShadingRampTexture(MeshObjectX& mesh) {
  if (mesh.rampTexture != 0) return;
  const int colours = mesh.colours.Count();
  int rows = 1;
  // There is one row per mesh colour, rounded up to a power of two up to 32768; above 16384
  // colours the count is used as it is. 5 colours give 8 rows and a row scale of 0.125; no colours
  // give 1 row.
  if (colours > 16384) {
    rows = colours;
  } else {
    while (rows < colours && rows < 32768) rows *= 2;
  }
  mesh.rampRowScale = 1.0f / static_cast<float>(rows);

  // The unpack state is reset so the tightly packed RGBA rows below are read as laid out.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // S is clamped so the two ends of the ramp don't blend into each other; T repeats down the rows.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  if (ShadingRamp.Count() == 0)
    for (uint8_t b : kDefaultRamp) ShadingRamp.Add(b);
  const int length = ShadingRamp.Count();
  int width = 64;
  while (width < 4 * length && width < 512) width *= 2;

  std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(rows) * 4);
  for (int r = 0; r < rows; ++r) {
    // A mesh without colours gets white rows.
    const int32_t k = colours > 0 ? mesh.colours[r < colours ? r : 0] : 0xFFFFFF;
    for (int x = 0; x < width; ++x) {
      // Texel x reads entry x*length/width. With width 64 and length 16, each entry covers 4
      // texels.
      const int b = ShadingRamp[static_cast<int>((static_cast<int64_t>(x) * length) / width)];
      uint8_t* t = &texels[(static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      // A colour is scaled by the ramp brightness. A colour that IsNonColour accepts becomes plain
      // grey at that brightness.
      if (!IsNonColour(k)) {
        t[0] = static_cast<uint8_t>((k & 0xFF) * b / 255);
        t[1] = static_cast<uint8_t>(((k >> 8) & 0xFF) * b / 255);
        t[2] = static_cast<uint8_t>(((k >> 16) & 0xFF) * b / 255);
      } else {
        t[0] = t[1] = t[2] = static_cast<uint8_t>(b);
      }
      t[3] = 255;
    }
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  mesh.rampTexture = name;
}
