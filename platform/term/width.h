// The width of a text in terminal columns.
#pragma once

#include <string_view>

namespace term {

// Columns the text takes on a terminal: escape sequences (CSI, OSC and other
// ESC sequences) and control characters take none; each grapheme cluster takes
// the width of its widest character as the Unicode tables give it (East Asian
// Wide and Fullwidth characters and emoji presentation take 2, combining marks
// 0), and a cluster with the emoji variation selector U+FE0F or a pair of
// regional indicators takes 2. A byte that is not valid UTF-8 takes 1.
// Over several lines, the widest line.
int DisplayWidth(std::string_view text);

}  // namespace term
