// Array accessors: the generated views over runs of pointers, runs of enumeration
// values and fixed arrays inside a structure, and the hand-written views over the
// quantisation matrices and a frame's planes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <type_traits>

#include "third_party/ffmpeg-morvik/fields_testing.h"
#include "third_party/ffmpeg-morvik/structs.gen.h"

namespace morvik {
namespace {

using testing::Structures;

TEST_F(Structures, StreamsViewShowsTheContextsStreams) {
  auto streams = Fmt().Streams();
  static_assert(std::is_same_v<decltype(streams), Array<AVStream>>);
  ASSERT_TRUE(streams);
  EXPECT_EQ(streams.RawPtr(), formatCtx->streams);
  EXPECT_EQ(streams.Get(0).RawPtr(), formatCtx->streams[0]);
  EXPECT_EQ(streams.Get(1).RawPtr(), formatCtx->streams[1]);
  EXPECT_EQ(streams.Get(1).Index(), 1);

  // A NULL element loads as the absent handle; storing the absent handle writes NULL.
  ::AVStream* const second = formatCtx->streams[1];
  streams.Set(1, AVStream());
  EXPECT_EQ(formatCtx->streams[1], nullptr);
  EXPECT_FALSE(streams.Get(1));
  streams.Set(1, AVStream(second));
  EXPECT_EQ(formatCtx->streams[1], second);

  // The setter stores the base address only; nb_streams keeps its value.
  ::AVStream** const base = formatCtx->streams;
  Fmt().SetStreams(Array<AVStream>());
  EXPECT_EQ(formatCtx->streams, nullptr);
  EXPECT_EQ(formatCtx->nb_streams, 2u);
  EXPECT_FALSE(Fmt().Streams());
  Fmt().SetStreams(streams);
  EXPECT_EQ(formatCtx->streams, base);
}

TEST(FormatContextFields, StreamsOfAContextWithoutStreamsIsAbsent) {
  ::AVFormatContext* ctx = avformat_alloc_context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->streams, nullptr);
  EXPECT_FALSE(AVFormatContext(ctx).Streams());
  EXPECT_EQ(AVFormatContext(ctx).NbStreams(), 0u);
  EXPECT_FALSE(AVFormatContext(ctx).Chapters());
  EXPECT_FALSE(AVFormatContext(ctx).Programs());
  avformat_free_context(ctx);
}

TEST_F(Structures, FilterViewsFollowTheirPointerFields) {
  // A sink has one input pad and no outputs: `inputs` holds one NULL link until
  // it is linked, `outputs` is NULL.
  auto inputs = Sink().Inputs();
  ASSERT_TRUE(inputs);
  EXPECT_EQ(Sink().NbInputs(), 1u);
  EXPECT_FALSE(inputs.Get(0));
  EXPECT_FALSE(Sink().Outputs());

  auto filters = Graph().Filters();
  ASSERT_TRUE(filters);
  EXPECT_EQ(filters.Get(0).RawPtr(), sink);

  ::AVFilterLink** const links = sink->inputs;
  Sink().SetInputs(Array<AVFilterLink>());
  EXPECT_EQ(sink->inputs, nullptr);
  EXPECT_EQ(sink->nb_inputs, 1u);
  Sink().SetInputs(inputs);
  EXPECT_EQ(sink->inputs, links);

  ::AVFilterContext** const all = graph->filters;
  Graph().SetFilters(Array<AVFilterContext>());
  EXPECT_EQ(graph->filters, nullptr);
  EXPECT_EQ(graph->nb_filters, 1u);
  graph->filters = all;

  // The filter definition: static input pads, none for output (handles, not views).
  const AVFilter def = Sink().Filter();
  EXPECT_TRUE(def.Inputs());
  EXPECT_FALSE(def.Outputs());
}

TEST(CodecFields, SampleAndPixelFormatListsOfAnEncoder) {
  const ::AVCodec* opus = avcodec_find_encoder_by_name("libopus");
  ASSERT_NE(opus, nullptr) << "FFmpeg built without libopus";
  const AVCodec codec(const_cast<::AVCodec*>(opus));
  EXPECT_FALSE(codec.PixFmts());  // an audio codec
  auto fmts = codec.SampleFmts();
  static_assert(std::is_same_v<decltype(fmts), Array<morvik::AVSampleFormat>>);
  ASSERT_TRUE(fmts);
  EXPECT_EQ(fmts.Get(0), morvik::AVSampleFormat::AV_SAMPLE_FMT_S16);
  EXPECT_EQ(fmts.Get(1), morvik::AVSampleFormat::AV_SAMPLE_FMT_FLT);
  EXPECT_EQ(fmts.Get(2), morvik::AVSampleFormat::AV_SAMPLE_FMT_NONE);

  // The MP3 encoder's layouts: a handle of the first of a run ended by a zeroed layout.
  const ::AVCodec* mp3 = avcodec_find_encoder_by_name("libmp3lame");
  ASSERT_NE(mp3, nullptr);
  const AVChannelLayout first = AVCodec(const_cast<::AVCodec*>(mp3)).ChLayouts();
  ASSERT_TRUE(first);
  EXPECT_EQ(first.NbChannels(), 1);
  EXPECT_EQ(static_cast<const ::AVChannelLayout*>(first.RawPtr())[1].nb_channels, 2);
  EXPECT_EQ(static_cast<const ::AVChannelLayout*>(first.RawPtr())[2].nb_channels, 0);
}

TEST(CodecFields, EnumerationListSetterStoresTheViewsBase) {
  ::AVCodec local{};
  ::AVPixelFormat formats[] = {::AV_PIX_FMT_YUV420P, ::AV_PIX_FMT_NONE};
  local.pix_fmts = formats;
  const AVCodec codec(&local);
  auto view = codec.PixFmts();
  EXPECT_EQ(view.RawPtr(), formats);
  EXPECT_EQ(view.Get(1), morvik::AVPixelFormat::AV_PIX_FMT_NONE);
  view.Set(0, morvik::AVPixelFormat::AV_PIX_FMT_RGB24);
  EXPECT_EQ(formats[0], ::AV_PIX_FMT_RGB24);
  codec.SetPixFmts(Array<morvik::AVPixelFormat>());
  EXPECT_EQ(local.pix_fmts, nullptr);
  codec.SetPixFmts(view);
  EXPECT_EQ(local.pix_fmts, formats);
}

TEST(OutputFormatFields, CodecTagListIsAViewOfHandlesEndedByNull) {
  const ::AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
  ASSERT_NE(mp4, nullptr);
  ASSERT_NE(mp4->codec_tag, nullptr);
  auto tags = AVOutputFormat(const_cast<::AVOutputFormat*>(mp4)).CodecTag();
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags.Get(0).RawPtr(), mp4->codec_tag[0]);
  std::uint64_t n = 0;
  while (tags.Get(n)) ++n;
  EXPECT_GT(n, 0u);
  EXPECT_EQ(mp4->codec_tag[n], nullptr);
}

