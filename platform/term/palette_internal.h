// Mapping 24-bit colours onto the 256-colour and 16-colour palettes.
#pragma once

#include "platform/term/colour.h"

namespace term {

// The RGB value of an entry of the 256-colour palette: 0-15 the standard
// colours, 16-231 the 6x6x6 cube, 232-255 the grey ramp.
Colour Palette256Colour(int index);

// The nearest entry of the cube or the grey ramp (16-255), by squared
// distance in RGB; a tie goes to the cube.
int Nearest256(Colour c);

// The nearest of the 16 standard colours (0-15), by squared distance in RGB.
int Nearest16(Colour c);

}  // namespace term
