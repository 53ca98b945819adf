/*
 * Cleans, joins and splits paths as plain text, and compares files through stat. JoinPath and
 * ParentDir only assemble or cut a string and leave normalising to CleanPath.
 */
#include "platform/files/paths.h"

#include <sys/stat.h>

#include <vector>

namespace files {

std::string CleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // The bound is inclusive so that an empty path is handled too; pos ends at size + 1 after the
  // last element.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A kept ".." cannot be cancelled by another: "../a/../.." drops "a" and then keeps both
      // climbs.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        // A relative path keeps the ".." that climb above its start.
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::initializer_list<std::string_view> elems) {
  std::string joined;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += e;
  }
  // CleanPath would turn the empty string into ".".
  return joined.empty() ? std::string() : CleanPath(joined);
}

std::string ParentDir(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // The slash is kept so that "/episode.md" gives "/" and not ".".
  return CleanPath(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  // stat follows symbolic links, so a link equals its target. A path that cannot be examined
  // equals nothing, itself included.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace files
