/*
 * Checks the binding's value types against the real FFmpeg library: return codes turned into
 * errors and matched, rationals printed, and native texts allocated, borrowed and released. Most
 * tests walk a table of cases, with SCOPED_TRACE naming the failing row where the values alone
 * would not. A CStr has no destructor and its copies share one pointer, so a test frees by hand
 * what it allocates. Texts from GlobalCStr are the exception: they stay cached for the life of the
 * process.
 */
#include "third_party/ffmpeg-morvik/ffmpeg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/error.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace morvik {
namespace {

TEST(WrapErr, NegativeCodesOnlyAreErrors) {
  struct Case {
    std::int64_t code;
    bool isError;
  };
  // The rows sit on both sides of zero and at the ends of int. Positive values count as success
  // because many FFmpeg calls return a count or a size.
  for (const Case& c : {Case{0, false}, Case{5, false}, Case{INT_MAX, false}, Case{-11, true},
                        Case{AVErrorEOF, true}, Case{INT_MIN, true}}) {
    SCOPED_TRACE(c.code);
    errors::Error err = WrapErr(c.code);
    ASSERT_EQ(static_cast<bool>(err), c.isError);
    if (!c.isError) continue;
    const AVError* av = errors::As<AVError>(err);
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(av->Code, c.code);
  }
}

TEST(AVError, MatchesByCodeThroughWraps) {
  const errors::Error err = errors::Wrap("outer", errors::Wrap("inner", WrapErr(-11)));
  // Worded like FFmpeg's own text for -11, so the row that uses it shows that matching goes by
  // type and code, not by message.
  const errors::Error sentinel = errors::New("resource temporarily unavailable");
  struct Case {
    const char* name;
    errors::Error target;
    bool matches;
  };
  const Case cases[] = {
      {"same code", MakeAVError(AVErrorEAgain), true},
      {"another code", MakeAVError(AVErrorEOF), false},
      {"not an AVError", sentinel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errors::Is(err, c.target), c.matches);
    // The detail itself answers the same for the target.
    EXPECT_EQ(errors::As<AVError>(err)->Is(c.target), c.matches);
  }
  // An empty error has no detail to compare with, so Is has to test for that before it
  // dereferences the target.
  EXPECT_FALSE(errors::As<AVError>(err)->Is(errors::Error()));
}

TEST(AVError, MessageHasCodeAndFFmpegText) {
  EXPECT_EQ(AVError(AVErrorEOF).Error(), "averror -541478725: End of file");
  EXPECT_EQ(errors::Wrap("read frame failed", WrapErr(AVErrorEAgain)).Message(),
            "read frame failed: averror -11: Resource temporarily unavailable");
  // A code FFmpeg does not know still gets FFmpeg's generic text.
  const std::string unknown = AVError(-123456).Error();
  // rfind with position 0 is a starts-with test. The text after the prefix is FFmpeg's, so it is
  // only required to be non-empty.
  EXPECT_EQ(unknown.rfind("averror -123456: ", 0), 0u) << unknown;
  EXPECT_GT(unknown.size(), std::strlen("averror -123456: "));
}

// -7/2 is -3.5 and prints -3, where rounding down would give -4. INT_MIN / -1 is 2147483648, one
// more than an int can hold, so that row needs the 64-bit division.
TEST(AVRational, StringTruncatesTowardZero) {
  struct Case {
    int num, den;
    const char* text;
  };
  const Case cases[] = {
      {1, 1000000, "1/1000000 (0)"},
      {30000, 1001, "30000/1001 (29)"},
      {-7, 2, "-7/2 (-3)"},
      {7, -2, "7/-2 (-3)"},
      {5, 0, "5/0 (undefined)"},
      {0, 0, "0/0 (undefined)"},
      {INT_MIN, -1, "-2147483648/-1 (2147483648)"},
  };
  for (const Case& c : cases) EXPECT_EQ(AVRational(c.num, c.den).String(), c.text);
}

TEST(AVRational, SettersStoreLow32Bits) {
  AVRational r;
  r.SetNum(4294967297);  // 2^32 + 1
  r.SetDen(-1);
  EXPECT_EQ(r.Num(), 1);
  EXPECT_EQ(r.Den(), -1);
}

TEST(AVRational, TimeBaseIsOneMicrosecond) {
  EXPECT_EQ(AVTimeBaseQ().Num(), 1);
  EXPECT_EQ(AVTimeBaseQ().Den(), 1000000);
}

TEST(CStr, ToCStrCopiesBytesAndAppendsNul) {
  CStr empty = ToCStr("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.ptr[0], '\0');
  EXPECT_EQ(empty.String(), "");
  empty.Free();

  // An embedded NUL is copied, and ends the text on the native side.
  CStr s = ToCStr(std::string_view("ab\0cd", 5));
  EXPECT_EQ(std::memcmp(s.ptr, "ab\0cd\0", 6), 0);
  EXPECT_EQ(s.String(), "ab");
  // With both flags clear, Free hands the text to std::free, the counterpart of the malloc in
  // ToCStr.
  EXPECT_FALSE(s.dontFree);
  EXPECT_FALSE(s.avFree);
  s.Free();
}

TEST(CStr, AllocCStrIsZeroed) {
  CStr buf = AllocCStr(32);
  ASSERT_TRUE(buf);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(buf.ptr[i], '\0');
  buf.Free();
  CStr none = AllocCStr(0);
  EXPECT_TRUE(none);
  none.Free();
}

TEST(CStr, FreeTwiceReleasesOnce) {
  // One text of each releasable kind: malloc'd and av_malloc'd.
  CStr fromHost = ToCStr("episode");
  // Dup's source is a cached global text, so dropping the temporary handle leaks nothing; only the
  // copy has to be released.
  CStr fromFFmpeg = GlobalCStr("episode").Dup();
  // Pointers, not copies: Free clears ptr only in the object it is called on, and a copy would
  // keep the dangling address.
  for (CStr* s : {&fromHost, &fromFFmpeg}) {
    s->Free();
    EXPECT_EQ(s->ptr, nullptr);
    EXPECT_EQ(s->String(), "");
    s->Free();  // frees NULL, which both allocators ignore
    EXPECT_EQ(s->ptr, nullptr);
  }
}

TEST(CStr, DupCopiesWithFFmpegsAllocator) {
  CStr original = ToCStr("cover.png");
  CStr copy = original.Dup();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.ptr, original.ptr);
  EXPECT_EQ(copy.String(), "cover.png");
  EXPECT_TRUE(copy.avFree);
  EXPECT_FALSE(copy.dontFree);
  copy.Free();
  original.Free();

  // av_strdup of NULL gives NULL, so the result is absent and there is nothing to free.
  EXPECT_FALSE(CStr().Dup());
}

TEST(CStr, WrapConstructorsSetOwnership) {
  static const char text[] = "fltp";
  struct Case {
    const char* name;
    CStr s;
    bool dontFree, avFree;
  };
  // These handles are only inspected. Calling Free on the first two would pass a static array to
  // an allocator.
  const Case cases[] = {
      {"wrapCStr", wrapCStr(text), false, false},
      {"wrapAVCStr", wrapAVCStr(const_cast<char*>(text)), false, true},
      {"wrapStaticCStr", wrapStaticCStr(text), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.s.ptr, text);
    EXPECT_EQ(c.s.RawPtr(), static_cast<const void*>(text));
    EXPECT_EQ(c.s.String(), "fltp");
    EXPECT_EQ(c.s.dontFree, c.dontFree);
    EXPECT_EQ(c.s.avFree, c.avFree);
  }
  EXPECT_FALSE(wrapCStr(nullptr));
  EXPECT_FALSE(wrapAVCStr(nullptr));
  EXPECT_FALSE(wrapStaticCStr(nullptr));
}

TEST(GlobalCStr, SameTextGivesSameNeverFreedText) {
  CStr a = GlobalCStr("in");
  CStr b = GlobalCStr("in");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.ptr, b.ptr);
  EXPECT_TRUE(a.dontFree);
  // A no-op for a dontFree text. Releasing it would leave b, and the cache entry behind it,
  // pointing at freed memory.
  a.Free();
  EXPECT_EQ(a.ptr, b.ptr);
  EXPECT_EQ(GlobalCStr("in").String(), "in");
  EXPECT_NE(GlobalCStr("out").ptr, a.ptr);
}

TEST(GlobalCStr, ConcurrentFirstCallersGetOneText) {
  constexpr int kThreads = 16;
  for (int round = 0; round < 20; ++round) {
    // A text no earlier call has cached, asked for by all threads at once.
    const std::string text = "concurrent-" + std::to_string(round);
    // Releases all 16 threads together, so that several are likely to miss in the cache and then
    // queue for the write lock.
    std::barrier start(kThreads);
    std::vector<char*> got(kThreads);
    {
      // The jthreads join at the end of this block, so got is complete before it is read. Each
      // thread writes only its own element, which needs no lock.
      std::vector<std::jthread> threads;
      for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          got[i] = GlobalCStr(text).ptr;
        });
      }
    }
    // If GlobalCStr did not look again under the write lock, a late thread would return its own
    // copy while the map kept the first, and the pointers would differ.
    for (char* p : got) ASSERT_EQ(p, got[0]) << text;
    EXPECT_EQ(std::string(got[0]), text);
  }
}

}  // namespace
}  // namespace morvik
