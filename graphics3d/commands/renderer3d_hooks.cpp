// The 3D steps of start-up and of the frame that both programs take the
// same way (service_hooks.h of each binding declares them).
#include "commands3d.h"
#include "opengl_prismel.h"
#include "prismel3d.h"
#include "service_hooks.h"

void CreateRenderer3D() {
  if (!Renderer3D)
    Renderer3D = new Prismel3D(Renderer);
  else
    Renderer3D->AttachRenderer(Renderer);
  Init3DCommandState();
}

void EndShadowPass() {
  if (Renderer3D && Renderer && Renderer3D->renderer == Renderer) Renderer3D->SetShadowPass(false);
}

void Reset3DFrameState() {
  SetTextureMipmapping(0);
  if (Renderer3D && Renderer && Renderer3D->renderer == Renderer) Renderer3D->UseShader(-1);
}
