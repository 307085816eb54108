// The window projections of the handheld 3D renderer, which never succeed
// here. (Its collision queries are the desktop's, in
// graphics3d/commands/prismel3d_shared.cpp.)
#include "prismel3d_queries.h"

int ProjectToWindow(float, float, float, float&, float&, float&) { return 0; }
int UnprojectFromWindow(float, float, float, float&, float&, float&) { return 0; }
