/*
 * Decides from the text of a plain scalar which standard tag it has, converts integers and
 * timestamps to values, and writes any UTF-8 text as a double-quoted scalar. Tag resolution tries
 * the syntaxes in a fixed order and falls back to a string; it shares its integer and timestamp
 * checks with the parsers. Timestamps are read left to right by one index that the digit helper
 * advances, and a mismatch yields an empty optional. Only the quoting function reports an error
 * with a message.
 */
#include "platform/yaml/scalar.h"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "platform/text/utf8.h"

namespace yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// An empty run is refused, so a lone sign is not an integer.
bool allOf(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool isFloatSyntax(std::string_view s) {
  // [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  // [-+]?\.(inf|Inf|INF) and \.nan|\.NaN|\.NAN
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body == ".inf" || body == ".Inf" || body == ".INF") return true;
  // Compared with s, not body: infinity may carry a sign, not-a-number may not.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  std::size_t i = 0;
  std::size_t intDigits = 0;
  while (i < body.size() && isDigit(body[i])) ++i, ++intDigits;
  std::size_t fracDigits = 0;
  bool dot = false;
  if (i < body.size() && body[i] == '.') {
    dot = true;
    ++i;
    while (i < body.size() && isDigit(body[i])) ++i, ++fracDigits;
  }
  // Digits are needed on at least one side of the dot: "5." and ".5" pass, "." does not.
  if (intDigits == 0 && !(dot && fracDigits > 0)) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Leftover characters refuse the text: "1.2.3" stops at its second dot.
  return i == body.size();
}

