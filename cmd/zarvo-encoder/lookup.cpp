/*
 * Turns a failed stat into an error; any kind of entry passes, a directory included.
 */
#include "cmd/zarvo-encoder/lookup.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/files/files.h"

namespace app {

errors::Error lookUpFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return files::SystemError("stat", path, errno);
  return {};
}

}  // namespace app
