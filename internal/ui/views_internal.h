// The pieces of the progress display's views, open to tests.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/errors/error.h"

namespace ui {

// The spinner's frames, shown in turn.
inline constexpr std::string_view spinnerFrames[] = {"·", "✦", "✧", "✶"};

// Eight cells, the fraction p of them filled (rounded), in dimStyle.
std::string miniBar(double p);
// "%.1f×" in highlightStyle.
std::string speedLabel(double speed);
// "MM:SS", or "H:MM:SS" from an hour on; rounded to whole seconds, halves away
// from zero; negative durations give "00:00".
std::string formatClock(std::chrono::nanoseconds d);
// "42s", "1m", "62m 5s"; rounded to whole seconds, halves away from zero.
std::string formatDurationHuman(std::chrono::nanoseconds d);

// The one-line completion box: the time from the model's start to the last
// progress report and the final speed.
std::string completeView(std::chrono::nanoseconds took, double finalSpeed);
// The error box: "Error:" and the message, wrapped inside the box, with the
// message's control characters shown as \xNN (a tab as a space).
std::string errorView(const errors::Error& err);

}  // namespace ui
