// The pixel-format chooser of a codec context: the qzbGetFormat entry point with
// and without a registration, replacing and removing a chooser, and a real MPEG-2
// decode that negotiates its format through it.
#include "third_party/ffmpeg-morvik/get_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/scope/scope_exit.h"
#include "third_party/ffmpeg-morvik/helpers.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace morvik {
namespace {

using PF = morvik::AVPixelFormat;

// A codec context without codec, released when the test ends.
class Context : public ::testing::Test {
 protected:
  // With the absent codec handle FFmpeg allocates a context with generic defaults, which is enough
  // here because the tests call qzbGetFormat directly and decode nothing. If the assertion fails,
  // GoogleTest skips the test body but still runs TearDown.
  void SetUp() override {
    ctx = AVCodecAllocContext3(AVCodec());
    ASSERT_TRUE(ctx);
  }
  // The choosers capture locals of the test body by reference, and those are gone by now, so the
  // registration has to go too. It goes first, while ctx.ptr still points to a live context whose
  // get_format can be written.
  void TearDown() override {
    ctx.ClearGetFormat();
    AVCodecFreeContext(&ctx);
  }

  AVCodecContext ctx;
};

TEST_F(Context, WithoutRegistrationTheFirstOfferedFormatIsChosen) {
  const enum ::AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  EXPECT_EQ(qzbGetFormat(ctx.ptr, offered), AV_PIX_FMT_YUV420P);
  // Only the terminator is left, so the first entry of the list is itself AV_PIX_FMT_NONE and
  // comes back as the answer.
  const enum ::AVPixelFormat none[] = {AV_PIX_FMT_NONE};
  EXPECT_EQ(qzbGetFormat(ctx.ptr, none), AV_PIX_FMT_NONE);
}

TEST_F(Context, RegisteredChooserGetsTheListWithoutItsEnd) {
  std::vector<std::vector<PF>> seen;
  void* seenCtx = nullptr;
  ctx.SetGetFormat([&](AVCodecContext c, std::vector<PF> formats) {
    seenCtx = c.RawPtr();
    seen.push_back(formats);
    // GRAY8 is not in the offer, so getting it back proves that the result comes from the chooser
    // and is passed on without being checked against the list.
    return PF::AV_PIX_FMT_GRAY8;
  });
  EXPECT_EQ(ctx.ptr->get_format, qzbGetFormat);

  const enum ::AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  EXPECT_EQ(qzbGetFormat(ctx.ptr, offered), AV_PIX_FMT_GRAY8);
  ASSERT_EQ(seen.size(), 1u);
  // The native list {YUV420P, NONE} arrives as a vector of one element: the terminator ends the
  // copy and is not part of it.
  EXPECT_EQ(seen[0], std::vector<PF>{PF::AV_PIX_FMT_YUV420P});
  EXPECT_EQ(seenCtx, ctx.ptr);

  // An empty offer reaches the chooser as an empty list.
  const enum ::AVPixelFormat none[] = {AV_PIX_FMT_NONE};
  // Unlike the case without a registration, the empty offer does not short-circuit to NONE; the
  // chooser is still asked and its GRAY8 is returned.
  EXPECT_EQ(qzbGetFormat(ctx.ptr, none), AV_PIX_FMT_GRAY8);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].empty());
}

TEST_F(Context, ASecondRegistrationReplacesTheFirst) {
  int first = 0, second = 0;
  // The two choosers return different formats and count separately, so both the result and the
  // counters tell which one ran.
  ctx.SetGetFormat([&](AVCodecContext, std::vector<PF>) {
    ++first;
    return PF::AV_PIX_FMT_GRAY8;
  });
  ctx.SetGetFormat([&](AVCodecContext, std::vector<PF>) {
    ++second;
    return PF::AV_PIX_FMT_RGB24;
  });
  const enum ::AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  EXPECT_EQ(qzbGetFormat(ctx.ptr, offered), AV_PIX_FMT_RGB24);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  // Nothing to register: an empty function and the absent handle change nothing.
  ctx.SetGetFormat(GetFormatFunc());
  // Were this chooser stored by mistake where ctx finds it, the next call would give NONE instead
  // of RGB24.
  AVCodecContext().SetGetFormat([](AVCodecContext, std::vector<PF>) { return PF::AV_PIX_FMT_NONE; });
  AVCodecContext().ClearGetFormat();
  EXPECT_EQ(qzbGetFormat(ctx.ptr, offered), AV_PIX_FMT_RGB24);
  // The count goes from 1 to 2, so the second chooser is still the registered one after the three
  // calls that had nothing to do.
  EXPECT_EQ(second, 2);
}

