// Test access to the encode model: a model with its own clock and cancel
// action, and its state and estimates.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "internal/ui/encode.h"

namespace ui {

// NewEncodeModel with the clock and the cancel action given: now() replaces
// the steady clock, cancel() replaces Encoder::Cancel.
std::unique_ptr<EncodeModel> newEncodeModel(encoder::Encoder& enc, std::string channelMode,
                                            std::int64_t bitrate, bool nonInteractive,
                                            std::function<Clock::time_point()> now,
                                            std::function<void()> cancel);

class EncodeModelTestPeer {
 public:
  explicit EncodeModelTestPeer(EncodeModel& m) : m_(m) {}

  bool Complete() const { return m_.complete; }
  bool Settling() const { return m_.settling; }
  bool Ticking() const { return m_.anim.ticking; }
  double SpringPos() const { return m_.anim.springPos; }
  double SpringVel() const { return m_.anim.springVel; }
  int SpinnerFrame() const { return m_.anim.spinnerFrame; }
  std::int64_t SamplesProcessed() const { return m_.samplesProcessed; }
  std::int64_t TotalSamples() const { return m_.totalSamples; }
  double FinalSpeed() const { return m_.anim.finalSpeed; }
  ProgressQueue& Queue() { return *m_.progressChan; }

  void SetSpring(double pos, double vel) {
    m_.anim.springPos = pos;
    m_.anim.springVel = vel;
  }
  void SetInput(std::string format, std::int64_t rate, std::int64_t channels) {
    m_.inputFormat = std::move(format);
    m_.inputRate = rate;
    m_.inputChannels = channels;
  }
  void SetOutput(std::string format, std::int64_t rate, bool vbr) {
    m_.outputFormat = std::move(format);
    m_.outputRate = rate;
    m_.outputVBR = vbr;
  }

  double Speed() const { return m_.calculateSpeed(); }
  std::chrono::nanoseconds TimeRemaining() const { return m_.calculateTimeRemaining(); }

 private:
  EncodeModel& m_;
};

}  // namespace ui
