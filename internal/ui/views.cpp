// What the progress display draws: the progress box while encoding and
// settling, the completion box after a success, the error box after a failure.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "internal/ui/encode.h"
#include "internal/ui/styles.h"
#include "internal/ui/views_internal.h"
#include "platform/term/join.h"
#include "platform/term/width.h"
#include "platform/text/controls.h"

namespace ui {

namespace {

// Whole seconds, halves away from zero.
std::int64_t roundSeconds(std::chrono::nanoseconds d) {
  const std::int64_t ns = d.count();
  const std::int64_t whole = std::llabs(ns) / 1'000'000'000;
  const std::int64_t rest = std::llabs(ns) % 1'000'000'000;
  const std::int64_t s = whole + (rest >= 500'000'000 ? 1 : 0);
  return ns < 0 ? -s : s;
}

// The error's message as the terminal is to show it (the display's one text
// from outside; the others are the encoder's own names): control characters
// (C0 but the line break, DEL and C1) written as \xNN, so a message that
// carries escape sequences cannot steer the terminal or break the box. A tab
// becomes a space, as the box measures its lines in columns; a line break
// stays, as the box wraps its text onto further lines inside its border.
std::string printable(std::string_view text) {
  std::string untabbed(text);
  std::replace(untabbed.begin(), untabbed.end(), '\t', ' ');
  return text::EscapeControls(untabbed, true);
}

}  // namespace

std::string miniBar(double p) {
  const int n = std::clamp(static_cast<int>(p * 8 + 0.5), 0, 8);
  std::string cells;
  for (int i = 0; i < 8; ++i) cells += i < n ? "▰" : "▱";
  return dimStyle.Render(cells);
}

std::string speedLabel(double speed) { return highlightStyle.Render(fmt::format("{:.1f}×", speed)); }

std::string formatClock(std::chrono::nanoseconds d) {
  const std::int64_t secs = std::max<std::int64_t>(0, roundSeconds(d));
  const std::int64_t h = secs / 3600;
  const std::int64_t m = secs / 60 % 60;
  const std::int64_t s = secs % 60;
  if (h == 0) return fmt::format("{:02d}:{:02d}", m, s);
  return fmt::format("{}:{:02d}:{:02d}", h, m, s);
}

std::string formatDurationHuman(std::chrono::nanoseconds d) {
  const std::int64_t secs = roundSeconds(d);
  if (secs < 60) return fmt::format("{}s", secs);
  const std::int64_t m = secs / 60;
  const std::int64_t s = secs % 60;
  if (s != 0) return fmt::format("{}m {}s", m, s);
  return fmt::format("{}m", m);
}

std::string completeView(std::chrono::nanoseconds took, double finalSpeed) {
  return panelStyle.Render(fmt::format("{} Encoded in {} ({} {})", successStyle.Render("✓"),
                                       valueStyle.Render(formatDurationHuman(took)),
                                       lightningStyle.Render("⚡"), speedLabel(finalSpeed)));
}

std::string errorView(const errors::Error& err) {
  return panelStyle.Render(fmt::format("{} {}", errorStyle.Render("Error:"), printable(err.Message())));
}

std::string EncodeModel::View() {
  if (nonInteractive) return "";
  if (err) return errorView(err);
  if (cancelled || settling || !complete) return progressView();
  return completeView(std::chrono::duration_cast<std::chrono::nanoseconds>(lastUpdateTime - startTime),
                      anim.finalSpeed);
}

std::string EncodeModel::progressView() const {
  const std::string spinner = spinnerStyle.Render(spinnerFrames[anim.spinnerFrame]);
  if (totalSamples == 0)
    return panelStyle.Render(spinner + " " + headerStyle.Render("Preparing to encode..."));

  std::string text =
      spinner + " " + headerStyle.Render(fmt::format("Encoding to {}...", outputFormat)) + "\n";

  const double p = std::clamp(anim.springPos, 0.0, 1.0);
  text += progressBar.View(p) + "  " + highlightStyle.Render(fmt::format("{:3.0f}%", 100 * p)) + "\n\n";

  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now() - startTime);
  const double speed = settling ? anim.finalSpeed : calculateSpeed();
  const std::string pieces[] = {
      clockStyle.Render(formatClock(elapsed)),
      "  ",
      miniBar(p),
      "  ",
      clockStyle.Render(formatClock(calculateTimeRemaining())),
      "   ",
      dimStyle.Render("·"),
      "   ",
      lightningStyle.Render("⚡"),
      " ",
      speedLabel(speed),
  };
  std::string_view views[std::size(pieces)];
  std::copy(std::begin(pieces), std::end(pieces), std::begin(views));
  text += term::JoinHorizontal(term::VerticalAlign::Center, views) + "\n\n";

  const term::Style label = mutedStyle.Width(term::DisplayWidth("Output:"));
  const std::string input =
      label.Render("Input:") + "  " +
      valueStyle.Render(fmt::format("{} {:.1f}㎑ {}", inputFormat, static_cast<double>(inputRate) / 1000,
                                    encoder::FormatChannelMode(inputChannels)));
  const std::string output = label.Render("Output:") + "  " +
                             valueStyle.Render(fmt::format("{} {:.1f}㎑ {} {} {}kbps", outputFormat,
                                                           static_cast<double>(outputRate) / 1000, outputMode,
                                                           outputVBR ? "VBR" : "CBR", outputBitrate));
  text += term::JoinVertical({input, output});
  return panelStyle.Render(text);
}

}  // namespace ui
