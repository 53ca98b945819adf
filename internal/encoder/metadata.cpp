#include "internal/encoder/metadata.h"

#include <charconv>

#include <fmt/format.h>

#include "internal/encoder/metadata_internal.h"
#include "platform/files/files.h"
#include "platform/yaml/decode.h"
#include "platform/yaml/parse.h"

namespace encoder {
namespace {

// The record that the six keys decode into before EpisodeMetadata takes them.
struct rawMetadata {
  std::string Episode;
  std::string Title;
  DateTime Date;
  std::string EpisodeImage;
  std::string PodcastDuration;
  std::int64_t PodcastBytes = 0;
};

// Length of the white-space character at the start (forward) or end (back) of
// s, or 0: ASCII white space and the Unicode White_Space characters. A
// byte-order mark is not white space.
std::size_t spaceAt(std::string_view s, bool back) {
  if (s.empty()) return 0;
  char c = back ? s.back() : s.front();
  if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
  static constexpr std::string_view kUnicodeSpaces[] = {
      // U+0085 and up
      "\xC2\x85", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007",   "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (std::string_view space : kUnicodeSpaces) {
    if (back ? s.ends_with(space) : s.starts_with(space)) return space.size();
  }
  return 0;
}

std::string_view trimSpace(std::string_view s) {
  while (std::size_t n = spaceAt(s, false)) s.remove_prefix(n);
  while (std::size_t n = spaceAt(s, true)) s.remove_suffix(n);
  return s;
}

DateTime fromTimestamp(const yaml::Timestamp& t) {
  using namespace std::chrono;
  local_seconds local =
      local_days{year{t.year} / t.month / t.day} + hours{t.hour} + minutes{t.minute} + seconds{t.second};
  DateTime d;
  d.utc = sys_seconds{local.time_since_epoch() - seconds{t.offsetSeconds}};
  d.nanosecond = t.nanosecond;
  d.offsetSeconds = t.offsetSeconds;
  return d;
}

yaml::Field textField(std::string_view key, std::string& out) {
  return {key, [&out](const yaml::Tree& tree, yaml::NodeId v) { return yaml::DecodeText(tree, v, out); }};
}

// Front-matter dates are often quoted (site generators write them so), so a
// string with timestamp syntax is taken as a timestamp too.
yaml::Field dateField(std::string_view key, DateTime& out) {
  return {key, [&out](const yaml::Tree& tree, yaml::NodeId v) -> errors::Error {
            if (yaml::IsNull(tree, v)) return {};
            yaml::Timestamp t;
            if (auto err = yaml::DecodeTimestamp(tree, v, t, yaml::QuotedTimestamps::Accept)) return err;
            out = fromTimestamp(t);
            return {};
          }};
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(text);
      return lines;
    }
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
}

errors::Result<FrontmatterBounds> findFrontmatterBounds(std::span<const std::string_view> lines) {
  // Front matter opens the file, as the site generator reads it: a "---"
  // further down is a horizontal rule of the page's body, and text between
  // two of them is no episode metadata.
  std::size_t first = 0;
  while (first < lines.size() && trimSpace(lines[first]).empty()) ++first;
  if (first == lines.size() || trimSpace(lines[first]) != "---") {
    return errors::New("invalid frontmatter: the file must begin with a '---' line");
  }
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    if (trimSpace(lines[i]) == "---") return FrontmatterBounds{first + 1, i};
  }
  return errors::New("invalid frontmatter: expected two '---' delimiters, found 1");
}

errors::Result<std::string> extractFrontmatter(std::string_view content) {
  auto lines = splitLines(content);
  auto bounds = findFrontmatterBounds(lines);
  if (!bounds) return bounds.error();
  std::string text;
  for (std::size_t i = bounds->start; i < bounds->end; ++i) {
    if (i > bounds->start) text += '\n';
    text.append(lines[i]);
  }
  return text;
}

errors::Error EpisodeMetadata::UnmarshalYAML(const yaml::Tree& tree, yaml::NodeId node) {
  rawMetadata raw;
  const yaml::Field fields[] = {
      textField("episode", raw.Episode),
      textField("title", raw.Title),
      dateField("Date", raw.Date),
      textField("episode_image", raw.EpisodeImage),
      textField("podcast_duration", raw.PodcastDuration),
      {"podcast_bytes",
       [&raw](const yaml::Tree& t, yaml::NodeId v) { return yaml::DecodeInt64(t, v, raw.PodcastBytes); }},
  };
  if (auto err = yaml::DecodeFields(tree, node, fields)) {
    return errors::Wrap("failed to decode episode metadata", err);
  }

  // The lower-case spelling is decoded, and can fail, even when "Date" is set;
  // "Date" wins when both are.
  DateTime lowerDate;
  const yaml::Field dateOnly[] = {dateField("date", lowerDate)};
  if (auto err = yaml::DecodeFields(tree, node, dateOnly)) {
    return errors::Wrap("failed to decode episode date", err);
  }
  if (raw.Date.IsZero()) raw.Date = lowerDate;

  Episode = std::move(raw.Episode);
  Title = std::move(raw.Title);
  Date = raw.Date;
  EpisodeImage = std::move(raw.EpisodeImage);
  PodcastDuration = std::move(raw.PodcastDuration);
  PodcastBytes = raw.PodcastBytes;
  return {};
}

errors::Result<std::string> ParseEpisodeNumber(std::string_view text) {
  if (text.empty()) return errors::New("episode number is required");
  auto invalid = [&] {
    return errors::New(
        fmt::format("invalid episode number {}: must be a non-negative integer", errors::Quote(text)));
  };
  std::string_view digits = text;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return invalid();
  for (char c : digits) {
    if (c < '0' || c > '9') return invalid();
  }
  // Range of a signed 64-bit integer: the magnitude fits in uint64 and is at
  // most 2^63 - 1, or 2^63 for a negative value (rejected anyway unless 0).
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end != digits.data() + digits.size()) return invalid();
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return invalid();
  if (negative && magnitude != 0) return invalid();
  return std::string(text);
}

errors::Result<EpisodeMetadata> parseEpisodeMetadataText(std::string_view content) {
  auto frontmatter = extractFrontmatter(content);
  if (!frontmatter) return frontmatter.error();

  EpisodeMetadata meta;
  auto tree = yaml::Parse(*frontmatter);
  if (!tree) return errors::Wrap("failed to parse frontmatter", tree.error());
  if (yaml::NodeId root = tree->Root(); root != yaml::kNoNode) {
    if (auto err = meta.UnmarshalYAML(*tree, root)) return errors::Wrap("failed to parse frontmatter", err);
  }

  if (meta.Episode.empty()) return errors::New("missing required field: episode");
  if (auto number = ParseEpisodeNumber(meta.Episode); !number) {
    return errors::Wrap("invalid episode field", number.error());
  }
  if (meta.Title.empty()) return errors::New("missing required field: title");
  if (meta.EpisodeImage.empty()) return errors::New("missing required field: episode_image");
  return meta;
}

errors::Result<EpisodeMetadata> ParseEpisodeMetadata(const std::filesystem::path& path) {
  auto content = files::ReadText(path);
  if (!content) return errors::Wrap("failed to read episode file", content.error());
  return parseEpisodeMetadataText(*content);
}

std::string FormatDateForID3(const DateTime& date) {
  using namespace std::chrono;
  year_month_day ymd{floor<days>(date.Local())};
  return fmt::format("{:04}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
}

}  // namespace encoder
