// The episode's front matter: finding it in the Markdown file, reading the
// keys the program uses, and the episode-number and date helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/errors/error.h"
#include "platform/yaml/node.h"

namespace encoder {

// A point in time with the offset from UTC it was written in.
struct DateTime {
  // 0001-01-01T00:00:00Z, the value of a date that was not given.
  static constexpr std::chrono::sys_seconds kZero{
      std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};

  std::chrono::sys_seconds utc = kZero;
  std::int32_t nanosecond = 0;
  std::int32_t offsetSeconds = 0;

  bool IsZero() const { return utc == kZero && nanosecond == 0; }
  // The same instant as a clock in its own offset shows it.
  std::chrono::local_seconds Local() const {
    return std::chrono::local_seconds{utc.time_since_epoch() + std::chrono::seconds{offsetSeconds}};
  }
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The front-matter values the program uses.
struct EpisodeMetadata {
  std::string Episode;            // episode
  std::string Title;              // title
  DateTime Date;                  // Date, else date
  std::string EpisodeImage;       // episode_image
  std::string PodcastDuration;    // podcast_duration
  std::int64_t PodcastBytes = 0;  // podcast_bytes

  // Decodes the record from the node of its value: the six keys, with the
  // date taken from "Date" and, when that is absent or empty, from "date".
  // Changes the record only on success.
  errors::Error UnmarshalYAML(const yaml::Tree& tree, yaml::NodeId node);
};

// Accepts a non-empty, non-negative base-10 integer that fits in 64 bits
// signed (an optional sign, then digits) and gives the text back unchanged.
errors::Result<std::string> ParseEpisodeNumber(std::string_view text);

// Reads and checks the front matter of the episode Markdown file at path.
errors::Result<EpisodeMetadata> ParseEpisodeMetadata(const std::filesystem::path& path);

// The date's year and month as its own offset reads them: "2024-03".
std::string FormatDateForID3(const DateTime& date);

}  // namespace encoder
