// The file-system status query that the workflows and the dispatcher use to
// check that a named file can be reached.
#pragma once

#include <string>

#include "platform/errors/error.h"

namespace app {

// Fails with "stat PATH: REASON" when path cannot be looked up.
errors::Error lookUpFile(const std::string& path);

}  // namespace app
