// The program's fixed settings: its names, version and the Hugo-mode defaults.
#pragma once

#include <string_view>

namespace app {

inline constexpr std::string_view kProgramName = "zarvo-encoder";
inline constexpr std::string_view kVersion = "0.6.0";
inline constexpr std::string_view kDescription = "Drop the mix, ship the show—metadata, cover art, and all.";

// Hugo-mode defaults: the show's artist (also the album) and its web address,
// written as the comment tag.
inline constexpr std::string_view kDefaultArtist = "Brenlow";
inline constexpr std::string_view kShowURL = "https://brenlow.show";

}  // namespace app
