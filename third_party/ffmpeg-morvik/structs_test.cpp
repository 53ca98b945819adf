// The generated field accessors, one table per kind, over real FFmpeg structures:
// each case names an accessor, the native field behind it, and what reading and
// writing through the accessor must do to that field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/scope/scope_exit.h"
#include "third_party/ffmpeg-morvik/fields_testing.h"
#include "third_party/ffmpeg-morvik/structs.gen.h"

namespace morvik {
namespace {

using testing::Structures;

// Adding n to this value gives a number whose low 32 bits are n, so a store that keeps only those
// bits leaves exactly n in the field.
constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;

// ---------------------------------------------------------------------------
// value kind

struct IntCase {
  const char* name;
  // Points at the native field, while get and set go through the accessor. Each check writes on
  // one side and looks at the other, so a getter and setter that share the same wrong offset
  // cannot hide each other.
  int* field;
  std::function<std::int64_t()> get;
  std::function<void(std::int64_t)> set;
};

TEST_F(Structures, IntFieldsSignExtendAndStoreTheLow32Bits) {
  // The lambdas capture these handles by value; a copied handle still refers to the same native
  // structure, so writes through the copies reach the fields listed in the table.
  auto ctx = Ctx();
  auto par = Par();
  auto pkt = Pkt();
  auto frm = Frm();
  auto st = Stream(1);
  auto fmt = Fmt();
  auto sinkCtx = Sink();
  // This handle points into the codec context rather than at a copy, which is why its row can name
  // codecCtx->ch_layout.nb_channels as the field.
  auto layout = Ctx().ChLayout();
  const IntCase cases[] = {
      {"AVCodecContext.SampleRate", &codecCtx->sample_rate, [=] { return ctx.SampleRate(); },
       [=](std::int64_t v) { ctx.SetSampleRate(v); }},
      {"AVCodecContext.FrameSize", &codecCtx->frame_size, [=] { return ctx.FrameSize(); },
       [=](std::int64_t v) { ctx.SetFrameSize(v); }},
      {"AVCodecParameters.Format", &params->format, [=] { return par.Format(); },
       [=](std::int64_t v) { par.SetFormat(v); }},
      {"AVCodecParameters.Width", &params->width, [=] { return par.Width(); },
       [=](std::int64_t v) { par.SetWidth(v); }},
      {"AVPacket.StreamIndex", &packet->stream_index, [=] { return pkt.StreamIndex(); },
       [=](std::int64_t v) { pkt.SetStreamIndex(v); }},
      {"AVPacket.Flags", &packet->flags, [=] { return pkt.Flags(); },
       [=](std::int64_t v) { pkt.SetFlags(v); }},
      {"AVFrame.NbSamples", &frame->nb_samples, [=] { return frm.NbSamples(); },
       [=](std::int64_t v) { frm.SetNbSamples(v); }},
      {"AVStream.Index", &formatCtx->streams[1]->index, [=] { return st.Index(); },
       [=](std::int64_t v) { st.SetIndex(v); }},
      {"AVStream.Disposition", &formatCtx->streams[1]->disposition, [=] { return st.Disposition(); },
       [=](std::int64_t v) { st.SetDisposition(v); }},
      {"AVFormatContext.Flags", &formatCtx->flags, [=] { return fmt.Flags(); },
       [=](std::int64_t v) { fmt.SetFlags(v); }},
      {"AVFilterContext.NbThreads", &sink->nb_threads, [=] { return sinkCtx.NbThreads(); },
       [=](std::int64_t v) { sinkCtx.SetNbThreads(v); }},
      {"AVChannelLayout.NbChannels", &codecCtx->ch_layout.nb_channels, [=] { return layout.NbChannels(); },
       [=](std::int64_t v) { layout.SetNbChannels(v); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These are fields of live FFmpeg structures, some of them counts and indexes, so every row
    // puts the old value back before the next one runs.
    const int saved = *c.field;
    *c.field = -1;
    // The sign must survive the widening: -1 stays -1 and does not become 4294967295.
    EXPECT_EQ(c.get(), -1);
    *c.field = std::numeric_limits<int>::min();
    EXPECT_EQ(c.get(), std::numeric_limits<int>::min());
    c.set(48000);
    EXPECT_EQ(*c.field, 48000);
    c.set(kTwoTo32 + 1);  // no range check: the low 32 bits are stored
    EXPECT_EQ(*c.field, 1);
    c.set(kTwoTo32 + 640);
    EXPECT_EQ(*c.field, 640);
    // 4294967295 is 0xFFFFFFFF, which an int holds as -1. The value written is therefore not the
    // value read back, and callers cannot count on a round trip outside the int range.
    c.set(4294967295);
    EXPECT_EQ(*c.field, -1);
    EXPECT_EQ(c.get(), -1);
    *c.field = saved;
  }
}

struct UnsignedCase {
  const char* name;
  // The same scheme as IntCase for fields declared unsigned int, which the accessors widen to 64
  // bits without a sign.
  unsigned int* field;
  std::function<std::uint64_t()> get;
  std::function<void(std::uint64_t)> set;
};

TEST_F(Structures, UnsignedIntFieldsZeroExtendAndStoreTheLow32Bits) {
  auto ctx = Ctx();
  auto fmt = Fmt();
  auto sinkCtx = Sink();
  auto g = Graph();
  const UnsignedCase cases[] = {
      {"AVCodecContext.CodecTag", &codecCtx->codec_tag, [=] { return ctx.CodecTag(); },
       [=](std::uint64_t v) { ctx.SetCodecTag(v); }},
      {"AVFormatContext.NbStreams", &formatCtx->nb_streams, [=] { return fmt.NbStreams(); },
       [=](std::uint64_t v) { fmt.SetNbStreams(v); }},
      {"AVFormatContext.PacketSize", &formatCtx->packet_size, [=] { return fmt.PacketSize(); },
       [=](std::uint64_t v) { fmt.SetPacketSize(v); }},
      {"AVFilterContext.NbInputs", &sink->nb_inputs, [=] { return sinkCtx.NbInputs(); },
       [=](std::uint64_t v) { sinkCtx.SetNbInputs(v); }},
      {"AVFilterContext.Ready", &sink->ready, [=] { return sinkCtx.Ready(); },
       [=](std::uint64_t v) { sinkCtx.SetReady(v); }},
      {"AVFilterGraph.NbFilters", &graph->nb_filters, [=] { return g.NbFilters(); },
       [=](std::uint64_t v) { g.SetNbFilters(v); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // NbStreams, NbInputs and NbFilters are the lengths of pointer arrays that FFmpeg walks. While
    // a test value such as 0xFFFFFFFF stands in them, no FFmpeg function may see the structure, so
    // the old count returns at the end of each row.
    const unsigned int saved = *c.field;
    *c.field = 0xFFFFFFFFu;
    EXPECT_EQ(c.get(), 4294967295u);  // never negative
    *c.field = 0x80000000u;
    // The top bit is set here, so a getter that went through int would give 18446744071562067968
    // instead of 2147483648.
    EXPECT_EQ(c.get(), 2147483648u);
    // 4294967299 is stored as 3, and below 4294967296 is stored as 0: the upper half is dropped
    // without an error.
    c.set(static_cast<std::uint64_t>(kTwoTo32) + 3);
    EXPECT_EQ(*c.field, 3u);
    c.set(static_cast<std::uint64_t>(kTwoTo32));
    EXPECT_EQ(*c.field, 0u);
    *c.field = saved;
  }
}

TEST_F(Structures, DeclaredTypeDecidesTheValueType) {
  // codec_tag is `unsigned int` in the codec context and `uint32_t` in the parameters.
  static_assert(std::is_same_v<decltype(Ctx().CodecTag()), std::uint64_t>);
  // These checks run at compile time. decltype does not evaluate its operand, so accessors can be
  // named on absent handles such as AVCodec() without reading through a null pointer.
  static_assert(std::is_same_v<decltype(Par().CodecTag()), std::uint32_t>);
  // A native int is widened to 64 bits, so SampleRate and the natively 64-bit BitRate have the
  // same type for callers, though only the latter can store the whole range.
  static_assert(std::is_same_v<decltype(Ctx().SampleRate()), std::int64_t>);
  static_assert(std::is_same_v<decltype(Ctx().BitRate()), std::int64_t>);
  static_assert(std::is_same_v<decltype(Frm().CropTop()), std::uint64_t>);
  static_assert(std::is_same_v<decltype(AVCodec().MaxLowres()), std::uint8_t>);
  static_assert(std::is_same_v<decltype(Ctx().Qcompress()), float>);
  static_assert(std::is_same_v<decltype(AVOption().Min()), double>);
  static_assert(std::is_same_v<decltype(AVIOContext().Checksum()), std::uint64_t>);

  // The largest 32-bit value comes back positive and unwidened from the parameters' uint32_t
  // field.
  params->codec_tag = 0xFFFFFFFFu;
  EXPECT_EQ(Par().CodecTag(), 0xFFFFFFFFu);
  Par().SetCodecTag(0x31637661u);
  EXPECT_EQ(params->codec_tag, 0x31637661u);
}

TEST_F(Structures, WideValueFieldsPassUnchanged) {
  auto ctx = Ctx();
  auto pkt = Pkt();
  auto frm = Frm();
  auto st = Stream(0);
  const struct {
    const char* name;
    std::int64_t* field;
    std::function<std::int64_t()> get;
    std::function<void(std::int64_t)> set;
  } signed64[] = {
      {"AVCodecContext.BitRate", &codecCtx->bit_rate, [=] { return ctx.BitRate(); },
       [=](std::int64_t v) { ctx.SetBitRate(v); }},
      {"AVPacket.Pts", &packet->pts, [=] { return pkt.Pts(); }, [=](std::int64_t v) { pkt.SetPts(v); }},
      {"AVFrame.Pts", &frame->pts, [=] { return frm.Pts(); }, [=](std::int64_t v) { frm.SetPts(v); }},
      {"AVStream.Duration", &formatCtx->streams[0]->duration, [=] { return st.Duration(); },
       [=](std::int64_t v) { st.SetDuration(v); }},
  };
  for (const auto& c : signed64) {
    SCOPED_TRACE(c.name);
    // Besides the two limits, 4294967297 is the telling value: an accessor that went through 32
    // bits would turn it into 1.
    for (std::int64_t v : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, kTwoTo32 + 1,
                           std::numeric_limits<std::int64_t>::max()}) {
      *c.field = v;
      EXPECT_EQ(c.get(), v);
      *c.field = 0;
      // The field was set to 0 just before, so the value found next can only come from the setter.
      c.set(v);
      EXPECT_EQ(*c.field, v);
    }
  }

  constexpr std::uint64_t maxU64 = std::numeric_limits<std::uint64_t>::max();
  frame->crop_top = maxU64;
  EXPECT_EQ(frm.CropTop(), maxU64);
  // One less than the value in crop_top, so an accessor that hit the neighbouring field would be
  // noticed.
  frm.SetCropBottom(maxU64 - 1);
  EXPECT_EQ(frame->crop_bottom, maxU64 - 1);

  // av_buffer_unref wants the address of a pointer, so the deleter passes that of its own
  // parameter. The unique_ptr releases the buffer also when an assertion leaves the test early.
  std::unique_ptr<::AVBufferRef, void (*)(::AVBufferRef*)> buf(av_buffer_alloc(16),
                                                               [](::AVBufferRef* b) { av_buffer_unref(&b); });
  ASSERT_TRUE(buf);
  EXPECT_EQ(AVBufferRef(buf.get()).Size(), 16u);

  ::AVCodec codec{};
  // Uses a zeroed local structure because FFmpeg's registered codecs are constant and shared. 255
  // is the top of the uint8_t range and must not read as -1.
  AVCodec(&codec).SetMaxLowres(255);
  EXPECT_EQ(codec.max_lowres, 255);
  EXPECT_EQ(AVCodec(&codec).MaxLowres(), 255);

  ctx.SetQcompress(0.25f);
  // 0.25 is exact in binary, so comparing for equality is sound.
  EXPECT_EQ(codecCtx->qcompress, 0.25f);
  ::AVOption option{};
  // Both values would show a detour through float: -0.1 would lose digits and 1e300 would not fit.
  AVOption(&option).SetMin(-0.1);
  AVOption(&option).SetMax(1e300);
  EXPECT_EQ(option.min, -0.1);
  EXPECT_EQ(AVOption(&option).Max(), 1e300);
}

TEST_F(Structures, EnumerationFieldsKeepTheir32Bits) {
  // Enumerations with negative members, such as AV_PIX_FMT_NONE at -1, need a signed base; those
  // without one use an unsigned base. The width is 32 bits in both cases, matching the native
  // field.
  static_assert(std::is_same_v<std::underlying_type_t<morvik::AVDiscard>, std::int32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<morvik::AVPixelFormat>, std::int32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<morvik::AVSampleFormat>, std::int32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<morvik::AVMediaType>, std::int32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<morvik::AVCodecID>, std::uint32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<morvik::AVColorRange>, std::uint32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<morvik::AVClassCategory>, std::uint32_t>);
  // Compares generated constants with the headers of the same build, so enumerations generated for
  // a different FFmpeg stop the compilation here instead of passing wrong numbers at run time.
  static_assert(static_cast<int>(morvik::AVSampleFormat::AV_SAMPLE_FMT_FLTP) == ::AV_SAMPLE_FMT_FLTP);
  static_assert(static_cast<int>(morvik::AVCodecID::AV_CODEC_ID_MP3) == ::AV_CODEC_ID_MP3);
  static_assert(static_cast<int>(morvik::AVCodecID::AV_CODEC_ID_PNG) == 61);
  static_assert(static_cast<int>(morvik::AVPixelFormat::AV_PIX_FMT_NONE) == -1);
  // The NB and END members move whenever FFmpeg adds entries, which makes them the most sensitive
  // check for a stale generated file.
  static_assert(static_cast<int>(morvik::AVPixelFormat::AV_PIX_FMT_NB) == ::AV_PIX_FMT_NB);
  static_assert(static_cast<int>(morvik::AVChannel::AV_CHAN_AMBISONIC_END) == ::AV_CHAN_AMBISONIC_END);

  auto ctx = Ctx();
  codecCtx->skip_frame = ::AVDISCARD_NONE;
  // A negative enumerator has to arrive with its sign: AVDISCARD_NONE is -16.
  EXPECT_EQ(static_cast<std::int32_t>(ctx.SkipFrame()), -16);
  codecCtx->pix_fmt = ::AV_PIX_FMT_NONE;
  EXPECT_EQ(ctx.PixFmt(), morvik::AVPixelFormat::AV_PIX_FMT_NONE);
  ctx.SetSampleFmt(morvik::AVSampleFormat::AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(codecCtx->sample_fmt, ::AV_SAMPLE_FMT_FLTP);
  ctx.SetCodecId(morvik::AVCodecID::AV_CODEC_ID_MP3);
  EXPECT_EQ(codecCtx->codec_id, ::AV_CODEC_ID_MP3);
  Par().SetCodecType(morvik::AVMediaType::AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(params->codec_type, ::AVMEDIA_TYPE_VIDEO);
  Par().SetCodecId(morvik::AVCodecID::AV_CODEC_ID_PNG);
  EXPECT_EQ(params->codec_id, ::AV_CODEC_ID_PNG);

  // A value that FFmpeg does not name still passes both ways unchanged.
  ctx.SetSkipFrame(static_cast<morvik::AVDiscard>(0x7FFFFFFF));
  // The bits are copied out with memcpy because reading a value outside the range of the native
  // enumeration as that enumeration is not defined in C++.
  std::int32_t raw;
  std::memcpy(&raw, &codecCtx->skip_frame, sizeof raw);
  EXPECT_EQ(raw, 0x7FFFFFFF);
  EXPECT_EQ(static_cast<std::int32_t>(ctx.SkipFrame()), 0x7FFFFFFF);
  // All 32 bits set, the largest value of an unsigned base; it must come back as 0xFFFFFFFF.
  ctx.SetColorRange(static_cast<morvik::AVColorRange>(0xFFFFFFFFu));
  EXPECT_EQ(static_cast<std::uint32_t>(ctx.ColorRange()), 0xFFFFFFFFu);
  // Takes the unnamed values out again, so that FFmpeg never meets them in the context.
  codecCtx->color_range = ::AVCOL_RANGE_UNSPECIFIED;
  codecCtx->skip_frame = ::AVDISCARD_DEFAULT;
}

// ---------------------------------------------------------------------------
// handle kind

// Reads and writes one pointer field through its handle getter and setter: NULL
// reads absent; a pointer reads as a present handle over it, anew on every read;
// the absent handle stores NULL. The field is restored afterwards.
template <class Handle, class Field, class Get, class Set>
void checkHandleField(Field& field, Get get, Set set, void* target) {
  // The saved pointer matters for ownership. The field's structure and the test's own guards each
  // release what they own, so a target left behind could be freed twice and the original would be
  // lost.
  const Field saved = field;
  field = nullptr;
  EXPECT_FALSE(get());
  // The cast from void* also adds const where the field is a pointer to const, which lets one
  // template serve both kinds of field.
  field = static_cast<Field>(target);
  const Handle a = get();
  const Handle b = get();
  EXPECT_TRUE(a);
  EXPECT_NE(&a, &b);
  // Both reads give the same native address: a handle is a view of the object, and reading the
  // field twice does not duplicate what it points to.
  EXPECT_EQ(a.RawPtr(), target);
  EXPECT_EQ(b.RawPtr(), target);
  set(Handle());
  EXPECT_EQ(field, nullptr);
  EXPECT_FALSE(get());
  set(a);
  // After the field was NULL, storing the handle brings back the exact address, with no copy made.
  EXPECT_EQ(static_cast<const void*>(field), target);
  field = saved;
}

TEST_F(Structures, HandleFieldsGiveAbsentForNullAndStoreAbsentAsNull) {
  auto ctx = Ctx();
  auto fmt = Fmt();
  auto st = Stream(0);
  auto pkt = Pkt();
  auto frm = Frm();
  auto sinkCtx = Sink();
  // The const is removed only to pass the address as void*; checkHandleField stores and compares
  // the pointer and never writes through it.
  void* encoder = const_cast<::AVCodec*>(avcodec_find_encoder(::AV_CODEC_ID_PCM_S16LE));
  ASSERT_NE(encoder, nullptr);
  ::AVDictionary* dict = nullptr;
  // The dictionary is allocated by the first entry set. Without one, dict would stay NULL and
  // could not serve as a present target.
  av_dict_set(&dict, "title", "x", 0);
  // The guards own these objects throughout, since storing a handle in a field transfers nothing
  // by itself.
  scope::ScopeExit freeDict([&] { av_dict_free(&dict); });
  ::AVBufferRef* buf = av_buffer_alloc(8);
  scope::ScopeExit freeBuf([&] { av_buffer_unref(&buf); });
  ::AVFilterInOut* inout = avfilter_inout_alloc();
  scope::ScopeExit freeInout([&] { avfilter_inout_free(&inout); });
  auto io = AVFilterInOut(inout);

  {
    SCOPED_TRACE("AVCodecContext.Codec (const AVCodec *)");
    checkHandleField<AVCodec>(
        codecCtx->codec, [=] { return ctx.Codec(); }, [=](AVCodec h) { ctx.SetCodec(h); }, encoder);
  }
  {
    SCOPED_TRACE("AVCodecContext.AvClass (const AVClass *)");
    checkHandleField<AVClass>(
        codecCtx->av_class, [=] { return ctx.AvClass(); }, [=](AVClass h) { ctx.SetAvClass(h); },
        const_cast<::AVClass*>(avcodec_get_class()));
  }
  {
    SCOPED_TRACE("AVFormatContext.Metadata");
    checkHandleField<AVDictionary>(
        formatCtx->metadata, [=] { return fmt.Metadata(); }, [=](AVDictionary h) { fmt.SetMetadata(h); },
        dict);
  }
  {
    SCOPED_TRACE("AVFormatContext.Oformat");
    // av_guess_format gives NULL when the build has no matching muxer, and then the check for a
    // present handle would fail.
    checkHandleField<AVOutputFormat>(
        formatCtx->oformat, [=] { return fmt.Oformat(); }, [=](AVOutputFormat h) { fmt.SetOformat(h); },
        const_cast<::AVOutputFormat*>(av_guess_format("mp3", nullptr, nullptr)));
  }
  {
    SCOPED_TRACE("AVStream.Codecpar");
    // The target is the field's own current pointer. It is evaluated as an argument before the
    // helper sets the field to NULL, so it stays valid inside.
    checkHandleField<AVCodecParameters>(
        formatCtx->streams[0]->codecpar, [=] { return st.Codecpar(); },
        [=](AVCodecParameters h) { st.SetCodecpar(h); }, formatCtx->streams[0]->codecpar);
  }
  {
    SCOPED_TRACE("AVPacket.Buf");
    checkHandleField<AVBufferRef>(
        packet->buf, [=] { return pkt.Buf(); }, [=](AVBufferRef h) { pkt.SetBuf(h); }, buf);
  }
  {
    SCOPED_TRACE("AVFrame.Metadata");
    checkHandleField<AVDictionary>(
        frame->metadata, [=] { return frm.Metadata(); }, [=](AVDictionary h) { frm.SetMetadata(h); }, dict);
  }
  {
    SCOPED_TRACE("AVFilterContext.Graph");
    checkHandleField<AVFilterGraph>(
        sink->graph, [=] { return sinkCtx.Graph(); }, [=](AVFilterGraph h) { sinkCtx.SetGraph(h); },
        graph.get());
  }
  {
    SCOPED_TRACE("AVFilterInOut.FilterCtx");
    checkHandleField<AVFilterContext>(
        inout->filter_ctx, [=] { return io.FilterCtx(); }, [=](AVFilterContext h) { io.SetFilterCtx(h); },
        sink);
  }
  {
    SCOPED_TRACE("AVFilterInOut.Next");
    ::AVFilterInOut other{};
    // The second entry lives on the stack. The helper must unlink it before returning, because
    // avfilter_inout_free follows next and would try to free it.
    checkHandleField<AVFilterInOut>(
        inout->next, [=] { return io.Next(); }, [=](AVFilterInOut h) { io.SetNext(h); }, &other);
  }
}

TEST_F(Structures, HandleSettersLeaveTheirCountFieldsAlone) {
  auto ctx = Ctx();
  ::RcOverride overrides[2]{};
  codecCtx->rc_override = overrides;
  codecCtx->rc_override_count = 2;
  // The field points at an array, but the handle covers just its first element; the length is
  // found only in rc_override_count.
  EXPECT_EQ(ctx.RcOverride().RawPtr(), &overrides[0]);  // the first entry only
  // This also takes the stack array out of the context, which must not keep a pointer to it beyond
  // this test.
  ctx.SetRcOverride(morvik::RcOverride());
  EXPECT_EQ(codecCtx->rc_override, nullptr);
  // The setter writes the pointer and nothing else, so the pair is now NULL with a count of 2.
  // Code that replaces such an array has to set the count itself, as the next line does.
  EXPECT_EQ(codecCtx->rc_override_count, 2);
  codecCtx->rc_override_count = 0;

  // Replacing a pointer neither frees nor closes what it pointed to.
  ::AVDictionary* dict = nullptr;
  av_dict_set(&dict, "artist", "y", 0);
  formatCtx->metadata = dict;
  Fmt().SetMetadata(AVDictionary());
  EXPECT_EQ(formatCtx->metadata, nullptr);
  // The dictionary can still be read after the field was cleared, which shows that the setter did
  // not release it.
  EXPECT_STREQ(av_dict_get(dict, "artist", nullptr, 0)->value, "y");
  // With the field cleared, the local pointer is the only one left to the dictionary, so the test
  // has to free it.
  av_dict_free(&dict);
}

// ---------------------------------------------------------------------------
// embedded kind

TEST_F(Structures, EmbeddedGettersPointInsideTheParent) {
  const struct {
    const char* name;
    // Addresses are compared rather than contents: a getter that returned a copy would have equal
    // contents at a different place.
    void* got;
    void* member;
  } cases[] = {
      {"AVCodecContext.ChLayout", Ctx().ChLayout().RawPtr(), &codecCtx->ch_layout},
      {"AVCodecParameters.ChLayout", Par().ChLayout().RawPtr(), &params->ch_layout},
      {"AVFrame.ChLayout", Frm().ChLayout().RawPtr(), &frame->ch_layout},
      {"AVStream.AttachedPic", Stream(1).AttachedPic().RawPtr(), &formatCtx->streams[1]->attached_pic},
      {"AVFormatContext.InterruptCallback", Fmt().InterruptCallback().RawPtr(),
       &formatCtx->interrupt_callback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.got, nullptr);
    // The handle is the member's address inside the parent, so it is usable only as long as the
    // parent lives.
    EXPECT_EQ(c.got, c.member);
  }

  // Writes through the embedded handle change the parent.
  auto layout = Ctx().ChLayout();
  // FFmpeg writes a two-channel layout through the handle's raw pointer, and the parent's own
  // field shows it without any setter being called.
  av_channel_layout_default(static_cast<::AVChannelLayout*>(layout.RawPtr()), 2);
  EXPECT_EQ(codecCtx->ch_layout.nb_channels, 2);
  EXPECT_EQ(Ctx().ChLayout().NbChannels(), 2);
  // The handle is a temporary, yet the write lasts, because it lands in the format context's
  // memory. The address of the test object serves merely as a recognisable value.
  Fmt().InterruptCallback().SetOpaque(this);
  EXPECT_EQ(formatCtx->interrupt_callback.opaque, this);
  Par().ChLayout().SetNbChannels(1);
  EXPECT_EQ(Par().ChLayout().NbChannels(), 1);
}

TEST_F(Structures, LinkFormatConfigsAreTwoDistinctMembers) {
  ::AVFilterContext* src = nullptr;
  // The source is given a complete audio format because abuffer cannot be initialised without one.
  // It joins the same graph as the sink, which linking requires.
  ASSERT_GE(avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in",
                                         "sample_rate=48000:sample_fmt=fltp:channel_layout=mono", nullptr,
                                         graph.get()),
            0);
  // Creates the AVFilterLink; before this, the sink's input 0 has no link to read.
  ASSERT_EQ(avfilter_link(src, 0, sink, 0), 0);
  ::AVFilterLink* native = sink->inputs[0];
  // Inputs() gives the array of link pointers, and Get(0) reads its first element as a handle over
  // the same link that sink->inputs[0] names.
  AVFilterLink link = Sink().Inputs().Get(0);
  ASSERT_EQ(link.RawPtr(), native);

  EXPECT_EQ(link.Incfg().RawPtr(), &native->incfg);
  EXPECT_EQ(link.Outcfg().RawPtr(), &native->outcfg);
  // The two members have the same type, so a mixed-up offset would compile and could only be
  // noticed by address.
  EXPECT_NE(link.Incfg().RawPtr(), link.Outcfg().RawPtr());
  EXPECT_EQ(link.ChLayout().RawPtr(), &native->ch_layout);
  EXPECT_EQ(link.Src().RawPtr(), src);
  EXPECT_EQ(link.Dst().RawPtr(), sink);

  // Formats of each config reads that member's list pointer only.
  ::AVFilterFormats* const incfgFormats = native->incfg.formats;
  ::AVFilterFormats* const outcfgFormats = native->outcfg.formats;
  // Only the address of this block is used; nothing reads it as a format list. The alignment keeps
  // the pointer cast valid for a structure type.
  alignas(8) unsigned char marker[64];
  native->outcfg.formats = reinterpret_cast<::AVFilterFormats*>(marker);
  // One member is NULL while the other is set, so a getter that read the wrong one would give the
  // opposite result in both checks.
  native->incfg.formats = nullptr;
  EXPECT_EQ(link.Outcfg().Formats().RawPtr(), marker);
  EXPECT_FALSE(link.Incfg().Formats());
  // The real lists must return before the graph is released, since FFmpeg would otherwise treat
  // the marker as one of its own lists.
  native->incfg.formats = incfgFormats;
  native->outcfg.formats = outcfgFormats;
}

// ---------------------------------------------------------------------------
// rational kind

TEST_F(Structures, RationalGettersCopyAndSettersCopyBack) {
  auto ctx = Ctx();
  auto st = Stream(0);
  auto pkt = Pkt();
  auto frm = Frm();
  auto par = Par();
  const struct {
    const char* name;
    ::AVRational* field;
    // Gets and sets by value: unlike the embedded structures above, a rational is copied in both
    // directions and the result has no tie to the field.
    std::function<AVRational()> get;
    std::function<void(AVRational)> set;
  } cases[] = {
      {"AVCodecContext.TimeBase", &codecCtx->time_base, [=] { return ctx.TimeBase(); },
       [=](AVRational r) { ctx.SetTimeBase(r); }},
      {"AVCodecContext.PktTimebase", &codecCtx->pkt_timebase, [=] { return ctx.PktTimebase(); },
       [=](AVRational r) { ctx.SetPktTimebase(r); }},
      {"AVStream.TimeBase", &formatCtx->streams[0]->time_base, [=] { return st.TimeBase(); },
       [=](AVRational r) { st.SetTimeBase(r); }},
      {"AVPacket.TimeBase", &packet->time_base, [=] { return pkt.TimeBase(); },
       [=](AVRational r) { pkt.SetTimeBase(r); }},
      {"AVFrame.SampleAspectRatio", &frame->sample_aspect_ratio, [=] { return frm.SampleAspectRatio(); },
       [=](AVRational r) { frm.SetSampleAspectRatio(r); }},
      {"AVCodecParameters.SampleAspectRatio", &params->sample_aspect_ratio,
       [=] { return par.SampleAspectRatio(); }, [=](AVRational r) { par.SetSampleAspectRatio(r); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *c.field = ::AVRational{1, 44100};
    // Reading 1/44100 gives an independent value; setting its denominator to 7 below leaves 44100
    // in the structure, so a change takes effect only through the setter.
    AVRational copy = c.get();
    EXPECT_EQ(copy.Num(), 1);
    EXPECT_EQ(copy.Den(), 44100);
    copy.SetDen(7);  // the copy is not the field
    EXPECT_EQ(c.field->den, 44100);
    c.set(AVRational(1, 48000));
    EXPECT_EQ(c.field->num, 1);
    EXPECT_EQ(c.field->den, 48000);
    *c.field = ::AVRational{-1, 2};
    // The numerator is signed, so -1/2 must read as -1 over 2.
    EXPECT_EQ(c.get().Num(), -1);
    EXPECT_EQ(c.get().Den(), 2);
    *c.field = ::AVRational{0, 1};
  }
}

// ---------------------------------------------------------------------------
// string kind

template <class Field, class Get, class Set>
void checkStringField(Field& field, Get get, Set set) {
  // Both test texts are arrays on this function's stack, so the original pointer has to be back in
  // the field before the function returns.
  const Field saved = field;
  field = nullptr;
  EXPECT_FALSE(get());
  // A writable array rather than a literal, so that it can be assigned to char* fields as well as
  // const char* ones.
  char text[] = "borrowed";
  field = text;
  const CStr got = get();
  EXPECT_EQ(got.ptr, text);  // the field's own pointer: nothing copied
  // A text read from a field carries neither flag, unlike the text from a class's item_name
  // function, which comes with dontFree set.
  EXPECT_FALSE(got.dontFree);
  EXPECT_FALSE(got.avFree);
  EXPECT_EQ(got.String(), "borrowed");
  char other[] = "stored";
  CStr given;
  given.ptr = other;
  // The flag is set on purpose although the text is a stack array: the setter has to store the
  // bare pointer and neither act on the flag nor copy the text.
  given.avFree = true;
  set(given);
  EXPECT_EQ(static_cast<const void*>(field), other);  // the very pointer
  field = saved;
}

TEST_F(Structures, StringFieldsBorrowTheFieldsOwnPointer) {
  auto fmt = Fmt();
  auto ctx = Ctx();
  auto sinkCtx = Sink();
  auto g = Graph();
  ::AVCodec localCodec{};
  // A local codec structure, because the name of a registered codec must not be overwritten.
  auto codec = AVCodec(&localCodec);
  {
    SCOPED_TRACE("AVFormatContext.Url");
    checkStringField(
        formatCtx->url, [=] { return fmt.Url(); }, [=](CStr s) { fmt.SetUrl(s); });
  }
  {
    SCOPED_TRACE("AVCodecContext.StatsOut");
    checkStringField(
        codecCtx->stats_out, [=] { return ctx.StatsOut(); }, [=](CStr s) { ctx.SetStatsOut(s); });
  }
  {
    SCOPED_TRACE("AVFilterContext.Name");
    checkStringField(
        sink->name, [=] { return sinkCtx.Name(); }, [=](CStr s) { sinkCtx.SetName(s); });
  }
  {
    SCOPED_TRACE("AVFilterGraph.ScaleSwsOpts");
    checkStringField(
        graph->scale_sws_opts, [=] { return g.ScaleSwsOpts(); }, [=](CStr s) { g.SetScaleSwsOpts(s); });
  }
  {
    SCOPED_TRACE("AVCodec.Name (const char *)");
    checkStringField(
        localCodec.name, [=] { return codec.Name(); }, [=](CStr s) { codec.SetName(s); });
  }
}

TEST_F(Structures, StringsThatFFmpegKeepsReadAsItsText) {
  EXPECT_EQ(Sink().Name().String(), "out");
  const ::AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
  ASSERT_NE(abuffersink, nullptr);
  EXPECT_EQ(AVFilter(const_cast<::AVFilter*>(abuffersink)).Name().String(), "abuffersink");
  // The filter's name is that of its type, abuffersink, while the context's name checked above is
  // that of the instance, out.
  EXPECT_EQ(Sink().Filter().Name().String(), "abuffersink");

  const ::AVCodec* mp3 = avcodec_find_encoder_by_name("libmp3lame");
  const ::AVCodec* aac = avcodec_find_encoder_by_name("aac");
  // The test needs an FFmpeg built with both encoders and stops here without them.
  ASSERT_NE(mp3, nullptr);
  ASSERT_NE(aac, nullptr);
  EXPECT_EQ(AVCodec(const_cast<::AVCodec*>(mp3)).WrapperName().String(), "libmp3lame");
  // FFmpeg sets wrapper_name only for codecs backed by an external library, so the built-in aac
  // encoder has NULL there and reads as absent.
  EXPECT_FALSE(AVCodec(const_cast<::AVCodec*>(aac)).WrapperName());
  const CStr a = AVCodec(const_cast<::AVCodec*>(aac)).Name();
  const CStr b = AVCodec(const_cast<::AVCodec*>(aac)).Name();
  EXPECT_NE(&a, &b);
  // Two reads give the same address, the one in the codec structure itself, so repeated reads
  // allocate nothing and there is nothing to release.
  EXPECT_EQ(a.ptr, b.ptr);
  EXPECT_EQ(static_cast<const void*>(a.ptr), aac->name);
}

TEST_F(Structures, EndpointNameSetFromFFmpegsAllocatorBelongsToTheList) {
  ::AVFilterInOut* inout = avfilter_inout_alloc();
  ASSERT_NE(inout, nullptr);
  // The text must come from FFmpeg's allocator, because avfilter_inout_free releases name with the
  // matching av_free family; a literal or a new[] block would break there.
  CStr name = wrapAVCStr(av_strdup("in"));
  // From here on the entry owns the text, so it must not be released through the local CStr as
  // well.
  AVFilterInOut(inout).SetName(name);
  // The filter context is only referred to; freeing the entry leaves it with its graph.
  AVFilterInOut(inout).SetFilterCtx(Sink());
  AVFilterInOut(inout).SetPadIdx(0);
  // The absent handle stores NULL, which ends the list.
  AVFilterInOut(inout).SetNext(AVFilterInOut());
  EXPECT_EQ(inout->name, name.ptr);
  EXPECT_EQ(inout->filter_ctx, sink);
  EXPECT_EQ(inout->next, nullptr);
  EXPECT_EQ(AVFilterInOut(inout).Name().String(), "in");
  avfilter_inout_free(&inout);  // frees the name too
}

// ---------------------------------------------------------------------------
// opaque kind

TEST_F(Structures, OpaqueFieldsPassTheAddressUnchanged) {
  ASSERT_EQ(av_new_packet(packet.get(), 16), 0);
  auto pkt = Pkt();
  EXPECT_EQ(pkt.Data(), packet->data);
  // Keeps the payload's address while data is pointed elsewhere. The setter changes data alone;
  // packet->buf goes on holding the reference that releases the payload.
  std::uint8_t* const payload = packet->data;
  std::uint8_t local[4] = {};
  pkt.SetData(local);
  EXPECT_EQ(packet->data, local);
  pkt.SetData(nullptr);
  EXPECT_EQ(packet->data, nullptr);
  EXPECT_EQ(pkt.Data(), nullptr);
  packet->data = payload;

  // `const uint8_t *key` and `uint8_t *dump_separator` are addresses, never texts.
  static const std::uint8_t key[] = {1, 2, 3};
  // The three bytes have no terminating zero, so an accessor that treated the field as text would
  // read past the array. As an address it passes untouched.
  Fmt().SetKey(const_cast<std::uint8_t*>(key));
  EXPECT_EQ(formatCtx->key, key);
  EXPECT_EQ(Fmt().Key(), key);
  // Removes the pointer to the static array before the context is released, since FFmpeg must
  // never free it.
  formatCtx->key = nullptr;
  EXPECT_EQ(Fmt().Key(), nullptr);
  static_assert(std::is_same_v<decltype(Fmt().DumpSeparator()), void*>);

  EXPECT_EQ(Ctx().Opaque(), nullptr);
  // The address of the test object stands in for user data; it only has to come back unchanged on
  // both sides.
  Ctx().SetOpaque(this);
  EXPECT_EQ(codecCtx->opaque, this);
  EXPECT_EQ(Ctx().Opaque(), this);
}

}  // namespace
}  // namespace morvik
