// The desktop's own 3D step; the others are shared with the handheld
// (graphics3d/commands/renderer3d_hooks.cpp).
#include "service_hooks.h"

#include "opengl_prismel.h"
#include "prismel3d.h"

void DetachRenderer3D() {
  if (Renderer3D) Renderer3D->AttachRenderer(nullptr);
}