TEST_F(Context, ClearingPutsFFmpegsChooserBack) {
  int calls = 0;
  ctx.SetGetFormat([&](AVCodecContext, std::vector<PF>) {
    ++calls;
    return PF::AV_PIX_FMT_GRAY8;
  });
  ctx.ClearGetFormat();
  // Clearing has two halves. This line checks the slot in the native structure; the direct call
  // below checks that the registration is gone as well, since qzbGetFormat would otherwise still
  // find the chooser and give GRAY8.
  EXPECT_EQ(ctx.ptr->get_format, avcodec_default_get_format);
  const enum ::AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  EXPECT_EQ(qzbGetFormat(ctx.ptr, offered), AV_PIX_FMT_YUV420P);
  EXPECT_EQ(calls, 0);

  // A context that was never registered only gets its chooser back.
  AVCodecContext other = AVCodecAllocContext3(AVCodec());
  ASSERT_TRUE(other);
  scope::ScopeExit freeOther([&] { AVCodecFreeContext(&other); });
  // Puts the entry point into the slot without registering a chooser, so ClearGetFormat has no
  // registration to remove and must restore the slot all the same.
  qzb_set_get_format(other.ptr);
  other.ClearGetFormat();
  EXPECT_EQ(other.ptr->get_format, avcodec_default_get_format);
}

TEST_F(Context, AChooserThatThrowsChoosesNothing) {
  // The return type is spelled out because a body that only throws would deduce void. The
  // exception has to end inside qzbGetFormat, as its caller is normally C code, and NONE is what
  // the caller sees instead.
  ctx.SetGetFormat([](AVCodecContext, std::vector<PF>) -> PF { throw std::runtime_error("no choice"); });
  const enum ::AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  EXPECT_EQ(qzbGetFormat(ctx.ptr, offered), AV_PIX_FMT_NONE);
}

// Encoded MPEG-2 video: a few 64x64 frames, all intra.
std::vector<std::vector<std::uint8_t>> mpeg2Packets() {
  // On a failure the result is empty, never a partial stream, so the caller needs to test only for
  // emptiness.
  std::vector<std::vector<std::uint8_t>> out;
  AVCodec codec = AVCodecFindEncoder(morvik::AVCodecID::AV_CODEC_ID_MPEG2VIDEO);
  if (!codec) return out;
  AVCodecContext enc = AVCodecAllocContext3(codec);
  // The scope guards run in reverse order of declaration on every return path: packet, frame, then
  // the encoder context.
  scope::ScopeExit freeEnc([&] { AVCodecFreeContext(&enc); });
  enc.ptr->width = 64;
  enc.ptr->height = 64;
  enc.ptr->pix_fmt = AV_PIX_FMT_YUV420P;
  enc.ptr->time_base = {1, 25};
  enc.ptr->framerate = {25, 1};
  enc.ptr->gop_size = 0;
  if (AVCodecOpen2(enc, codec, nullptr).err) return out;

  AVFrame frame = AVFrameAlloc();
  scope::ScopeExit freeFrame([&] { AVFrameFree(&frame); });
  AVPacket pkt = AVPacketAlloc();
  scope::ScopeExit freePacket([&] { AVPacketFree(&pkt); });
  frame.ptr->width = 64;
  frame.ptr->height = 64;
  frame.ptr->format = AV_PIX_FMT_YUV420P;
  // The buffer sizes are computed from width, height and format, so these three must be set before
  // this call.
  if (av_frame_get_buffer(frame.ptr, 0) < 0) return out;

  // Receives until any error. Normally that is EAGAIN (more input needed) or, after the flush, end
  // of stream. The bytes are copied out before the unref gives up the packet's payload.
  auto drain = [&] {
    while (!AVCodecReceivePacket(enc, pkt).err) {
      out.emplace_back(pkt.ptr->data, pkt.ptr->data + pkt.ptr->size);
      AVPacketUnref(pkt);
    }
  };
  for (int i = 0; i < 3; ++i) {
    // The encoder may still hold a reference to the buffer of the frame sent before; this gives
    // the frame a buffer of its own in that case, so the fill below cannot change a picture
    // already queued.
    if (av_frame_make_writable(frame.ptr) < 0) return {};
    for (int p = 0; p < 3; ++p) {
      // In YUV420P the two chroma planes have half the rows of the luma plane: 64 rows for plane
      // 0, 32 for planes 1 and 2.
      const int h = p == 0 ? 64 : 32;
      // Fills whole rows, padding included, with one value per frame: 16, 56 and 96.
      std::fill_n(frame.ptr->data[p], frame.ptr->linesize[p] * h, static_cast<std::uint8_t>(40 * i + 16));
    }
    frame.ptr->pts = i;
    if (AVCodecSendFrame(enc, frame).err) return {};
    drain();
  }
  // A null frame marks the end of input, so the encoder hands out what it still holds.
  static_cast<void>(AVCodecSendFrame(enc, AVFrame()));
  drain();
  return out;
}

