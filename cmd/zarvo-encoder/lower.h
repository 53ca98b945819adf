// Unicode lower-casing of UTF-8 text, for names and suffix tests.
#pragma once

#include <string>
#include <string_view>

namespace app {

// text with every code point lower-cased by the full Unicode mapping; bytes
// that are not valid UTF-8 are kept as they are.
std::string toLowerUnicode(std::string_view text);

}  // namespace app
