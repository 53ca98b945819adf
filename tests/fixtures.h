// Inputs shared by the end-to-end tests: masters and covers made once per test
// program, small Hugo sites made per test, and file helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace e2e {

struct Media {
  testsupport::TempDir dir{"zarvo-e2e-media"};
  std::string wav;         // 3 s of tone, 44.1 kHz mono 16-bit WAV
  std::string flacStereo;  // 3 s of tone, 48 kHz stereo 24-bit FLAC
  std::string longFlac;    // 120 s of tone, 48 kHz stereo FLAC: long enough to interrupt
  std::string cover;       // a 1400x1400 PNG
  std::string wideCover;   // a 1600x1400 PNG: not square
};

// Made on first use; aborts the test program when ffmpeg cannot make them.
const Media& SharedMedia();

// Front matter of an episode, between its "---" lines, with a comment line and
// a body after it. Extra is appended to the keys as it is.
std::string EpisodeMarkdown(std::string_view episode, std::string_view title, std::string_view extra = "");

// A Hugo site under root: static/images/cover.png (the shared cover) and
// content/episodes/NAME holding markdown. Gives the Markdown file's path.
std::string MakeSite(const testsupport::TempDir& root, std::string_view name, std::string_view markdown);

std::string ReadText(const std::string& path);
bool Exists(const std::string& path);
// The names in a directory tree, sorted, relative to it.
std::vector<std::string> Listing(const std::string& root);

}  // namespace e2e