// Decodes the packets; gives the formats of the decoded frames.
std::vector<int> decode(AVCodecContext dec, const std::vector<std::vector<std::uint8_t>>& packets) {
  // The handle is passed by value but refers to the caller's context, which stays the caller's to
  // release.
  std::vector<int> formats;
  AVFrame frame = AVFrameAlloc();
  scope::ScopeExit freeFrame([&] { AVFrameFree(&frame); });
  AVPacket pkt = AVPacketAlloc();
  scope::ScopeExit freePacket([&] { AVPacketFree(&pkt); });
  auto drain = [&] {
    while (!AVCodecReceiveFrame(dec, frame).err) {
      formats.push_back(frame.ptr->format);
      av_frame_unref(frame.ptr);
    }
  };
  for (const auto& bytes : packets) {
    // FFmpeg allocates the payload together with the padding that decoders may read past its end,
    // which the vector's own storage would not provide.
    EXPECT_FALSE(AVNewPacket(pkt, static_cast<std::int64_t>(bytes.size())).err);
    std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(pkt.Data()));
    EXPECT_FALSE(AVCodecSendPacket(dec, pkt).err);
    AVPacketUnref(pkt);
    drain();
  }
  // The null packet puts the decoder into draining mode; it takes no further packets until it is
  // flushed.
  static_cast<void>(AVCodecSendPacket(dec, AVPacket()));
  drain();
  return formats;
}

TEST(GetFormatDecode, ADecoderNegotiatesThroughTheRegisteredChooser) {
  const auto packets = mpeg2Packets();
  ASSERT_FALSE(packets.empty());
  AVCodec codec = AVCodecFindDecoder(morvik::AVCodecID::AV_CODEC_ID_MPEG2VIDEO);
  ASSERT_TRUE(codec);

  AVCodecContext dec = AVCodecAllocContext3(codec);
  ASSERT_TRUE(dec);
  scope::ScopeExit freeDec([&] {
    dec.ClearGetFormat();
    AVCodecFreeContext(&dec);
  });
  // One thread keeps the chooser on the thread that calls decode, so the lambda can write offers
  // and seenCtx without a lock.
  dec.ptr->thread_count = 1;
  std::vector<std::vector<PF>> offers;
  void* seenCtx = nullptr;
  // Registered before the decoder is opened, so that no negotiation can happen ahead of it.
  dec.SetGetFormat([&](AVCodecContext c, std::vector<PF> formats) {
    seenCtx = c.RawPtr();
    offers.push_back(formats);
    // The software format, whatever hardware formats this build offers first.
    return formats.back();
  });
  ASSERT_FALSE(AVCodecOpen2(dec, codec, nullptr).err);

  const auto formats = decode(dec, packets);
  ASSERT_FALSE(offers.empty());
  EXPECT_EQ(seenCtx, dec.ptr);
  for (const auto& offer : offers) {
    ASSERT_FALSE(offer.empty());
    EXPECT_EQ(std::count(offer.begin(), offer.end(), PF::AV_PIX_FMT_NONE), 0);
    // FFmpeg lists hardware formats first and the software format last, which is why the chooser
    // can take the back element.
    EXPECT_EQ(offer.back(), PF::AV_PIX_FMT_YUV420P);
  }
  EXPECT_EQ(formats, std::vector<int>(3, AV_PIX_FMT_YUV420P));

  // Cleared, the context decodes on with FFmpeg's own chooser.
  dec.ClearGetFormat();
  const std::size_t asked = offers.size();
  // The first decode ended by draining the decoder; without this reset it would refuse the packets
  // of the second run.
  avcodec_flush_buffers(dec.ptr);
  EXPECT_EQ(decode(dec, packets), std::vector<int>(3, AV_PIX_FMT_YUV420P));
  // The old chooser was not asked again during the second run.
  EXPECT_EQ(offers.size(), asked);
}

}  // namespace
}  // namespace morvik
