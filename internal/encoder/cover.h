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

}  // namespace encoder
