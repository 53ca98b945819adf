// Where an episode's cover picture lives in a Hugo site.
#pragma once

#include <string>

#include "platform/errors/error.h"

namespace encoder {

// Turns the front matter's episode_image text into the absolute path of an
// existing file. A text starting with "./" is relative to the Markdown file's
// directory; any other text is relative to the site's "static" directory
// (one leading "/" ignored). Errors come back without further context.
errors::Result<std::string> ResolveCoverArtPath(const std::string& markdownPath,
                                                const std::string& episodeImage);

// The nearest directory, starting with dir itself and climbing through its
// parents as written (a relative path never climbs above "."), that holds a
// directory named "static". The root keeps the form dir was given in.
errors::Result<std::string> findProjectRoot(const std::string& dir);

// The path made absolute, when anything exists there (symbolic links followed).
errors::Result<std::string> verifyCoverArtPath(const std::string& path);

}  // namespace encoder
