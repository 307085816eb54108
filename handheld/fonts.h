// Fonts under the name the portable graphics commands include: on the
// handheld the font table and ClampFontNumber come with the renderer.
#pragma once

#include "handheld_prismel.h"
