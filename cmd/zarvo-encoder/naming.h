// Where the episode file is written and what it is called.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/error.h"

namespace app {

// The file-name prefix of Hugo-mode episodes, tied to the default artist.
inline constexpr std::string_view kHugoFilePrefix = "BWP";

// The output path for the episode: outputPath as given when it names a file
// (existing or new in an existing directory), the generated name inside it when
// it names a directory, the generated name alone when it is empty. Fails with
// "output directory does not exist: %s" when the directory is missing; no
// directory is ever created.
errors::Result<std::string> resolveOutputPath(bool standalone, std::string_view episodeNumber,
                                              std::string_view artist, std::string_view artistFlag,
                                              std::string_view extension, std::string_view outputPath);

// The episode's file name: "BWP<n><ext>" in Hugo mode unless --artist names
// someone other than the default artist, "<artist>-<n><ext>" with a
// sanitised artist, "episode-<n><ext>" in standalone mode without an artist.
std::string generateFilename(bool standalone, std::string_view episodeNumber, std::string_view artist,
                             std::string_view artistFlag, std::string_view extension);

// Spaces become "-", the text is lower-cased, and every character other than
// a-z, 0-9, "-", "." and "_" is dropped.
std::string sanitiseForFilename(std::string_view text);

}  // namespace app
