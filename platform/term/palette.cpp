/*
 * Turns palette indices into RGB and finds the index closest to an RGB colour. Nearest256 takes
 * one candidate from the cube and one from the grey ramp, converts both back with Palette256Colour
 * and keeps the closer; Nearest16 tries the whole standard table.
 */
#include "platform/term/palette_internal.h"

namespace term {

namespace {

// The standard 16 colours as xterm and the VGA text mode give them.
constexpr Colour kStandard[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int distance(Colour a, Colour b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The levels are unevenly spaced, so all six are compared. A tie keeps the lower one: 115 is 20
// away from both 95 and 135 and gives 95.
int nearestLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    const int d = v - kCubeLevels[i], bd = v - kCubeLevels[best];
    if (d * d < bd * bd) best = i;
  }
  return best;
}

}  // namespace

Colour Palette256Colour(int index) {
  if (index < 0) index = 0;
  if (index > 255) index = 255;
  if (index < 16) return kStandard[index];
  if (index < 232) {
    // Red is the most significant base-6 digit: index 196 gives i = 180, digits 5, 0, 0 and the
    // colour (255, 0, 0).
    const int i = index - 16;
    return Colour{static_cast<std::uint8_t>(kCubeLevels[i / 36]),
                  static_cast<std::uint8_t>(kCubeLevels[i / 6 % 6]),
                  static_cast<std::uint8_t>(kCubeLevels[i % 6])};
  }
  const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
  return Colour{v, v, v};
}

int Nearest256(Colour c) {
  const int cube = 16 + 36 * nearestLevel(c.r) + 6 * nearestLevel(c.g) + nearestLevel(c.b);
  const int average = (c.r + c.g + c.b) / 3;
  // Adding 5 rounds to the nearest step: 128 gives 125 / 10 = 12, whose grey is 128 again.
  // Averages from 243 up would give 24 or more, hence the cap at 23.
  int grey = (average - 8 + 5) / 10;
  if (average < 8) grey = 0;
  if (grey > 23) grey = 23;
  const int greyIndex = 232 + grey;
  return distance(c, Palette256Colour(greyIndex)) < distance(c, Palette256Colour(cube)) ? greyIndex : cube;
}

int Nearest16(Colour c) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(c, kStandard[i]) < distance(c, kStandard[best])) best = i;
  }
  return best;
}

}  // namespace term
