// Key presses from the bytes that a terminal in raw mode sends.
#pragma once

#include <string_view>
#include <vector>

#include "platform/tui/command.h"

namespace tui {

// The keys in one read of terminal input, in order. Control bytes give
// "ctrl+a" .. "ctrl+z" ("enter" for CR, "tab" for HT), DEL "backspace", ESC
// alone "esc", ESC before a key "alt+" and that key; the cursor and editing
// sequences give "up", "down", "right", "left", "home", "end", "delete";
// other escape sequences are skipped; a character gives itself ("space" for
// the blank); a byte that is not UTF-8 is skipped.
std::vector<KeyMsg> ParseKeys(std::string_view bytes);

}  // namespace tui
