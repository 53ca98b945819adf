/*
 * Checks the four plain-element conversions and Array's Free by comparing what a view reports with
 * the native memory beneath it. Each test converts a local array, a null pointer or a block from
 * FFmpeg's allocator, then reads through Get and writes through Set. Stores are confirmed on the
 * native side, so a wrong element width or extension shows up there instead of being hidden by a
 * matching load.
 */
#include "third_party/ffmpeg-morvik/array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace morvik {
namespace {

TEST(ArrayConversion, ViewOverNullKeepsElementSize) {
  struct Case {
    const char* name;
    void* ptr;
    std::uint64_t elemSize;
    std::uint64_t wantSize;
  };
  const auto u16 = ToUint16Array(nullptr);
  const auto i32 = ToIntArray(nullptr);
  const auto u64 = ToUint64Array(nullptr);
  const auto addr = ToUint8PtrArray(nullptr);
  // The expected sizes hold where int is 4 bytes and pointers are 8. Get is not called on these
  // views, since it would load from the null base.
  const Case cases[] = {
      {"ToUint16Array", u16.RawPtr(), u16.elemSize, 2},
      {"ToIntArray", i32.RawPtr(), i32.elemSize, 4},
      {"ToUint64Array", u64.RawPtr(), u64.elemSize, 8},
      {"ToUint8PtrArray", addr.RawPtr(), addr.elemSize, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.ptr, nullptr);
    EXPECT_EQ(c.elemSize, c.wantSize);
  }
  EXPECT_FALSE(u16);
  EXPECT_FALSE(i32);
  EXPECT_FALSE(u64);
  EXPECT_FALSE(addr);
}

TEST(ArrayConversion, IntElementsSignExtendAndStoreLow32Bits) {
  int native[3] = {-64, 7, std::numeric_limits<int>::min()};
  const Array<std::int64_t> view = ToIntArray(native);
  EXPECT_EQ(view.Get(0), -64);
  EXPECT_EQ(view.Get(1), 7);
  EXPECT_EQ(view.Get(2), std::numeric_limits<int>::min());

  // The cast to int drops bit 32 and leaves 1. The store starts at byte 4; one of 8 bytes would
  // run on into native[2], which is checked last.
  view.Set(1, 4294967297);  // 2^32 + 1
  EXPECT_EQ(native[1], 1);
  view.Set(0, -1);
  EXPECT_EQ(native[0], -1);
  EXPECT_EQ(native[2], std::numeric_limits<int>::min()) << "a store wrote past its element";
}

TEST(ArrayConversion, Uint16ElementsZeroExtend) {
  std::uint16_t native[2] = {65535, 16};
  const Array<std::uint16_t> view = ToUint16Array(native);
  // Sign extension would turn 65535 into -1, a huge value once widened to 64 bits.
  EXPECT_EQ(std::uint64_t{view.Get(0)}, 65535u);
  view.Set(1, 40000);
  EXPECT_EQ(native[1], 40000);
  EXPECT_EQ(native[0], 65535) << "a store wrote past its element";
}

TEST(ArrayConversion, Uint64AndAddressElementsPassUnchanged) {
  std::uint64_t numbers[2] = {std::numeric_limits<std::uint64_t>::max(), 0};
  const Array<std::uint64_t> u64 = ToUint64Array(numbers);
  EXPECT_EQ(u64.Get(0), std::numeric_limits<std::uint64_t>::max());
  u64.Set(1, 1ull << 63);
  EXPECT_EQ(numbers[1], 1ull << 63);

  std::uint8_t bytes[4] = {};
  std::uint8_t* planes[3] = {bytes, nullptr, bytes + 2};
  const Array<void*> addr = ToUint8PtrArray(planes);
  EXPECT_EQ(addr.Get(0), bytes);
  EXPECT_EQ(addr.Get(1), nullptr);
  EXPECT_EQ(addr.Get(2), bytes + 2);
  addr.Set(0, nullptr);
  EXPECT_EQ(planes[0], nullptr);
}

TEST(ArrayConversion, ViewsShowFFmpegsMemoryAsItIsNow) {
  // The linesize array of a real frame: a view reads it at each Get.
  AVFrame* frame = av_frame_alloc();
  ASSERT_NE(frame, nullptr);
  // linesize is an array inside the AVFrame, so the view is valid only until av_frame_free.
  const Array<std::int64_t> linesize = ToIntArray(frame->linesize);
  EXPECT_EQ(linesize.Get(0), 0);
  frame->linesize[0] = -64;
  EXPECT_EQ(linesize.Get(0), -64);
  linesize.Set(7, 4096);
  EXPECT_EQ(frame->linesize[7], 4096);
  av_frame_free(&frame);
}

TEST(Array, FreeReleasesTheBlockOnce) {
  // The block must come from av_malloc because Free hands it to av_free.
  auto* block = static_cast<int*>(av_malloc(4 * sizeof(int)));
  ASSERT_NE(block, nullptr);
  Array<std::int64_t> view = ToIntArray(block);
  view.Free();
  EXPECT_EQ(view.RawPtr(), nullptr);
  EXPECT_EQ(view.elemSize, sizeof(int));
  view.Free();  // av_free(NULL) does nothing
  EXPECT_EQ(view.RawPtr(), nullptr);
}

}  // namespace
}  // namespace morvik
