#include "cmd/zarvo-encoder/lower.h"

#include <utf8proc.h>

#include "platform/text/utf8.h"

namespace app {

namespace {

void appendUTF8(std::string& out, char32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

std::string toLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = text::DecodeUTF8(text, i, cp);
    if (len == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    i += len;
    if (cp == 0x0130) {
      // The one code point whose full lower-case mapping is two: "i" and a
      // combining dot above. Every other mapping is one to one.
      out.push_back('i');
      appendUTF8(out, 0x0307);
      continue;
    }
    appendUTF8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  }
  return out;
}

}  // namespace app
