/*
 * Runs Encoder::Encode as a task of the event loop and drives the model by messages: progress
 * updates, frame ticks and one completion. The task puts reports into a bounded queue; a chain of
 * waits takes them out, each update issuing the next wait. Frame ticks move a spring toward the
 * latest fraction, and after a success toward 1 until it rests or a time limit passes. The
 * mutex-guarded encodeTask lets FinishEncode learn the outcome when the loop ended before the
 * completion message arrived. The encode task touches the encoder, the queue and that state, not
 * the model.
 */
#include "internal/ui/encode.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "internal/cli/printers.h"
#include "internal/ui/encode_internal.h"
#include "internal/ui/styles.h"
#include "internal/ui/views_internal.h"
#include "platform/term/writer.h"

namespace ui {

namespace {

constexpr std::size_t kQueueCapacity = 10;
constexpr auto kSettleLimit = std::chrono::milliseconds(500);
constexpr double kRest = 0.001;
// At 60 frames a second a spinner picture stays for 8 frames, about 133 ms.
constexpr int kTicksPerSpinnerFrame = 8;

bool isCancellation(const errors::Error& e) { return errors::Is(e, encoder::ErrCancelled()); }

}  // namespace

// Shared by the model and the encode task: whether the task has started and
// ended, and Encode's result. A model that goes before the task starts marks
// it abandoned, and the task then does nothing.
struct encodeTask {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool done = false;
  bool abandoned = false;
  errors::Error result;
};

EncodeModel::EncodeModel(encoder::Encoder& enc, tui::ProgressBar bar)
    : progressBar(std::move(bar)), encoder(&enc) {}

// The encode task holds a plain pointer to the Encoder; waiting here lets the caller close the
// Encoder as soon as the model is gone.
EncodeModel::~EncodeModel() { FinishEncode(); }

std::unique_ptr<EncodeModel> newEncodeModel(encoder::Encoder& enc, std::string channelMode,
                                            std::int64_t bitrate, bool nonInteractive,
                                            std::function<Clock::time_point()> now,
                                            std::function<void()> cancel) {
  const encoder::InputInfo in = enc.GetInputInfo();
  tui::ProgressBar bar(kBarWidth, gradientStart, gradientEnd);
  bar.ShowPercentage(false);
  std::unique_ptr<EncodeModel> m(new EncodeModel(enc, std::move(bar)));
  m->inputFormat = in.DecoderName;
  m->inputRate = in.SampleRate;
  m->inputChannels = in.Channels;
  m->progressChan = std::make_shared<ProgressQueue>(kQueueCapacity);
  m->now = now ? std::move(now) : [] { return Clock::now(); };
  m->cancel = cancel ? std::move(cancel) : [e = &enc] { e->Cancel(); };
  m->startTime = m->now();
  m->lastUpdateTime = m->now();
  m->outputFormat = enc.FormatLabel();  // already upper case
  m->outputRate = enc.OutputSampleRate();
  m->outputVBR = enc.VBR();
  m->outputMode = std::move(channelMode);
  m->outputBitrate = bitrate;
  m->nonInteractive = nonInteractive;
  m->task = std::make_shared<encodeTask>();
  return m;
}

std::unique_ptr<EncodeModel> NewEncodeModel(encoder::Encoder& enc, std::string channelMode,
                                            std::int64_t bitrate, bool nonInteractive) {
  return newEncodeModel(enc, std::move(channelMode), bitrate, nonInteractive, nullptr, nullptr);
}

tui::Cmd EncodeModel::Init() {
  // Plain mode shows no progress: it gets none, so the encode task runs
  // alone, with no progress wait beside it.
  std::vector<tui::Cmd> cmds{startEncoding()};
  if (!nonInteractive) {
    cmds.push_back(waitForProgress());
    anim.ticking = true;
    cmds.push_back(tickFrame());
  }
  return tui::Batch(std::move(cmds));
}

tui::Cmd EncodeModel::startEncoding() {
  // The queue and the task state are captured as shared pointers, so they stay alive for a command
  // that outlasts the model.
  return tui::Cmd([enc = encoder, queue = progressChan, t = task, report = !nonInteractive]() -> tui::Msg {
    {
      std::lock_guard lock(t->mu);
      // Both sides decide under the mutex: either FinishEncode sets abandoned first and Encode is
      // not called, or started is set first and FinishEncode waits.
      if (t->abandoned) return {};
      t->started = true;
    }
    // The callback runs on this task and never waits: it passes on at most
    // one report a frame, and a full queue drops it.
    ProgressSender sender(*queue, tui::kFrame60);
    encoder::ProgressCallback progress;
    if (report) {
      progress = [&sender](std::int64_t done, std::int64_t total) {
        sender.Report({done, total}, ProgressSender::Clock::now());
      };
    }
    errors::Error result = enc->Encode(progress);
    sender.Flush();  // the last counts, before the completion message
    queue->Close();
    {
      std::lock_guard lock(t->mu);
      t->done = true;
      // Kept here as well as sent in the message, because a loop that has already ended delivers
      // no message.
      t->result = result;
    }
    t->cv.notify_all();
    return EncodingCompleteMsg{result};
  });
}

tui::Cmd EncodeModel::waitForProgress() {
  return tui::Cmd([queue = progressChan]() -> tui::Msg {
    if (std::optional<ProgressUpdate> u = queue->Receive()) return *u;
    return {};  // closed: this chain of waits ends
  });
}

tui::Cmd EncodeModel::tickFrame() {
  return tui::Tick(tui::kFrame60, [] { return tui::Msg(frameTickMsg{}); });
}

tui::Cmd EncodeModel::Update(const tui::Msg& msg) {
  if (const auto* key = std::any_cast<tui::KeyMsg>(&msg)) {
    if (key->Name == "ctrl+c" && !cancelled) {
      cancelled = true;
      cancel();
    }
    return {};
  }
  if (const auto* u = std::any_cast<ProgressUpdate>(&msg)) {
    samplesProcessed = u->SamplesProcessed;
    totalSamples = u->TotalSamples;
    lastUpdateTime = now();
    // One command receives one update, so without a new wait the later reports would stay in the
    // queue.
    return waitForProgress();
  }
  if (const auto* c = std::any_cast<EncodingCompleteMsg>(&msg)) return onComplete(c->Err);
  if (std::any_cast<frameTickMsg>(&msg)) return onFrame();
  return {};
}

tui::Cmd EncodeModel::onComplete(const errors::Error& result) {
  complete = true;
  if (result) {
    if (isCancellation(result)) {
      cancelled = true;
    } else {
      err = result;
    }
    return tui::Quit();
  }
  // A ctrl+c that came too late to stop the encode is forgotten.
  cancelled = false;
  settling = true;
  anim.settleStart = now();
  anim.finalSpeed = calculateSpeed();
  if (nonInteractive) return tui::Quit();
  if (anim.ticking) return {};  // the armed timer carries on
  anim.ticking = true;
  return tickFrame();
}

tui::Cmd EncodeModel::onFrame() {
  const double target = settling ? 1.0 : calculateProgress();
  const tui::Spring::State s = anim.spring.Step({anim.springPos, anim.springVel}, target);
  anim.springPos = s.Pos;
  anim.springVel = s.Vel;
  if (++anim.tickCount >= kTicksPerSpinnerFrame) {
    anim.tickCount = 0;
    anim.spinnerFrame = (anim.spinnerFrame + 1) % static_cast<int>(std::size(spinnerFrames));
  }
  if (settling) {
    const bool atRest = std::abs(anim.springPos - 1) < kRest && std::abs(anim.springVel) < kRest;
    // Strictly greater: at exactly 500 ms the settle still goes on. The limit ends a settle whose
    // spring started far from 1, as with an unknown total.
    if (atRest || now() - anim.settleStart > kSettleLimit) {
      settling = false;
      anim.ticking = false;
      return tui::Quit();
    }
    return tickFrame();
  }
  // A tick that arrives after a failed or cancelled encode lets the timer lapse instead of arming
  // another.
  if (!complete) return tickFrame();
  anim.ticking = false;
  return {};
}

double EncodeModel::calculateProgress() const {
  if (totalSamples == 0) return 0;
  const double percent = static_cast<double>(samplesProcessed) / static_cast<double>(totalSamples) * 100;
  return percent / 100;
}

double EncodeModel::calculateSpeed() const {
  if (inputRate == 0) return 0;
  const double secs = std::chrono::duration<double>(now() - startTime).count();
  if (secs == 0) return 0;
  // 132300 samples at 44100 Hz are 3 s of audio; after 4 s of work the speed is 0.75.
  return static_cast<double>(samplesProcessed) / static_cast<double>(inputRate) / secs;
}

std::chrono::nanoseconds EncodeModel::calculateTimeRemaining() const {
  if (totalSamples == 0) return {};
  const double p = static_cast<double>(samplesProcessed) / static_cast<double>(totalSamples) * 100;
  if (p <= 0 || p >= 100) return {};
  const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(now() - startTime);
  // With 44100 of 176400 samples done after 3 s, p is 25, the whole is estimated at 12 s and 9 s
  // remain.
  const auto total =
      std::chrono::nanoseconds(static_cast<std::int64_t>(100 * static_cast<double>(d.count()) / p));
  return total - d;
}

// Once the task has run, a later call, such as the destructor's after RunEncodeDisplay, finds done
// and complete set and returns without cancelling again.
void EncodeModel::FinishEncode() {
  if (!task) return;
  std::unique_lock lock(task->mu);
  if (!task->started) {
    // The loop ended before the encode began: it never will.
    task->abandoned = true;
    lock.unlock();
    progressChan->Close();  // releases a waiting progress receiver
    if (!complete) {
      complete = true;
      cancelled = true;
    }
    return;
  }
  if (!task->done) {
    // Cancelling with the mutex held does not block the encode: the task takes the mutex only to
    // start and to publish its result, and the wait releases it.
    cancel();
    task->cv.wait(lock, [&] { return task->done; });
  }
  const errors::Error result = task->result;
  lock.unlock();
  if (complete) return;  // the completion message came through the loop
  settling = false;
  // No loop is left to run the returned command. After a success onComplete turns settling on, so
  // it is turned off again below.
  static_cast<void>(onComplete(result));
  settling = false;
}

errors::Error RunEncodeDisplay(EncodeModel& model, tui::Ending* ending) {
  tui::Options opts;
  if (model.nonInteractive) {
    opts = tui::PlainOptions();
  } else {
    opts.FPS = 60;
    const term::Profile profile = cli::stdoutWriter().GetProfile();
    opts.Filter = [profile](std::string_view view) { return term::Convert(view, profile); };
  }
  errors::Error err = tui::Run(model, opts, ending);
  model.FinishEncode();
  return err;
}

}  // namespace ui