// Reads between min and max decimal digits at s[i], advancing i.
std::optional<int> digits(std::string_view s, std::size_t& i, std::size_t min, std::size_t max) {
  // Stopping at max keeps value small enough for int. On failure i may already have moved, so
  // callers must give up rather than try another reading from there.
  std::size_t start = i;
  int value = 0;
  while (i < s.size() && i - start < max && isDigit(s[i])) value = value * 10 + (s[i++] - '0');
  if (i - start < min) return std::nullopt;
  return value;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The month must be 1 to 12, as it indexes the table. Century years are leap only when divisible
// by 400: 2000 is, 1900 is not.
int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Characters a double-quoted scalar can hold as they are (NEL, LS and PS
// would read back as line breaks).
bool isPrintable(char32_t cp) {
  // The gap from 0x7F to 0x9F leaves out DEL and the C1 controls, NEL (0x85) among them.
  // Surrogates and the byte-order mark 0xFEFF are left out too.
  return cp == 0x09 || (cp >= 0x20 && cp <= 0x7E) ||
         (cp >= 0xA0 && cp <= 0xD7FF && cp != 0x2028 && cp != 0x2029) ||
         (cp >= 0xE000 && cp <= 0xFFFD && cp != 0xFEFF) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

bool IsIntSyntax(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o') {
    return allOf(s.substr(2), [](char c) { return c >= '0' && c <= '7'; });
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') return allOf(s.substr(2), isHexDigit);
  // A sign is allowed on decimals only: "-0x1F" loses its sign here and then fails at the x.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return allOf(s, isDigit);
}

std::optional<std::int64_t> ParseInt(std::string_view s) {
  if (!IsIntSyntax(s)) return std::nullopt;
  // Leading zeros do not mean octal: "007" is 7, while "0o17" is 15 and "0x2A" is 42.
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    base = s[1] == 'o' ? 8 : 16;
    s.remove_prefix(2);
  } else if (s[0] == '+') {
    s.remove_prefix(1);  // from_chars takes "-" but not "+"
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // An empty result therefore means either wrong syntax or a value outside 64 bits signed;
  // IsIntSyntax tells the two apart. 0xFFFFFFFFFFFFFFFF is out of range, not -1.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string_view ResolvePlainTag(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return "!!null";
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    return "!!bool";
  }
  // Integers go before floats because the float syntax also matches "42". Size is not checked, so
  // a number too large for 64 bits is still !!int.
  if (IsIntSyntax(s)) return "!!int";
  if (isFloatSyntax(s)) return "!!float";
  if (ParseTimestamp(s)) return "!!timestamp";
  return "!!str";
}

std::optional<Timestamp> ParseTimestamp(std::string_view s) {
  Timestamp t;
  std::size_t i = 0;
  auto year = digits(s, i, 4, 4);
  // The i++ inside the condition also steps over the separator, after the bounds check.
  if (!year || i >= s.size() || s[i++] != '-') return std::nullopt;
  std::size_t monthStart = i;
  auto month = digits(s, i, 1, 2);
  if (!month || i >= s.size() || s[i++] != '-') return std::nullopt;
  std::size_t dayStart = i;
  auto day = digits(s, i, 1, 2);
  if (!day) return std::nullopt;
  // The first difference counts the month's digits and the hyphen, so "03-" gives 3 and "3-" gives
  // 2. One-digit months and days are allowed only when a time follows.
  bool shortForm = dayStart - monthStart != 3 || i - dayStart != 2;
  t.year = *year;
  t.month = *month;
  t.day = *day;
  // The month is checked before daysInMonth uses it as an index.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month)) {
    return std::nullopt;
  }
  if (i == s.size()) {
    // A date alone must be written in full: YYYY-MM-DD.
    if (shortForm) return std::nullopt;
    return t;
  }

  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else if (isBlank(s[i])) {
    while (i < s.size() && isBlank(s[i])) ++i;
  } else {
    return std::nullopt;
  }
  auto hour = digits(s, i, 1, 2);
  if (!hour || i >= s.size() || s[i++] != ':') return std::nullopt;
  auto minute = digits(s, i, 2, 2);
  if (!minute || i >= s.size() || s[i++] != ':') return std::nullopt;
  auto second = digits(s, i, 2, 2);
  if (!second) return std::nullopt;
  t.hour = *hour;
  t.minute = *minute;
  t.second = *second;
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  if (i < s.size() && s[i] == '.') {
    ++i;
    // The first digit counts 100,000,000 ns, so .25 gives 200,000,000 + 50,000,000. After nine
    // digits scale is 0, and further digits are read but add nothing.
    int scale = 100'000'000;
    while (i < s.size() && isDigit(s[i])) {
      t.nanosecond += (s[i++] - '0') * scale;
      scale /= 10;
    }
  }

  while (i < s.size() && isBlank(s[i])) ++i;
  if (i == s.size()) {
    // Trailing blanks after the time are not part of a timestamp.
    return isBlank(s.back()) ? std::nullopt : std::optional<Timestamp>(t);
  }
  if (s[i] == 'Z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int sign = s[i++] == '-' ? -1 : 1;
    auto offHours = digits(s, i, 1, 2);
    if (!offHours) return std::nullopt;
    int offMinutes = 0;
    // Minutes are optional and so is their colon: "+5", "+0530" and "+05:30" all pass. "+05:"
    // fails, since two digits must follow the colon.
    if (i < s.size()) {
      if (s[i] == ':') ++i;
      auto m = digits(s, i, 2, 2);
      if (!m) return std::nullopt;
      offMinutes = *m;
    }
    if (*offHours > 23 || offMinutes > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" is -(18000 + 1800) = -19800.
    t.offsetSeconds = sign * (*offHours * 3600 + offMinutes * 60);
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return t;
}

errors::Result<std::string> DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = text::DecodeUTF8(text, i, cp);
    // A length of 0 marks a malformed sequence. Returning here also matters for the loop, which
    // would otherwise never advance.
    if (len == 0) {
      return errors::New(fmt::format("yaml: text is not valid UTF-8 at byte {}", i));
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0:
        out += "\\0";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x1B:
        out += "\\e";
        break;
      case 0x2028:
        out += "\\L";
        break;
      case 0x2029:
        out += "\\P";
        break;
      default:
        if (isPrintable(cp)) {
          out.append(text.substr(i, len));
        } else if (cp <= 0xFF) {
          out += fmt::format("\\x{:02X}", static_cast<unsigned>(cp));
        } else if (cp <= 0xFFFF) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
        } else {
          out += fmt::format("\\U{:08X}", static_cast<unsigned>(cp));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace yaml
