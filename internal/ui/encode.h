// The progress display of one encode: EncodeModel runs Encoder::Encode as a
// background task of the terminal event loop, animates a progress bar from the
// encoder's progress reports, cancels the encode on ctrl+c and ends the loop
// with the completion or error view.
//
// How the command line runs it (the Encoder after Initialize; the caller owns
// it and closes it afterwards):
//
//   const bool interactive = ::isatty(STDOUT_FILENO) && term::CanMoveCursor();
//   auto model = ui::NewEncodeModel(enc, enc.ChannelMode(), enc.Bitrate(), !interactive);
//   tui::Ending ending;
//   errors::Error loopErr = ui::RunEncodeDisplay(*model, &ending);
//   // The encode task has ended here, on every way out: enc may be closed.
//   if (loopErr) ...                 // the loop failed, SIGINT, or the display could not be
//                                    // written (the encode then ran to its end): ending says which
//   else if (model->Cancelled()) ... // ctrl+c, or SIGTERM, SIGHUP, SIGQUIT (ending == Terminated)
//   else if (model->Error()) ...     // the encode failed
//   else ...                         // success
//
// Interactive, the display draws at 60 frames a second and reads keys, and
// takes the encoder's progress at most once a frame; plain (non-interactive),
// nothing is drawn, no key is read, the encode reports no progress, and the
// loop ends as soon as the encode does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "internal/encoder/encoder.h"
#include "internal/ui/progress_queue.h"
#include "platform/errors/error.h"
#include "platform/tui/program.h"
#include "platform/tui/progress_bar.h"
#include "platform/tui/spring.h"

namespace ui {

// Delivered once by the encode task when Encode returns, with its error or none.
struct EncodingCompleteMsg {
  errors::Error Err;
};

// The frame timer's message.
struct frameTickMsg {};

using Clock = std::chrono::steady_clock;

// The animation state.
struct animState {
  tui::Spring spring{tui::kFrame60, 6.0, 0.7};
  double springPos = 0;
  double springVel = 0;
  int spinnerFrame = 0;
  int tickCount = 0;  // frames since the spinner last advanced, 0..7
  Clock::time_point settleStart;
  bool ticking = false;  // a frame timer is armed
  double finalSpeed = 0;
};

struct encodeTask;  // the encode task's shared state (encode.cpp)

class EncodeModel : public tui::Model {
 public:
  // Cancels and waits for an encode task that still runs.
  ~EncodeModel() override;
  EncodeModel(const EncodeModel&) = delete;
  EncodeModel& operator=(const EncodeModel&) = delete;

  tui::Cmd Init() override;
  tui::Cmd Update(const tui::Msg& msg) override;
  std::string View() override;

  bool Cancelled() const { return cancelled; }
  // The encode's failure; none after a success and after a cancel.
  errors::Error Error() const { return err; }

  // For after the loop: when the encode task still runs (the loop ended on a
  // signal), cancels it and waits for it; then takes its outcome as the
  // completion message would have, when the model has not seen it. An encode
  // that never started counts as cancelled. RunEncodeDisplay calls it.
  void FinishEncode();

 private:
  friend class EncodeModelTestPeer;
  friend errors::Error RunEncodeDisplay(EncodeModel& model, tui::Ending* ending);
  friend std::unique_ptr<EncodeModel> newEncodeModel(encoder::Encoder&, std::string, std::int64_t, bool,
                                                     std::function<Clock::time_point()>,
                                                     std::function<void()>);
  EncodeModel(encoder::Encoder& enc, tui::ProgressBar bar);

  tui::Cmd startEncoding();
  tui::Cmd waitForProgress();
  tui::Cmd tickFrame();
  tui::Cmd onComplete(const errors::Error& result);
  tui::Cmd onFrame();
  double calculateProgress() const;
  double calculateSpeed() const;
  std::chrono::nanoseconds calculateTimeRemaining() const;
  std::string progressView() const;

  tui::ProgressBar progressBar;
  encoder::Encoder* encoder;  // not owned
  std::shared_ptr<ProgressQueue> progressChan;
  std::int64_t samplesProcessed = 0;
  std::int64_t totalSamples = 0;
  Clock::time_point startTime;
  Clock::time_point lastUpdateTime;
  std::string inputFormat;
  std::int64_t inputRate = 0;
  std::int64_t inputChannels = 0;
  std::string outputMode;
  std::int64_t outputBitrate = 0;
  std::string outputFormat;
  std::int64_t outputRate = 0;
  bool outputVBR = false;
  bool complete = false;
  bool settling = false;
  bool cancelled = false;
  errors::Error err;
  bool nonInteractive = false;
  animState anim;

  std::function<Clock::time_point()> now;
  std::function<void()> cancel;
  std::shared_ptr<encodeTask> task;
};

// A model for one encode. enc: after Initialize, not encoding yet; the model
// keeps a reference and copies its input and output descriptions now.
// channelMode: "mono" or "stereo" (ChannelMode()); bitrate in kbit/s
// (Bitrate()); nonInteractive: nothing drawn, no key read.
std::unique_ptr<EncodeModel> NewEncodeModel(encoder::Encoder& enc, std::string channelMode,
                                            std::int64_t bitrate, bool nonInteractive);

// Runs the event loop on the model until it quits or a signal ends it:
// interactive at 60 frames a second, drawing on standard output with the
// styling adapted to its colour profile and reading keys from standard input;
// non-interactive with no renderer and no input. Then FinishEncode: when this
// returns, the encode task has ended. The loop's error (ErrInterrupted after
// SIGINT) is the result; ending, when given, tells how the loop ended.
errors::Error RunEncodeDisplay(EncodeModel& model, tui::Ending* ending = nullptr);

}  // namespace ui
