// Running the encode under the progress display and reading its outcome.
#include <unistd.h>

#include <cstdio>

#include "cmd/zarvo-encoder/encode.h"
#include "internal/ui/encode.h"

namespace app {

errors::Error runEncodeUI(encoder::Encoder& enc, const std::string& channelMode, std::int64_t bitrate) {
  const bool interactive = ::isatty(STDOUT_FILENO) == 1;
  auto model = ui::NewEncodeModel(enc, channelMode, bitrate, !interactive);
  tui::Ending ending = tui::Ending::Quit;
  errors::Error loopErr = ui::RunEncodeDisplay(*model, &ending);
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
