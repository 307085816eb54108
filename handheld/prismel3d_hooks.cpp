// The 3D steps of start-up and of the frame on the handheld.
#include "graphics3d/commands/commands3d.h"
#include "handheld_prismel.h"
#include "prismel3d_software.h"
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
