// The progress display's styles, copied from the command line's palette and
// styles. Both are constants, so these copies are complete before anything runs.
#pragma once

#include "internal/cli/colours.h"
#include "internal/cli/styles.h"
#include "platform/term/colour.h"
#include "platform/term/style.h"

namespace ui {

// The box is this many columns wide on every line, its border included.
inline constexpr int kPanelWidth = 50;

inline constexpr term::Style headerStyle =
    term::Style().Bold().Foreground(cli::ColourPrimary).MarginBottom(1);
inline constexpr term::Style spinnerStyle = term::Style().Foreground(cli::ColourAccent);
inline constexpr term::Style dimStyle = term::Style().Foreground(cli::ColourMuted).Italic();
inline constexpr term::Style clockStyle = term::Style().Foreground(cli::ColourBright);
// The styling layer's width counts content and padding: the border's two
// columns come on top.
inline constexpr term::Style panelStyle = cli::BoxStyle.Width(kPanelWidth - 2);
inline constexpr term::Style lightningStyle = term::Style().Foreground(term::Colour::FromHex("#FFD166"));

inline constexpr term::Style successStyle = cli::SuccessStyle;
inline constexpr term::Style errorStyle = cli::ErrorStyle;
inline constexpr term::Style highlightStyle = cli::HighlightStyle;
inline constexpr term::Style mutedStyle = cli::MutedStyle;
inline constexpr term::Style valueStyle = cli::ValueStyle;

inline constexpr term::Colour gradientStart = cli::ColourGradientStart;
inline constexpr term::Colour gradientEnd = cli::ColourGradientEnd;

// The progress bar's width in cells.
inline constexpr int kBarWidth = 37;

}  // namespace ui
