// FFmpeg's messages while a capture runs: kept at FFmpeg's log level as
// FFmpeg would print them, bounded, escaped, from several threads at once; and
// everything as it was once the capture ends.
#include "internal/encoder/log_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/scope/scope_exit.h"
#include "platform/testing/temp_dir.h"
#include "third_party/ffmpeg-morvik/helpers.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace encoder {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard error sent to a file for the test's duration.
class StderrToFile {
 public:
  // Flushing first sends text still buffered to the old target and not into the file. The swap is
  // made on the descriptor, so it catches whatever is written to standard error, by FFmpeg's
  // printer too; the duplicate in saved_ is what the destructor puts back.
  explicit StderrToFile(const std::string& path) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    // O_TRUNC empties the file, so a second object on the same path starts without the text of the
    // first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrToFile() {
    // Text still buffered belongs to the file, so it is flushed before the descriptor goes back.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// The log level is global to the process, so each test saves it and puts it back for the next one.
class LogCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level_ = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);  // as the engine sets it
    // The context is never opened. It only gives av_log a source whose name is "flac", for the
    // prefix on the line.
    ctx_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_FLAC));
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    avcodec_free_context(&ctx_);
    av_log_set_level(level_);
  }

  AVCodecContext* ctx_ = nullptr;
  int level_ = 0;
};

TEST_F(LogCaptureTest, KeepsWhatTheLevelLetsThroughAsFFmpegWouldPrintIt) {
  testsupport::TempDir dir("log-capture");
  std::string kept;
  {
    // Declared before the capture, so that it is destroyed after it: standard error still goes to
    // the file while the capture ends, and the file is read only after both are gone.
    StderrToFile err(dir.File("stderr.txt"));
    LogCapture capture;
    av_log(ctx_, AV_LOG_ERROR, "invalid subframe padding\n");
    av_log(ctx_, AV_LOG_WARNING, "a warning is above the level\n");
    // The first part has no line end, so it waits in the capture's partial line and the second
    // part gets no prefix of its own.
    av_log(ctx_, AV_LOG_ERROR, "decode_frame() ");  // one line in two messages
    av_log(ctx_, AV_LOG_ERROR, "failed\n");
    av_log(nullptr, AV_LOG_ERROR, "no context: \x1b]0;title\x07 %d\n", 3);
    // No line end ever comes; Finish keeps the partial line and ends it itself.
    av_log(nullptr, AV_LOG_FATAL, "not ended");
    kept = capture.Finish();
    EXPECT_EQ(capture.Finish(), "");
  }
  EXPECT_EQ(readFile(dir.File("stderr.txt")), "") << "FFmpeg printed nothing itself";
  const std::string p = R"(\[flac @ 0x[0-9a-f]+\] )";
  // A pattern, because the address in the prefix differs from run to run. regex_match must cover
  // the whole text, so an extra line, such as the warning, would fail the test too.
  EXPECT_TRUE(std::regex_match(kept, std::regex(p + "invalid subframe padding\n" + p +
                                                "decode_frame\\(\\) failed\n"
                                                R"(no context: \\x1B\]0;title\\x07 3\n)"
                                                "not ended\n")))
      << kept;
}

TEST_F(LogCaptureTest, KeepsTheLastLinesAndCountsTheOthers) {
  LogCapture capture;
  for (int i = 1; i <= 150; ++i) av_log(nullptr, AV_LOG_ERROR, "line %d\n", i);
  const std::string kept = capture.Finish();
  std::string want = "… 50 earlier FFmpeg messages dropped\n";
  for (int i = 51; i <= 150; ++i) want += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(kept, want);
}

TEST_F(LogCaptureTest, TakesWholeMessagesFromSeveralThreads) {
  LogCapture capture;
  {
    // Leaving the block joins the threads, so every message is in before Finish. 4 x 20 = 80 lines
    // stay below kMaxLines, so none is dropped.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < 20; ++i) av_log(nullptr, AV_LOG_ERROR, "thread %d message %d\n", t, i);
      });
    }
  }
  const std::string kept = capture.Finish();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 20; ++i) {
      // The threads' order is not fixed, so each line is searched for. The line end keeps "message
      // 1" from matching inside "message 11".
      const std::string line = "thread " + std::to_string(t) + " message " + std::to_string(i) + "\n";
      EXPECT_NE(kept.find(line), std::string::npos) << line;
    }
  }
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 80);
}

// After the capture, FFmpeg prints for itself again and the binding's handler
// is the one it replaced; the destructor does this when Finish was not called.
TEST_F(LogCaptureTest, PutsBackTheHandlerAndFFmpegsPrinting) {
  std::vector<std::string> seenByPrevious;
  morvik::SetLogHandler(
      [&](morvik::LogCtx, std::int64_t, std::string text) { seenByPrevious.push_back(text); });
  // The handler refers to the local vector, so it must be removed before the vector goes; being
  // declared later, this guard runs first.
  auto clear = scope::ScopeExit([] { morvik::SetLogHandler({}); });

  testsupport::TempDir dir("log-capture");
  for (const bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "Finish" : "destructor");
    seenByPrevious.clear();
    StderrToFile err(dir.File("stderr.txt"));
    {
      LogCapture capture;
      av_log(nullptr, AV_LOG_ERROR, "held back\n");
      if (finish) {
        EXPECT_EQ(capture.Finish(), "held back\n");
      }
    }
    // The capture has ended, so this goes to FFmpeg's own printer and into the file, and the
    // previous handler does not see it.
    av_log(nullptr, AV_LOG_ERROR, "printed after\n");
    char text[] = "through the entry point\n";
    // FFmpeg no longer calls the binding here, so its callback is called directly to show which
    // handler is installed: the text must reach the previous one and not the file.
    qzbLogCallback(nullptr, AV_LOG_ERROR, text);
    std::fflush(stderr);
    EXPECT_EQ(readFile(dir.File("stderr.txt")), "printed after\n");
    EXPECT_EQ(seenByPrevious, std::vector<std::string>{"through the entry point\n"});
  }
}

}  // namespace
}  // namespace encoder
