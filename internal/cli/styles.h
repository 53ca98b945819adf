// The named text styles built from the palette. Like the palette they are
// constants, so copies taken at start-up elsewhere always see them complete.
#pragma once

#include "internal/cli/colours.h"
#include "platform/term/style.h"

namespace cli {

// Styles of the help printer only.
inline constexpr term::Style usageModeStyle = term::Style().Bold().Foreground(ColourPrimary);
inline constexpr term::Style descriptionStyle =
    term::Style().Foreground(ColourHeading).Italic().MarginBottom(1);
inline constexpr term::Style sectionStyle = term::Style().Bold().Foreground(ColourHeading).MarginTop(1);
inline constexpr term::Style flagStyle = term::Style().Foreground(ColourAccent).Bold();
inline constexpr term::Style argumentStyle = term::Style().Foreground(ColourSuccess).Bold();
inline constexpr term::Style defaultValueStyle = term::Style().Foreground(ColourMuted).Italic();

// Styles of the messages, the version banner and the progress display.
inline constexpr term::Style TitleStyle = term::Style().Bold().Foreground(ColourPrimary).MarginBottom(1);
inline constexpr term::Style SuccessStyle = term::Style().Bold().Foreground(ColourSuccess);
inline constexpr term::Style ErrorStyle = term::Style().Bold().Foreground(ColourError);
inline constexpr term::Style WarningStyle = term::Style().Bold().Foreground(ColourWarning);
inline constexpr term::Style HighlightStyle = term::Style().Bold().Foreground(ColourLight);
inline constexpr term::Style MutedStyle = term::Style().Foreground(ColourMuted);
inline constexpr term::Style ValueStyle = term::Style().Bold().Foreground(ColourBright);
// A rounded border with padding of 1 line above and below and 2 columns left
// and right, and a margin of 1 line above and below.
inline constexpr term::Style BoxStyle = term::Style()
                                            .Border(term::RoundedBorder)
                                            .BorderForeground(ColourBorder)
                                            .Padding(1, 2)
                                            .MarginTop(1)
                                            .MarginBottom(1);

}  // namespace cli
