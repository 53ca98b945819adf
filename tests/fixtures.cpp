/*
 * Builds the inputs that end-to-end runs of the program work on: generated audio and covers that
 * live as long as the process, and a small site tree written into each caller's directory.
 * MakeSite copies its cover out of the shared media, so the first call to it also makes all the
 * audio. A failure to make the media or copy the cover ends the process through must.
 */
#include "tests/fixtures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "internal/encoder/testing/media.h"

namespace e2e {

namespace {

// Aborts because it also runs inside the initializer of a static, where there is no caller to hand
// the error to.
void must(const errors::Error& err, std::string_view what) {
  if (!err) return;
  std::fprintf(stderr, "cannot make %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               err.Message().c_str());
  std::abort();
}

}  // namespace

const Media& SharedMedia() {
  // The initializer runs once, on the first call. release gives up ownership, so Media is never
  // destroyed and its paths stay valid for every later test.
  static const Media* media = [] {
    auto m = std::make_unique<Media>();
    namespace t = encoder::testing;
    m->wav = m->dir.File("master.wav");
    m->flacStereo = m->dir.File("stereo.flac");
    m->longFlac = m->dir.File("long.flac");
    m->cover = m->dir.File("cover.png");
    m->wideCover = m->dir.File("wide.png");
    must(t::MakeTone(m->wav, 44100, 1, 3, {"-c:a", "pcm_s16le"}), m->wav);
    must(t::MakeTone(m->flacStereo, 48000, 2, 3, {"-c:a", "flac", "-sample_fmt", "s32"}), m->flacStereo);
    must(t::MakeTone(m->longFlac, 48000, 2, 120, {"-c:a", "flac"}), m->longFlac);
    must(t::MakeCoverPNG(m->cover, 1400, 1400), m->cover);
    must(t::MakeCoverPNG(m->wideCover, 1600, 1400), m->wideCover);
    return m.release();
  }();
  return *media;
}

std::string EpisodeMarkdown(std::string_view episode, std::string_view title, std::string_view extra) {
  // Title goes between double quotes unescaped, so YAML escapes in it take effect. A non-empty
  // extra must end in a line break, or the closing "---" would join its last key.
  return fmt::format(
      "---\n"
      "# the show's own notes stay\n"
      "title: \"{}\"\n"
      "episode: {}\n"
      "Date: 2024-05-17T09:30:00+02:00\n"
      "episode_image: \"/images/cover.png\"\n"
      "{}"
      "---\n"
      "\n"
      "Show notes.\n",
      title, episode, extra);
}

std::string MakeSite(const testsupport::TempDir& root, std::string_view name, std::string_view markdown) {
  std::error_code ec;
  std::filesystem::create_directories(root.File("site/static/images"), ec);
  // This call overwrites ec, yet one check is enough: if the directories could not be made, the
  // copy into them fails as well.
  std::filesystem::copy_file(SharedMedia().cover, root.File("site/static/images/cover.png"),
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) must(errors::New(ec.message()), "the site's cover");
  return root.Write(fmt::format("site/content/episodes/{}", name), markdown);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives "", the same as an empty one.
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> Listing(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    names.push_back(std::filesystem::relative(e.path(), root).string());
  }
  // Directory iteration has no fixed order; sorting lets callers compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
