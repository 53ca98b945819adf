// Running the encode under the progress display and reading its outcome.
#include <unistd.h>

#include <cstdio>

#include "cmd/zarvo-encoder/encode.h"
#include "internal/encoder/log_capture.h"
#include "internal/ui/encode.h"
#include "platform/term/profile.h"

namespace app {

namespace {

// The display, drawn when interactive. FFmpeg's messages (a damaged master
// logs errors while it decodes) would land in the middle of the box, so they
// are held back while it is drawn and written to standard error once it has
// ended, before the completion or error lines. Plain, they go to standard
// error as they come.
errors::Error runDisplay(ui::EncodeModel& model, bool interactive, tui::Ending* ending) {
  if (!interactive) return ui::RunEncodeDisplay(model, ending);
  encoder::LogCapture ffmpegLog;
  errors::Error err = ui::RunEncodeDisplay(model, ending);
  std::fputs(ffmpegLog.Finish().c_str(), stderr);
  std::fflush(stderr);
  return err;
}

}  // namespace

errors::Error runEncodeUI(encoder::Encoder& enc, const std::string& channelMode, std::int64_t bitrate) {
  // A terminal that cannot move its cursor (TERM=dumb) gets the plain mode,
  // as output that is not a terminal does.
  const bool interactive = ::isatty(STDOUT_FILENO) == 1 && term::CanMoveCursor();
  auto model = ui::NewEncodeModel(enc, channelMode, bitrate, !interactive);
  tui::Ending ending = tui::Ending::Quit;
  errors::Error loopErr = runDisplay(*model, interactive, &ending);
  // The encode task has ended here and the terminal is restored. A signal that
  // ended the loop while the encode ran has cancelled it, so the model reads
  // as cancelled and the earlier file at the output path is untouched.
  if (loopErr && ending == tui::Ending::Failed) return errors::Wrap("UI error", loopErr);
  if (model->Cancelled()) return errors::New("encoding cancelled");
  if (auto err = model->Error()) return errors::Wrap("encoding failed", err);
  // An interrupt that came after the encode had finished: the episode is complete.
  if (ending == tui::Ending::Interrupted) return errors::Wrap("UI error", loopErr);
  // Any other loop error is a display that could not be written (the terminal
  // hung up): the encode ran to its end undrawn, and nothing of it is lost.

  if (!interactive) {
    std::fputs("Audio encoded, extracting statistics...\n", stdout);
    std::fflush(stdout);
  }
  return {};
}

}  // namespace app