TEST_F(Structures, FixedArraysOfAFrameLieInsideIt) {
  auto data = Frm().Data();
  static_assert(std::is_same_v<decltype(data), Array<void*>>);
  EXPECT_EQ(data.RawPtr(), static_cast<void*>(frame.get()));  // `data` is the first field
  EXPECT_EQ(Frm().Linesize().RawPtr(), &frame->linesize[0]);
  EXPECT_EQ(Frm().Buf().RawPtr(), &frame->buf[0]);
  EXPECT_FALSE(Frm().Buf().Get(0));  // an empty frame holds no buffer
  EXPECT_FALSE(Frm().SideData());
  EXPECT_FALSE(Frm().ExtendedBuf());

  // FFmpeg points extended_data at data itself until planes are allocated.
  EXPECT_EQ(Frm().ExtendedData().RawPtr(), static_cast<void*>(frame->data));
  frame->extended_data = nullptr;
  EXPECT_FALSE(Frm().ExtendedData());
  frame->extended_data = frame->data;

  auto linesize = Frm().Linesize();
  frame->linesize[3] = -64;
  EXPECT_EQ(linesize.Get(3), -64);
  linesize.Set(3, (std::int64_t{1} << 32) + 1);
  EXPECT_EQ(frame->linesize[3], 1);
  frame->linesize[3] = 0;

  // Planar stereo audio: one plane per channel, reached through every view.
  frame->format = ::AV_SAMPLE_FMT_FLTP;
  frame->nb_samples = 64;
  av_channel_layout_default(&frame->ch_layout, 2);
  ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  auto planes = Frm().ExtendedData();
  ASSERT_TRUE(planes);
  EXPECT_EQ(planes.Get(0), frame->extended_data[0]);
  EXPECT_EQ(planes.Get(1), frame->extended_data[1]);
  EXPECT_EQ(data.Get(1), frame->data[1]);
  EXPECT_EQ(Frm().Buf().Get(0).RawPtr(), frame->buf[0]);
  EXPECT_GT(Frm().Linesize().Get(0), 0);
}

