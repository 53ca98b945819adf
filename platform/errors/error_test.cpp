/*
 * Covers empty errors, wrapped chains, matching, quoting and Result. CodeDetail supplies a detail
 * with its own Matches rule, so the tests can tell a match by value from a match by identity. The
 * half function does the same service for Result, giving a value for even input and an error for
 * odd.
 */
#include "platform/errors/error.h"

#include <gtest/gtest.h>

namespace {

// An error kind that matches by value, as the FFmpeg binding's AVError does.
class CodeDetail final : public errors::Detail {
 public:
  explicit CodeDetail(int code) : code(code) {}
  std::string Message() const override { return "code " + std::to_string(code); }
  bool Matches(const errors::Detail& target) const override {
    // The cast gives null for a detail of another kind, which then counts as no match.
    auto* other = dynamic_cast<const CodeDetail*>(&target);
    return other != nullptr && other->code == code;
  }
  int code;
};

// Each call allocates a new detail, so two errors with the same code are never identical and can
// match only through Matches.
errors::Error codeError(int code) { return errors::Error(std::make_shared<CodeDetail>(code)); }

TEST(Error, EmptyMeansNoError) {
  errors::Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Message(), "");
  EXPECT_FALSE(errors::Wrap("context", none)) << "wrapping no error gives no error";
}

TEST(Error, WrapBuildsMessageAndKeepsChain) {
  auto base = errors::New("no such file or directory");
  auto once = errors::Wrap("stat /tmp/x", base);
  auto twice = errors::Wrap("audio file not accessible", once);
  EXPECT_EQ(twice.Message(), "audio file not accessible: stat /tmp/x: no such file or directory");
  // Stops the test here on a null cause, which the next line would dereference.
  ASSERT_NE(twice.Cause(), nullptr);
  EXPECT_EQ(twice.Cause()->Message(), once.Message());
}

TEST(Error, SentinelsMatchByIdentityThroughAnyDepth) {
  auto sentinel = errors::New("encoding cancelled");
  auto lookalike = errors::New("encoding cancelled");
  errors::Error err = sentinel;
  // The chain ends up six errors long, with "layer 4" outermost and the sentinel's own detail at
  // the root.
  for (int i = 0; i < 5; ++i) err = errors::Wrap("layer " + std::to_string(i), err);
  EXPECT_TRUE(errors::Is(err, sentinel));
  EXPECT_TRUE(errors::Is(sentinel, sentinel));
  EXPECT_FALSE(errors::Is(err, lookalike)) << "same text is not the same error";
  EXPECT_FALSE(errors::Is(errors::Error(), sentinel));
}

TEST(Error, KindsMatchByValueAndAsFindsThem) {
  auto err = errors::Wrap("outer", errors::Wrap("inner", codeError(-11)));
  EXPECT_TRUE(errors::Is(err, codeError(-11)));
  EXPECT_FALSE(errors::Is(err, codeError(-541478725)));
  // The target's message equals the text of the inner error, yet its detail is not a CodeDetail,
  // so neither identity nor value matches.
  EXPECT_FALSE(errors::Is(err, errors::New("code -11")));
  auto* detail = errors::As<CodeDetail>(err);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->code, -11);
  EXPECT_EQ(errors::As<CodeDetail>(errors::New("plain")), nullptr);
}

TEST(Quote, EscapesLikeGo) {
  struct Case {
    // A std::string can hold a zero byte. The "nul" case passes its length of 5 because
    // construction from a plain literal would stop at the zero and lose the "x".
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"plain.mp3", R"("plain.mp3")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nbreak\ttab\r", R"("line\nbreak\ttab\r")"},
      {"bell\x07", R"("bell\a")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"del\x7f", R"("del\x7f")"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xe3\x8e\x91", "\"caf\xc3\xa9 \xe2\x80\x94 \xe3\x8e\x91\""},
      {"bad\xff byte", R"("bad\xff byte")"},
      {"cut\xe2\x80", R"("cut\xe2\x80")"},
      {"overlong\xc0\xaf", R"("overlong\xc0\xaf")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
  };
  for (const auto& c : cases) EXPECT_EQ(errors::Quote(c.in), c.want) << c.in;
}

}  // namespace

namespace {

// Both returns convert implicitly to Result. The remainder is compared with 0, not 1, because it
// is -1 for a negative odd n such as -3.
errors::Result<int> half(int n) {
  if (n % 2 != 0) return errors::New("odd: " + std::to_string(n));
  return n / 2;
}

TEST(Result, HoldsValueOrError) {
  auto ok = half(8);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 4);
  EXPECT_FALSE(ok.error());
  auto bad = half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "odd: 3");
  errors::Result<std::string> text = std::string("moved");
  // Moving the Result selects the rvalue operator*, so the string is moved out. The Result still
  // reports a value afterwards, but its content is no longer to be relied on.
  std::string taken = *std::move(text);
  EXPECT_EQ(taken, "moved");
}

}  // namespace
