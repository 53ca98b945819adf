#include "internal/encoder/cover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/files/files.h"
namespace encoder {
namespace {

// Lexical clean-up of a slash-separated path: repeated separators collapse,
// "." elements go, ".." removes the element before it (and is dropped at the
// root of an absolute path). The empty path is ".".
std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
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

// The paths put together with "/" and cleaned; empty elements are skipped.
std::string joinPath(std::initializer_list<std::string_view> elems) {
  std::string joined;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += e;
  }
  return joined.empty() ? std::string() : cleanPath(joined);
}

// Everything before the last element, cleaned: "." for a bare name.
std::string parentDir(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return cleanPath(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

errors::Result<std::string> findProjectRoot(const std::string& dir) {
  std::string current = dir;
  for (;;) {
    if (isDirectory(joinPath({current, "static"}))) return current;
    std::string parent = parentDir(current);
    if (parent == current)
      return errors::New("could not find Hugo project root (no 'static' directory found)");
    current = std::move(parent);
  }
}

errors::Result<std::string> verifyCoverArtPath(const std::string& path) {
  std::string absolute;
  if (!path.empty() && path.front() == '/') {
    absolute = cleanPath(path);
  } else {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE)
        return errors::Wrap("failed to resolve cover art path",
                            errors::New(fmt::format("getwd: {}", files::SystemReason(errno))));
      buf.resize(buf.size() * 2);
    }
    absolute = joinPath({buf.data(), path});
  }
  struct stat st {};
  if (::stat(absolute.c_str(), &st) != 0)
    return errors::New(fmt::format("cover art not found: {}", absolute));
  return absolute;
}

errors::Result<std::string> ResolveCoverArtPath(const std::string& markdownPath,
                                                const std::string& episodeImage) {
  const std::string markdownDir = parentDir(markdownPath);
  std::string_view image = episodeImage;
  if (image.starts_with("./")) return verifyCoverArtPath(joinPath({markdownDir, image.substr(2)}));

  auto root = findProjectRoot(markdownDir);
  if (!root) return root.error();
  if (image.starts_with('/')) image.remove_prefix(1);
  return verifyCoverArtPath(joinPath({*root, "static", image}));
}

}  // namespace encoder
