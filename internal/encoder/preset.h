// The output formats as the rest of the program sees them: the file extension
// of each. The table itself is the engine's own (preset_internal.h).
#pragma once

#include <string>
#include <string_view>

namespace encoder {

// The file extension of a format ("mp3", "aac", "opus"), with its dot; empty
// when no format has that name. No default: the empty name gives "".
std::string ExtensionFor(std::string_view name);

}  // namespace encoder
