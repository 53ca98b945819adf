// Test support for the encoding engine: masters and covers made with the
// ffmpeg command, and ffprobe's JSON view of a file.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/errors/error.h"

namespace encoder::testing {

struct CommandResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs a program (looked up in PATH) with its arguments and collects its output.
CommandResult RunCommand(const std::vector<std::string>& argv);

// A master recording of a 440 Hz tone: seconds long at the given rate and channel
// count, written with the ffmpeg encoder arguments given (for example
// {"-c:a", "pcm_s16le"} or {"-c:a", "flac", "-sample_fmt", "s32"}). The output
// container follows from the path's extension.
errors::Error MakeTone(const std::string& path, int sampleRate, int channels, double seconds,
                       const std::vector<std::string>& codecArgs);

// A WAV master of `channels` tones of different pitch merged into one stream,
// with FFmpeg's full layout for that count.
errors::Error MakeChannels(const std::string& path, int channels, double seconds);

// A single-colour PNG picture of the given size.
errors::Error MakeCoverPNG(const std::string& path, int width, int height);

// Copies the audio of `master` and adds `png` as an attached picture.
errors::Error AddPicture(const std::string& master, const std::string& png, const std::string& output);

// A video-only file (no audio stream).
errors::Error MakeVideoOnly(const std::string& path);

// ffprobe -show_streams -show_format -of json.
errors::Result<nlohmann::json> Probe(const std::string& path);

std::vector<std::uint8_t> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A mono 16-bit PCM WAV written byte by byte, for masters the ffmpeg command
// will not make: any sample rate (1 Hz included) and any number of samples (0
// gives an empty data chunk). The samples alternate between two levels.
errors::Error WritePCMWav(const std::string& path, std::uint32_t sampleRate, std::uint32_t samples);

}  // namespace encoder::testing
