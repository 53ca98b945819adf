// Scalar rules: tag resolution of plain scalars, integer and timestamp syntax,
// and writing a text as a double-quoted scalar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors/error.h"

namespace yaml {

// The tag of an untagged plain scalar by the YAML 1.2 core schema, with the
// timestamp type added: "!!null", "!!bool", "!!int", "!!float", "!!timestamp",
// else "!!str".
std::string_view ResolvePlainTag(std::string_view text);

// A core-schema integer: decimal with an optional sign, 0o octal or 0x hex.
// Gives nothing when the text is not one or does not fit in 64 bits signed.
std::optional<std::int64_t> ParseInt(std::string_view text);
bool IsIntSyntax(std::string_view text);

// A YAML timestamp as written: the date, the time of day (zero for a date
// alone) and the offset from UTC (zero when none is written).
struct Timestamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int offsetSeconds = 0;
};

// Accepts YYYY-MM-DD alone, or a date (month and day may have one digit)
// followed by "T", "t" or blanks and H:MM:SS with an optional fraction, then an
// optional offset after optional blanks: "Z", or a sign and hours with optional
// minutes ("+5", "-05", "-05:30", "-0530"). Values out of range (2024-02-30,
// 24:00:00) are rejected.
std::optional<Timestamp> ParseTimestamp(std::string_view text);

// text as a double-quoted scalar: quotes and backslashes escaped, control and
// other non-printable characters as escapes, everything else as it is. Fails
// when text is not valid UTF-8, which YAML cannot hold.
errors::Result<std::string> DoubleQuoted(std::string_view text);

}  // namespace yaml
