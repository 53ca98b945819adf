// The steps of the cover-art path resolution, open to tests; not part of the
// episode-files library's surface.
#pragma once

#include <string>

#include "platform/errors/error.h"

namespace encoder {

// The nearest directory, starting with dir itself and climbing through its
// parents as written (a relative path never climbs above "."), that holds a
// directory named "static". The root keeps the form dir was given in.
errors::Result<std::string> findProjectRoot(const std::string& dir);

// The path made absolute, when anything exists there (symbolic links followed).
errors::Result<std::string> verifyCoverArtPath(const std::string& path);

}  // namespace encoder
