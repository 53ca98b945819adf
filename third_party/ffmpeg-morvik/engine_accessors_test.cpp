// The accessors that the encoding engine relies on: their exact signatures, checked
// at compile time, and one run through them in the order the engine uses them (an
// encoder opened from accessor-set fields, an output context with an audio and a
// cover stream, a packet routed to a stream).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "third_party/ffmpeg-morvik/fields_testing.h"
#include "third_party/ffmpeg-morvik/structs.gen.h"

namespace morvik {
namespace {

// A getter takes no arguments and is callable on a const handle; R is compared exactly, so the
// return type is part of the check.
template <class C, class R>
using Getter = R (C::*)() const;
// Setters are const too: they write to the FFmpeg structure that the handle points to and leave
// the handle itself unchanged. That is why the tests below can declare every handle const and
// still configure through it.
template <class C, class A>
using Setter = void (C::*)(A) const;

// Exact type identity, with no conversions allowed: a getter returning int where std::int64_t is
// expected stops the build, although a call to it would still compile.
template <class Member, class Expected>
constexpr bool kSignature = std::is_same_v<Member, Expected>;

// AVCodecContext
static_assert(kSignature<decltype(&AVCodecContext::SampleRate), Getter<AVCodecContext, std::int64_t>>);
static_assert(kSignature<decltype(&AVCodecContext::SetSampleRate), Setter<AVCodecContext, std::int64_t>>);
static_assert(
    kSignature<decltype(&AVCodecContext::SetSampleFmt), Setter<AVCodecContext, morvik::AVSampleFormat>>);
static_assert(kSignature<decltype(&AVCodecContext::SetBitRate), Setter<AVCodecContext, std::int64_t>>);
// AVRational here is the binding's value type, passed as a copy, so the caller's rational is not
// tied to the context afterwards.
static_assert(kSignature<decltype(&AVCodecContext::SetTimeBase), Setter<AVCodecContext, AVRational>>);
static_assert(kSignature<decltype(&AVCodecContext::TimeBase), Getter<AVCodecContext, AVRational>>);
static_assert(kSignature<decltype(&AVCodecContext::PktTimebase), Getter<AVCodecContext, AVRational>>);
static_assert(kSignature<decltype(&AVCodecContext::ChLayout), Getter<AVCodecContext, AVChannelLayout>>);
static_assert(kSignature<decltype(&AVCodecContext::FrameSize), Getter<AVCodecContext, std::int64_t>>);
static_assert(kSignature<decltype(&AVCodecContext::Codec), Getter<AVCodecContext, AVCodec>>);
// AVCodec
static_assert(kSignature<decltype(&AVCodec::Name), Getter<AVCodec, CStr>>);
static_assert(kSignature<decltype(&AVCodec::Capabilities), Getter<AVCodec, std::int64_t>>);
// AVChannelLayout
static_assert(kSignature<decltype(&AVChannelLayout::NbChannels), Getter<AVChannelLayout, std::int64_t>>);
// AVCodecParameters
static_assert(
    kSignature<decltype(&AVCodecParameters::CodecId), Getter<AVCodecParameters, morvik::AVCodecID>>);
static_assert(
    kSignature<decltype(&AVCodecParameters::SetCodecType), Setter<AVCodecParameters, morvik::AVMediaType>>);
static_assert(
    kSignature<decltype(&AVCodecParameters::SetCodecId), Setter<AVCodecParameters, morvik::AVCodecID>>);
static_assert(kSignature<decltype(&AVCodecParameters::SetWidth), Setter<AVCodecParameters, std::int64_t>>);
static_assert(kSignature<decltype(&AVCodecParameters::SetHeight), Setter<AVCodecParameters, std::int64_t>>);
// AVPacket
static_assert(kSignature<decltype(&AVPacket::StreamIndex), Getter<AVPacket, std::int64_t>>);
static_assert(kSignature<decltype(&AVPacket::SetStreamIndex), Setter<AVPacket, std::int64_t>>);
static_assert(kSignature<decltype(&AVPacket::Flags), Getter<AVPacket, std::int64_t>>);
static_assert(kSignature<decltype(&AVPacket::SetFlags), Setter<AVPacket, std::int64_t>>);
static_assert(kSignature<decltype(&AVPacket::Data), Getter<AVPacket, void*>>);
// AVStream
static_assert(kSignature<decltype(&AVStream::Codecpar), Getter<AVStream, AVCodecParameters>>);
static_assert(kSignature<decltype(&AVStream::Index), Getter<AVStream, std::int64_t>>);
static_assert(kSignature<decltype(&AVStream::Duration), Getter<AVStream, std::int64_t>>);
static_assert(kSignature<decltype(&AVStream::TimeBase), Getter<AVStream, AVRational>>);
static_assert(kSignature<decltype(&AVStream::SetTimeBase), Setter<AVStream, AVRational>>);
static_assert(kSignature<decltype(&AVStream::SetDisposition), Setter<AVStream, std::int64_t>>);
// AVFormatContext
static_assert(kSignature<decltype(&AVFormatContext::Streams), Getter<AVFormatContext, Array<AVStream>>>);
static_assert(kSignature<decltype(&AVFormatContext::Oformat), Getter<AVFormatContext, AVOutputFormat>>);
static_assert(kSignature<decltype(&AVFormatContext::Url), Getter<AVFormatContext, CStr>>);
static_assert(kSignature<decltype(&AVFormatContext::Pb), Getter<AVFormatContext, AVIOContext>>);
static_assert(kSignature<decltype(&AVFormatContext::SetPb), Setter<AVFormatContext, AVIOContext>>);
static_assert(kSignature<decltype(&AVFormatContext::SetMetadata), Setter<AVFormatContext, AVDictionary>>);
// AVOutputFormat
static_assert(kSignature<decltype(&AVOutputFormat::Flags), Getter<AVOutputFormat, std::int64_t>>);
// AVFrame
static_assert(kSignature<decltype(&AVFrame::NbSamples), Getter<AVFrame, std::int64_t>>);
static_assert(kSignature<decltype(&AVFrame::SetPts), Setter<AVFrame, std::int64_t>>);
// AVFilterInOut
static_assert(kSignature<decltype(&AVFilterInOut::SetName), Setter<AVFilterInOut, CStr>>);
// The tests below run none of the AVFilterInOut setters, so for them the signature is all that
// this file checks.
static_assert(kSignature<decltype(&AVFilterInOut::SetFilterCtx), Setter<AVFilterInOut, AVFilterContext>>);
static_assert(kSignature<decltype(&AVFilterInOut::SetPadIdx), Setter<AVFilterInOut, std::int64_t>>);
static_assert(kSignature<decltype(&AVFilterInOut::SetNext), Setter<AVFilterInOut, AVFilterInOut>>);

TEST(EngineAccessors, EncoderConfiguredThroughSettersOpens) {
  const ::AVCodec* aac = avcodec_find_encoder_by_name("aac");
  ASSERT_NE(aac, nullptr);
  // The unique_ptr owns the context and enc only points to it. The owner is declared first, so it
  // outlives the handle and also releases the context when an assertion leaves the test early.
  std::unique_ptr<::AVCodecContext, testing::CodecContextFree> native(avcodec_alloc_context3(aac));
  ASSERT_TRUE(native);
  const AVCodecContext enc(native.get());
  // Everything up to avcodec_open2 has to be set before it, because opening reads these fields and
  // rejects a configuration that the encoder cannot use.
  enc.SetSampleRate(44100);
  // FFmpeg's own AAC encoder takes planar float samples; with an interleaved format the open below
  // would fail.
  enc.SetSampleFmt(morvik::AVSampleFormat::AV_SAMPLE_FMT_FLTP);
  enc.SetBitRate(64000);
  // One tick per sample: at 44100 Hz, a pts of 44100 stands for one second.
  enc.SetTimeBase(AVRational(1, 44100));
  // ChLayout gives a handle to the layout inside the context, so FFmpeg fills that layout in place
  // with the default for one channel. If it gave a copy, the encoder would still have no channels
  // when opened.
  av_channel_layout_default(static_cast<::AVChannelLayout*>(enc.ChLayout().RawPtr()), 1);
  ASSERT_EQ(avcodec_open2(native.get(), aac, nullptr), 0);

  EXPECT_EQ(enc.SampleRate(), 44100);
  EXPECT_EQ(enc.ChLayout().NbChannels(), 1);
  // Nobody set this: the encoder fills it in while opening, so reading it earlier would not give
  // 1024. It counts samples per channel, about 23 ms at 44100 Hz.
  EXPECT_EQ(enc.FrameSize(), 1024);
  EXPECT_EQ(enc.TimeBase().Den(), 44100);
  ASSERT_TRUE(enc.Codec());
  EXPECT_EQ(enc.Codec().Name().String(), "aac");
  // With this flag clear, the frame size above binds the caller, who has to cut the audio into
  // frames of 1024 samples; with it set, any count would be accepted.
  EXPECT_EQ(enc.Codec().Capabilities() & AV_CODEC_CAP_VARIABLE_FRAME_SIZE, 0);
}

TEST(EngineAccessors, OutputContextStreamsAndPacketRouting) {
  ::AVFormatContext* raw = nullptr;
  // With no format given, FFmpeg picks the muxer from the file name's extension. No file is
  // created or opened here.
  ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, nullptr, "episode.m4a"), 0);
  std::unique_ptr<::AVFormatContext, testing::FormatContextFree> native(raw);
  const AVFormatContext out(raw);

