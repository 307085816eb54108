// The renderer under the name the portable command layers include: on the
// handheld it is the blitter renderer of handheld_prismel.h.
#pragma once

#include "handheld_prismel.h"
