// Encoder: one encode of one master recording into one episode file, from New to
// Close. It owns every FFmpeg object of that encode; none of them shows here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/encoder/preset.h"
#include "platform/errors/error.h"

namespace encoder {

// The episode's tag values; each may be empty.
struct Metadata {
  std::string EpisodeNumber;
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Date;
  std::string Comment;
};

// What New takes.
struct EncoderConfig {
  std::string InputPath;   // a file path, never a URL: "pipe:1" is a file of that name
  std::string OutputPath;  // likewise; created, or replaced once the episode is complete
  bool Stereo = false;
  std::string Format;  // "mp3", "aac" or "opus"; empty means "mp3"
  ::encoder::Metadata Metadata;
  std::vector<std::uint8_t> CoverArt;  // a complete PNG file, or empty for none
};

// Called after each decoded frame with the input samples decoded so far and the
// total expected, both at the input's rate; only when the total is known.
using ProgressCallback = std::function<void(std::int64_t samplesProcessed, std::int64_t totalSamples)>;

// Returned, unwrapped, by Encode when it stops on a cancellation; recognise it
// with errors::Is(err, ErrCancelled()). One object for the whole process, safe
// to use from any static initialiser.
const errors::Error& ErrCancelled();

// "mono" for 1, "stereo" for 2, else the count followed by "ch".
std::string FormatChannelMode(std::int64_t channels);

struct InputInfo {
  std::int64_t SampleRate = 0;
  std::int64_t Channels = 0;
  std::string DecoderName;
};

class Encoder {
 public:
  // Checks the configuration; touches no file and calls no FFmpeg function.
  static errors::Result<std::unique_ptr<Encoder>> New(EncoderConfig config);

  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder();

  // Opens the input and its decoder, checks the cover picture, then opens the
  // output and the filter graph. The output is written aside: a new temporary
  // file beside the output path (beside a symbolic link's target) receives the
  // header, tags and cover; the output path itself is not touched. On failure
  // the Encoder is closed, the temporary file removed, and whatever was at the
  // output path is as it was.
  errors::Error Initialize();

  // Runs the whole recording through the pipeline, writes the trailer and
  // closes the output (a failed close or flush fails the encode). The finished
  // episode stays in its temporary file until Commit; the output path is not
  // touched yet. On any error, ErrCancelled included, the temporary file is
  // removed and the output path keeps what it held before. Runs once.
  errors::Error Encode(const ProgressCallback& progress);

  // After a successful Encode: syncs the episode and renames it onto the output
  // path (through a symbolic link, whose target is replaced). Kept apart from
  // Encode so that a run cancelled after the encode itself finished (ctrl+c
  // while the display settles) still leaves the output path as it was: Close
  // without Commit removes the finished file. Runs once.
  errors::Error Commit();

  // Requests a stop at the next checkpoint of Encode; safe from any thread.
  void Cancel();

  // Frees every FFmpeg object and removes a temporary output file that was not
  // put in place by Commit; may be called any number of times. Must not run while Encode
  // runs.
  void Close();

  InputInfo GetInputInfo() const;
  std::int64_t GetDurationSecs() const;
  std::int64_t Bitrate() const;     // kbit/s
  std::string FormatLabel() const;  // the format name in upper case: "MP3", "AAC", "OPUS"
  std::int64_t OutputSampleRate() const;
  bool VBR() const;
  std::string ChannelMode() const;

 private:
  friend class EncoderTestPeer;
  struct State;  // every FFmpeg object and counter of the encode

  Encoder();

  std::unique_ptr<State> state_;
};

}  // namespace encoder