  ASSERT_TRUE(out.Oformat());
  // A clear AVFMT_NOFILE means the muxer writes through an AVIOContext that the caller has to
  // supply, which fits Pb still being absent below.
  EXPECT_EQ(out.Oformat().Flags() & AVFMT_NOFILE, 0);
  EXPECT_EQ(out.Url().String(), "episode.m4a");
  EXPECT_FALSE(out.Pb());

  // The new stream belongs to the format context and is freed with it, so the handle needs no
  // owner of its own. Indices follow the order of creation: audio gets 0, cover gets 1.
  const AVStream audio(avformat_new_stream(raw, nullptr));
  const AVStream cover(avformat_new_stream(raw, nullptr));
  ASSERT_TRUE(audio && cover);
  EXPECT_EQ(audio.Index(), 0);
  EXPECT_EQ(cover.Index(), 1);
  audio.SetTimeBase(AVRational(1, 44100));
  cover.SetDisposition(AV_DISPOSITION_ATTACHED_PIC);
  // Each Codecpar call gives a handle to the same parameters that the stream owns, so these four
  // separate calls build up one description.
  cover.Codecpar().SetCodecType(morvik::AVMediaType::AVMEDIA_TYPE_VIDEO);
  cover.Codecpar().SetCodecId(morvik::AVCodecID::AV_CODEC_ID_PNG);
  cover.Codecpar().SetWidth(600);
  cover.Codecpar().SetHeight(600);
  // Reading back through the raw structure shows that the setters wrote into FFmpeg's memory; a
  // getter alone could agree with a setter that stored its value elsewhere.
  EXPECT_EQ(raw->streams[0]->time_base.den, 44100);
  EXPECT_EQ(raw->streams[1]->disposition, AV_DISPOSITION_ATTACHED_PIC);
  EXPECT_EQ(raw->streams[1]->codecpar->codec_id, ::AV_CODEC_ID_PNG);
  EXPECT_EQ(raw->streams[1]->codecpar->width, 600);
  // The same field once more, now reached from the context: the view's element 1 has to be the
  // stream that cover points to.
  EXPECT_EQ(out.Streams().Get(1).Codecpar().CodecId(), morvik::AVCodecID::AV_CODEC_ID_PNG);

  std::unique_ptr<::AVPacket, testing::PacketFree> pkt(av_packet_alloc());
  const unsigned char coverBytes[] = {0x89, 'P', 'N', 'G'};
  // This allocates the payload. Before it the packet's data is NULL, and the memcpy below would
  // write through a null pointer.
  ASSERT_EQ(av_new_packet(pkt.get(), sizeof coverBytes), 0);
  const AVPacket p(pkt.get());
  std::memcpy(p.Data(), coverBytes, sizeof coverBytes);
  // A new packet has stream index 0, which is the audio stream here; without this line the picture
  // would be routed there.
  p.SetStreamIndex(cover.Index());
  // The flag is OR-ed into the current value so that flags already on the packet survive.
  p.SetFlags(p.Flags() | AV_PKT_FLAG_KEY);
  EXPECT_EQ(pkt->stream_index, 1);
  EXPECT_EQ(pkt->flags & AV_PKT_FLAG_KEY, AV_PKT_FLAG_KEY);
  EXPECT_EQ(std::memcmp(pkt->data, coverBytes, sizeof coverBytes), 0);
  EXPECT_EQ(p.StreamIndex(), 1);
}

}  // namespace
}  // namespace morvik
