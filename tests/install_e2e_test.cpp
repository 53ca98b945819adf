// The installed program: `cmake --install` puts zarvo-encoder, and nothing else,
// into PREFIX/bin, and that copy encodes on its own, run from another directory.
// So do a plain copy and a hard link of it in a folder of their own, and the
// program started through the dynamic loader: nothing it needs lives beside
// the build's binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/encoder/testing/media.h"
#include "tests/fixtures.h"
#include "tests/process.h"

namespace e2e {
namespace {

TEST(Install, TheInstalledProgramAndItsCopiesEncodeFromAnotherDirectory) {
  const Media& m = SharedMedia();
  testsupport::TempDir prefix("install-e2e-prefix");
  Result install = RunProgram({"--install", ZARVO_BUILD_DIR, "--prefix", prefix.Path()}, {}, ZARVO_CMAKE);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  EXPECT_EQ(Listing(prefix.Path()), (std::vector<std::string>{"bin", "bin/zarvo-encoder"})) << install.out;
  const std::string installed = prefix.File("bin/zarvo-encoder");

  testsupport::TempDir elsewhere("install-e2e-copies");
  const std::string copied = elsewhere.File("copied/zarvo-encoder");
  const std::string linked = elsewhere.File("linked/zarvo-encoder");
  std::filesystem::create_directories(elsewhere.File("copied"));
  std::filesystem::create_directories(elsewhere.File("linked"));
  std::filesystem::copy_file(installed, copied);
  ASSERT_EQ(::link(installed.c_str(), linked.c_str()), 0) << "link " << linked;

  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> leading;  // arguments before the program's own
  };
  const Case cases[] = {
      {"installed", installed, {}},
      {"copied", copied, {}},
      {"hard-linked", linked, {}},
      {"through the dynamic loader", "/lib64/ld-linux-x86-64.so.2", {installed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir cwd("install-e2e-run");
    std::vector<std::string> args = c.leading;
    args.insert(args.end(), {m.wav, "--title", "Pilot", "--num", "7", "--cover", m.cover});
    Result run = RunProgram(args, In(cwd.Path()), c.program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("✓ Complete: episode-7.mp3\n"), std::string::npos) << run.out;
    EXPECT_EQ(Listing(cwd.Path()), std::vector<std::string>{"episode-7.mp3"});

    auto probe = encoder::testing::Probe(cwd.File("episode-7.mp3"));
    ASSERT_TRUE(probe) << probe.error().Message();
    int audio = 0, pictures = 0;
    for (const auto& s : (*probe)["streams"]) {
      if (s["codec_type"] == "audio") {
        ++audio;
        EXPECT_EQ(s["codec_name"], "mp3");
      }
      pictures += s["codec_type"] == "video";
    }
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ((*probe)["format"]["tags"].value("title", ""), "7: Pilot");
    EXPECT_NEAR(std::stod((*probe)["format"]["duration"].get<std::string>()), 3.0, 0.1);
  }
}

}  // namespace
}  // namespace e2e
