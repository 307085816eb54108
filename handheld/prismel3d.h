// The 3D renderer under the name the portable 3D command layer includes: on
// the handheld it is the software-rasterizer renderer of prismel3d_software.h.
#pragma once

#include "prismel3d_software.h"
