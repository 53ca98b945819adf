// FFmpeg's log messages through the installed callback: which levels reach the
// handler and as what, the text, the context and its class, and replacing the
// handler while FFmpeg logs from other threads.
#include "third_party/ffmpeg-morvik/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/scope/scope_exit.h"
#include "third_party/ffmpeg-morvik/helpers.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace morvik {
namespace {

struct Message {
  void* ctx;
  std::int64_t level;
  std::string text;
};

// Installs the callback with a handler that keeps every message; puts FFmpeg's
// own callback and level back afterwards.
class Logging : public ::testing::Test {
 protected:
  void SetUp() override {
    level_ = av_log_get_level();
    InstallLogCallback();
    SetLogHandler([this](LogCtx ctx, std::int64_t level, std::string text) {
      std::lock_guard lock(mu);
      got.push_back({ctx.RawPtr(), level, std::move(text)});
    });
  }
  void TearDown() override {
    SetLogHandler({});
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(level_);
  }

  std::mutex mu;
  std::vector<Message> got;

 private:
  int level_ = 0;
};

TEST_F(Logging, LevelsThatReachTheHandler) {
  struct Case {
    const char* name;
    int ffmpegLevel;  // av_log_set_level
    int level;        // av_log
    bool delivered;
    std::int64_t want;
  };
  const Case cases[] = {
      {"flag bits above the low byte are dropped", AV_LOG_WARNING, AV_LOG_WARNING | AV_LOG_C(134), true,
       AV_LOG_WARNING},
      {"a message above the level is dropped", AV_LOG_WARNING, AV_LOG_INFO, false, 0},
      {"a message at the level passes", AV_LOG_INFO, AV_LOG_INFO, true, AV_LOG_INFO},
      {"AV_LOG_QUIET passes as -8", AV_LOG_WARNING, AV_LOG_QUIET, true, -8},
      {"AV_LOG_QUIET passes even at level quiet", AV_LOG_QUIET, AV_LOG_QUIET, true, -8},
      {"an error at level quiet is dropped", AV_LOG_QUIET, AV_LOG_ERROR, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got.clear();
    av_log_set_level(c.ffmpegLevel);
    av_log(nullptr, c.level, "%s %d\n", "frame", 7);
    if (!c.delivered) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].level, c.want);
    EXPECT_EQ(got[0].ctx, nullptr);
    // FFmpeg's text exactly, its line end included and nothing put in front.
    EXPECT_EQ(got[0].text, "frame 7\n");
  }
}

TEST_F(Logging, TheContextAndItsClassComeWithTheMessage) {
  AVCodec codec = AVCodecFindEncoder(morvik::AVCodecID::AV_CODEC_ID_PCM_S16LE);
  AVCodecContext ctx = AVCodecAllocContext3(codec);
  ASSERT_TRUE(ctx);
  scope::ScopeExit freeCtx([&] { AVCodecFreeContext(&ctx); });

  LogCtx seen;
  SetLogHandler([&](LogCtx c, std::int64_t, std::string) { seen = c; });
  av_log(ctx.ptr, AV_LOG_ERROR, "bad\n");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen.RawPtr(), ctx.RawPtr());
  AVClass cls = seen.Class();
  ASSERT_TRUE(cls);
  EXPECT_EQ(cls.ClassName().String(), "AVCodecContext");
  EXPECT_EQ(cls.ItemName()(seen.RawPtr()).String(), "pcm_s16le");

  av_log(nullptr, AV_LOG_ERROR, "no context\n");
  EXPECT_FALSE(seen);
  EXPECT_FALSE(seen.Class());
}

TEST_F(Logging, WithoutAHandlerOrWithAFailingOneMessagesAreDropped) {
  SetLogHandler({});
  av_log(nullptr, AV_LOG_ERROR, "nobody hears this\n");

  int calls = 0;
  SetLogHandler([&](LogCtx, std::int64_t, std::string) {
    ++calls;
    throw std::runtime_error("handler failed");
  });
  av_log(nullptr, AV_LOG_ERROR, "one\n");
  av_log(nullptr, AV_LOG_ERROR, "two\n");
  EXPECT_EQ(calls, 2);

  // The entry point takes a missing text as the empty one.
  std::string text = "unset";
  SetLogHandler([&](LogCtx, std::int64_t, std::string t) { text = std::move(t); });
  qzbLogCallback(nullptr, AV_LOG_ERROR, nullptr);
  EXPECT_EQ(text, "");
}

TEST_F(Logging, HandlerReplacedWhileOtherThreadsLog) {
  // Every message reaches exactly one of the handlers that are swapped in.
  std::atomic<int> delivered{0};
  auto counting = [&](LogCtx, std::int64_t, std::string) { delivered.fetch_add(1); };
  SetLogHandler(counting);
  constexpr int kThreads = 4, kMessages = 2000;
  std::vector<std::thread> loggers;
  for (int t = 0; t < kThreads; ++t) {
    loggers.emplace_back([] {
      for (int i = 0; i < kMessages; ++i) av_log(nullptr, AV_LOG_ERROR, "message %d\n", i);
    });
  }
  for (int i = 0; i < 500; ++i) SetLogHandler(counting);
  for (auto& t : loggers) t.join();
  EXPECT_EQ(delivered.load(), kThreads * kMessages);
}

}  // namespace
}  // namespace morvik
