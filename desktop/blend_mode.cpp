// The blend mode and the clear of the drawing target, which the portable
// graphics commands reach through the renderer.
#include <GL/gl.h>

#include <cmath>

#include "opengl_prismel.h"

void OpenGLPrismel::ClearColourBuffer() {
  if (GLContext) glClear(GL_COLOR_BUFFER_BIT);
}

void OpenGLPrismel::SetBlendMode(float mode) {
  if (std::isnan(mode)) mode = 0;
  if (mode == 0) {
    Alpha = 1.0f;
    if (GLContext) glDisable(GL_BLEND);
  } else {
    Alpha = std::fabs(mode) > 1.0f ? 1.0f : std::fabs(mode);
    if (GLContext) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, mode > 0 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  if (GLContext) glColor4f(1, 1, 1, Alpha);
}
