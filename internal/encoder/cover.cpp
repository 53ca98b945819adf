/*
 * Finds the picture for an episode in three steps: ResolveCoverArtPath picks the base directory,
 * findProjectRoot climbs to the site root when one is needed, and verifyCoverArtPath makes the
 * path absolute and checks that it exists. Nothing is cached, so a result depends on the working
 * directory and file system at the time of the call.
 */
#include "internal/encoder/cover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "internal/encoder/cover_internal.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"

namespace encoder {
namespace {

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

errors::Result<std::string> findProjectRoot(const std::string& dir) {
  std::string current = dir;
  for (;;) {
    if (isDirectory(files::JoinPath({current, "static"}))) return current;
    std::string parent = files::ParentDir(current);
    // A directory that is its own parent ("/" or ".") is the top; without this test the loop would
    // never end.
    if (parent == current)
      return errors::New("could not find Hugo project root (no 'static' directory found)");
    current = std::move(parent);
  }
}

errors::Result<std::string> verifyCoverArtPath(const std::string& path) {
  std::string absolute;
  if (!path.empty() && path.front() == '/') {
    absolute = files::CleanPath(path);
  } else {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE)
        return errors::Wrap("failed to resolve cover art path", files::SystemError("getwd", errno));
      buf.resize(buf.size() * 2);
    }
    absolute = files::JoinPath({buf.data(), path});
  }
  struct stat st {};
  // stat follows links, so a dangling link counts as not found, while a directory passes.
  if (::stat(absolute.c_str(), &st) != 0)
    return errors::New(fmt::format("cover art not found: {}", absolute));
  return absolute;
}

errors::Result<std::string> ResolveCoverArtPath(const std::string& markdownPath,
                                                const std::string& episodeImage) {
  const std::string markdownDir = files::ParentDir(markdownPath);
  std::string_view image = episodeImage;
  if (image.starts_with("./")) return verifyCoverArtPath(files::JoinPath({markdownDir, image.substr(2)}));

  auto root = findProjectRoot(markdownDir);
  if (!root) return root.error();
  // "//x.png" becomes "/x.png" here and still lands under "static", because the join puts the root
  // in front.
  if (image.starts_with('/')) image.remove_prefix(1);
  return verifyCoverArtPath(files::JoinPath({*root, "static", image}));
}

}  // namespace encoder