TEST_F(Structures, FrameSideDataViewAndItsCount) {
  ASSERT_NE(av_frame_new_side_data(frame.get(), ::AV_FRAME_DATA_REPLAYGAIN, 16), nullptr);
  auto sideData = Frm().SideData();
  ASSERT_TRUE(sideData);
  EXPECT_EQ(Frm().NbSideData(), 1);
  const AVFrameSideData first = sideData.Get(0);
  EXPECT_EQ(first.RawPtr(), frame->side_data[0]);
  EXPECT_EQ(first.Type(), morvik::AVFrameSideDataType::AV_FRAME_DATA_REPLAYGAIN);
  EXPECT_EQ(first.Size(), 16u);

  ::AVFrameSideData** const base = frame->side_data;
  Frm().SetSideData(Array<AVFrameSideData>());
  EXPECT_EQ(frame->side_data, nullptr);
  EXPECT_EQ(frame->nb_side_data, 1);
  Frm().SetSideData(sideData);
  EXPECT_EQ(frame->side_data, base);
}

TEST_F(Structures, ErrorOfACodecContextHasEightEntriesInsideIt) {
  auto error = Ctx().Error();
  static_assert(std::is_same_v<decltype(error), Array<std::uint64_t>>);
  ASSERT_TRUE(error);
  EXPECT_EQ(error.RawPtr(), &codecCtx->error[0]);
  codecCtx->error[7] = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(error.Get(7), std::numeric_limits<std::uint64_t>::max());
  for (std::uint64_t i = 0; i < 7; ++i) EXPECT_EQ(error.Get(i), 0u);
}

TEST_F(Structures, QuantisationMatricesAreAbsentUntilAllocated) {
  EXPECT_FALSE(Ctx().IntraMatrix());
  EXPECT_FALSE(Ctx().InterMatrix());
  EXPECT_FALSE(Ctx().ChromaIntraMatrix());

  auto* matrix = static_cast<std::uint16_t*>(av_mallocz(64 * sizeof(std::uint16_t)));
  ASSERT_NE(matrix, nullptr);
  matrix[0] = 65535;
  matrix[63] = 16;
  codecCtx->chroma_intra_matrix = matrix;
  auto view = Ctx().ChromaIntraMatrix();
  ASSERT_TRUE(view);
  EXPECT_EQ(view.RawPtr(), matrix);
  EXPECT_EQ(view.Get(0), 65535u);  // no sign
  EXPECT_EQ(view.Get(63), 16u);
  EXPECT_FALSE(Ctx().IntraMatrix());  // each getter reads its own field
  codecCtx->chroma_intra_matrix = nullptr;
  av_free(matrix);
}

}  // namespace
}  // namespace morvik
