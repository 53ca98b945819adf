/*
 * Builds the episode's file name and decides where it goes. resolveOutputPath generates the name
 * first, then uses it only when the given path is empty or an existing directory; otherwise the
 * given path stands as it is. The file system is only queried here, so the answer holds for the
 * moment of the call.
 */
#include "cmd/zarvo-encoder/naming.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "cmd/zarvo-encoder/lower.h"
#include "cmd/zarvo-encoder/show.h"
#include "platform/files/paths.h"

namespace app {

namespace {

// Fills st with the file-system status of path; false when it cannot be looked up.
bool lookUp(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

errors::Error missingDirectory(std::string_view dir) {
  return errors::New(fmt::format("output directory does not exist: {}", dir));
}

}  // namespace

std::string sanitiseForFilename(std::string_view text) {
  std::string spaced(text);
  // Spaces are replaced first, since the filter below would drop them: "Guest Host" becomes
  // "Guest-Host", then "guest-host".
  for (char& c : spaced) {
    if (c == ' ') c = '-';
  }
  // Lower-casing has to come before the filter, which keeps no capitals.
  std::string lowered = toLowerUnicode(spaced);
  std::string out;
  out.reserve(lowered.size());
  // Every byte of a multi-byte sequence is outside the kept ASCII set, so
  // testing bytes drops whole characters.
  for (char c : lowered) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (keep) out.push_back(c);
  }
  return out;
}

std::string generateFilename(bool standalone, std::string_view episodeNumber, std::string_view artist,
                             std::string_view artistFlag, std::string_view extension) {
  if (standalone) {
    if (artist.empty()) return fmt::format("episode-{}{}", episodeNumber, extension);
    return fmt::format("{}-{}{}", sanitiseForFilename(artist), episodeNumber, extension);
  }
  // The comparison is exact, so --artist "brenlow" is not the default artist and gives
  // "brenlow-42.mp3".
  if (artistFlag.empty() || artistFlag == kDefaultArtist) {
    return fmt::format("{}{}{}", kHugoFilePrefix, episodeNumber, extension);
  }
  return fmt::format("{}-{}{}", sanitiseForFilename(artist), episodeNumber, extension);
}

errors::Result<std::string> resolveOutputPath(bool standalone, std::string_view episodeNumber,
                                              std::string_view artist, std::string_view artistFlag,
                                              std::string_view extension, std::string_view outputPath) {
  std::string name = generateFilename(standalone, episodeNumber, artist, artistFlag, extension);
  if (outputPath.empty()) return name;

  std::string path(outputPath);
  struct stat st {};
  if (lookUp(path, st)) {
    if (S_ISDIR(st.st_mode)) return files::JoinPath({path, name});
    return path;  // an existing file: the encode replaces it
  }
  // A trailing slash asks for a directory, and the lookup has just failed. back() needs a
  // non-empty path, which the early return above ensures.
  if (path.back() == '/') return missingDirectory(path);
  std::string parent = files::ParentDir(path);
  // A bare name such as "new.mp3" goes into the working directory, which needs no lookup.
  if (parent.empty() || parent == ".") return path;
  if (lookUp(parent, st) && S_ISDIR(st.st_mode)) return path;
  return missingDirectory(parent);
}

}  // namespace app
