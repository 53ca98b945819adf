// Real FFmpeg structures for the accessor tests, each released when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "third_party/ffmpeg-morvik/structs.gen.h"

extern "C" {
#include <libavfilter/buffersink.h>
}

namespace morvik::testing {

// The deleters let unique_ptr own objects that FFmpeg frees through a pointer's address. Each
// takes its pointer by value, so the null that FFmpeg writes back lands in the parameter, which
// ends with the call.
struct CodecContextFree {
  void operator()(::AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ParametersFree {
  void operator()(::AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct PacketFree {
  void operator()(::AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(::AVFrame* f) const { av_frame_free(&f); }
};
// Unlike its neighbours, avformat_free_context takes the pointer itself. It also frees the two
// streams, which therefore need no deleters, and it is enough here because no input was opened.
struct FormatContextFree {
  void operator()(::AVFormatContext* f) const { avformat_free_context(f); }
};
struct FilterGraphFree {
  void operator()(::AVFilterGraph* g) const { avfilter_graph_free(&g); }
};

// A codec context, parameters, a packet, a frame, a format context with two streams
// and a filter graph holding an "abuffersink" filter context.
class Structures : public ::testing::Test {
 protected:
  // Runs before each test, so tests share no state. A failed ASSERT leaves this method, and
  // GoogleTest then skips the test body.
  void SetUp() override {
    codecCtx.reset(avcodec_alloc_context3(nullptr));
    params.reset(avcodec_parameters_alloc());
    packet.reset(av_packet_alloc());
    frame.reset(av_frame_alloc());
    formatCtx.reset(avformat_alloc_context());
    graph.reset(avfilter_graph_alloc());
    // Checked before the next calls, which need a real format context and graph.
    ASSERT_TRUE(codecCtx && params && packet && frame && formatCtx && graph);
    ASSERT_NE(avformat_new_stream(formatCtx.get(), nullptr), nullptr);
    ASSERT_NE(avformat_new_stream(formatCtx.get(), nullptr), nullptr);
    ASSERT_GE(avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                           nullptr, graph.get()),
              0);
  }

  std::unique_ptr<::AVCodecContext, CodecContextFree> codecCtx;
  std::unique_ptr<::AVCodecParameters, ParametersFree> params;
  std::unique_ptr<::AVPacket, PacketFree> packet;
  std::unique_ptr<::AVFrame, FrameFree> frame;
  std::unique_ptr<::AVFormatContext, FormatContextFree> formatCtx;
  // Declared last and so destroyed first, which also frees the filter context behind sink.
  std::unique_ptr<::AVFilterGraph, FilterGraphFree> graph;
  ::AVFilterContext* sink = nullptr;  // owned by the graph

  // These handles wrap pointers that the fixture still owns. Releasing one through a wrapper would
  // make the deleter free it again.
  morvik::AVCodecContext Ctx() const { return morvik::AVCodecContext(codecCtx.get()); }
  morvik::AVCodecParameters Par() const { return morvik::AVCodecParameters(params.get()); }
  morvik::AVPacket Pkt() const { return morvik::AVPacket(packet.get()); }
  morvik::AVFrame Frm() const { return morvik::AVFrame(frame.get()); }
  morvik::AVFormatContext Fmt() const { return morvik::AVFormatContext(formatCtx.get()); }
  // The index is not checked; SetUp makes streams 0 and 1.
  morvik::AVStream Stream(int i) const { return morvik::AVStream(formatCtx->streams[i]); }
  morvik::AVFilterGraph Graph() const { return morvik::AVFilterGraph(graph.get()); }
  morvik::AVFilterContext Sink() const { return morvik::AVFilterContext(sink); }
};

}  // namespace morvik::testing
