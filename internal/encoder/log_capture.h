// FFmpeg's log messages held back while the live display owns the terminal:
// FFmpeg writes them to standard error as they come, which would break the
// box drawn over itself. They are kept instead, the last ones within a bound,
// and given back as text once the display has ended.
//
//   encoder::LogCapture ffmpegLog;          // FFmpeg prints nothing from here
//   errors::Error err = runTheDisplay();
//   std::fputs(ffmpegLog.Finish().c_str(), stderr);  // printing is back to normal
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace encoder {

class LogCapture {
 public:
  // The most lines kept: the newest; older ones are counted.
  static constexpr std::size_t kMaxLines = 100;

  // Takes every message that FFmpeg's log level lets through (the level is not
  // changed) from now on, from any thread.
  LogCapture();
  // Ends the capture when Finish has not.
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Ends the capture, putting back the binding's previous log handler and
  // FFmpeg's own printing, and gives what was kept: when lines were dropped, a
  // line "… N earlier FFmpeg messages dropped" first; then each kept line as
  // FFmpeg would have printed it ("[flac @ 0x…] invalid subframe padding"),
  // its control characters written as \xNN, and a line end. Empty when FFmpeg
  // said nothing. Later calls give the empty text.
  std::string Finish();

 private:
  struct State;
  std::shared_ptr<State> state_;
  bool active_ = false;
};

}  // namespace encoder
