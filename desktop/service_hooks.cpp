#include "service_hooks.h"

void CreateRenderer3D() {}
void EndShadowPass() {}
void Reset3DFrameState() {}
