// A 24-bit RGB colour, written as "#RRGGBB".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace term {

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend constexpr bool operator==(const Colour&, const Colour&) = default;

  // The colour of a "#RRGGBB" text (hex digits in either case), or nothing
  // when the text has another form.
  static constexpr std::optional<Colour> Parse(std::string_view hex) {
    if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
    std::uint8_t v[3] = {};
    for (int i = 0; i < 3; ++i) {
      const int hi = digit(hex[1 + 2 * i]);
      const int lo = digit(hex[2 + 2 * i]);
      if (hi < 0 || lo < 0) return std::nullopt;
      v[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Colour{v[0], v[1], v[2]};
  }

  // The colour of a "#RRGGBB" literal, checked when the program is compiled:
  // a malformed literal does not build. For texts known only at run time use Parse.
  static consteval Colour FromHex(std::string_view hex) {
    const std::optional<Colour> c = Parse(hex);
    if (!c) malformedColourLiteral();
    return *c;
  }

  // "#RRGGBB" in upper case.
  std::string Hex() const;

 private:
  static constexpr int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Not constexpr: reaching it in FromHex makes the constant evaluation fail.
  static void malformedColourLiteral();
};

}  // namespace term
