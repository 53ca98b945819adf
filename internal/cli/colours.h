// The program's fixed colour palette. The colours are constants, made before
// anything runs, so every start-up copy of them (the progress display's) sees
// their values whatever the order of initialisation.
#pragma once

#include "platform/term/colour.h"

namespace cli {

inline constexpr term::Colour ColourPrimary = term::Colour::FromHex("#00BFFF");
inline constexpr term::Colour ColourAccent = term::Colour::FromHex("#00FFFF");
inline constexpr term::Colour ColourSuccess = term::Colour::FromHex("#00CED1");
inline constexpr term::Colour ColourMuted = term::Colour::FromHex("#778899");
inline constexpr term::Colour ColourLight = term::Colour::FromHex("#E0E0E0");
inline constexpr term::Colour ColourBright = term::Colour::FromHex("#FFFFFF");
inline constexpr term::Colour ColourError = term::Colour::FromHex("#DA70D6");
inline constexpr term::Colour ColourHeading = term::Colour::FromHex("#9370DB");
inline constexpr term::Colour ColourWarning = term::Colour::FromHex("#FFA500");
inline constexpr term::Colour ColourBorder = ColourPrimary;
inline constexpr term::Colour ColourGradientStart = term::Colour::FromHex("#4B0082");
inline constexpr term::Colour ColourGradientEnd = ColourLight;

}  // namespace cli
