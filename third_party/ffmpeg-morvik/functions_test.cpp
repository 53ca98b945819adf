/*
 * Runs the FFmpeg wrappers against real media and checks statuses, errors and what is left in the
 * caller's handles. A global environment first creates a temporary directory with two generated
 * files, which the tests open by path. The write-back tests cover handles passed by address, which
 * a call may fill, replace or clear. Later tests push data through whole decode, filter and encode
 * sequences, where "again" and "end of file" errors steer the loops. Handles do not release what
 * they point to, so most tests pair them with a scope guard or an explicit release.
 */
#include "third_party/ffmpeg-morvik/functions.gen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/errors/error.h"
#include "platform/scope/scope_exit.h"
#include "platform/testing/temp_dir.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace morvik {
namespace {

namespace fs = std::filesystem;

// Media files made once for all tests with the ffmpeg command: half a second of a
// mono tone as WAV (22050 samples at 44.1 kHz), and a Matroska file with two FLAC
// streams.
class Media : public ::testing::Environment {
 public:
  // Optional, so that TearDown can end the directory's life at a chosen moment instead of leaving
  // it to static destruction.
  static inline std::optional<testsupport::TempDir> temp;
  static inline fs::path dir;
  static fs::path Tone() { return dir / "tone.wav"; }
  static fs::path TwoStreams() { return dir / "two.mkv"; }

  // Runs once before the first test and needs an ffmpeg command that the shell can find. A fatal
  // failure here keeps GoogleTest from running the tests.
  void SetUp() override {
    dir = temp.emplace("morvik-functions").Path();
    run("-f lavfi -i sine=frequency=440:duration=0.5:sample_rate=44100 -ac 1 -c:a pcm_s16le " +
        quoted(Tone()));
    // The two -map options are needed: by default ffmpeg would pick just one audio stream from the
    // two inputs.
    run("-f lavfi -i sine=duration=0.3 -f lavfi -i sine=frequency=880:duration=0.3 -map 0 -map 1 "
        "-c:a flac " +
        quoted(TwoStreams()));
  }
  void TearDown() override { temp.reset(); }

 private:
  // Quoted for the shell, so that a space in the temporary path does not split the argument.
  static std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }
  static void run(const std::string& args) {
    // With -nostdin and -y the command cannot stop to wait for an answer on the terminal.
    const std::string cmd = "ffmpeg -nostdin -v error -y " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
};

// Registered during static initialisation, before the tests are run. GoogleTest takes ownership of
// the environment and deletes it.
[[maybe_unused]] const auto* const kMedia = ::testing::AddGlobalTestEnvironment(new Media);

// The CStr of a path, released when the test ends.
class PathText {
 public:
  explicit PathText(const fs::path& p) : s_(ToCStr(p.string())) {}
  ~PathText() { s_.Free(); }
  // A copy would hold the same text, and both destructors would free it.
  PathText(const PathText&) = delete;
  PathText& operator=(const PathText&) = delete;
  // Lets a temporary PathText stand as a call's argument. The temporary lives until the end of the
  // full expression, so the text outlasts the call and is freed right after it.
  operator CStr() const { return s_; }

 private:
  CStr s_;
};

// Uses EXPECT because ASSERT cannot return from a function with a result. A failed open is
// reported and the handle is still returned; on success the caller must close it.
AVFormatContext openInput(const fs::path& path) {
  AVFormatContext fmt;
  const Status st = AVFormatOpenInput(&fmt, PathText(path), AVInputFormat(), nullptr);
  EXPECT_FALSE(st.err) << st.err.Message();
  return fmt;
}

// ---------------------------------------------------------------------------
// Write-back of pointer-to-pointer parameters

TEST(WriteBack, FailedCallsLeaveTheVariableAbsent) {
  const fs::path notMedia = Media::temp->Write("notes.txt", "not a media file\n");
  struct Case {
    const char* name;
    // Runs the call; gives its status and whether the written-back variable is present.
    std::function<std::pair<Status, bool>()> call;
  };
  // Each row reports presence after its call, so the loop below can apply the same checks to
  // different handle types.
  const Case cases[] = {
      {"open a missing file",
       [] {
         AVFormatContext fmt;
         Status st = AVFormatOpenInput(&fmt, PathText(Media::dir / "missing.wav"), {}, nullptr);
         return std::pair{st, static_cast<bool>(fmt)};
       }},
      {"open a missing file into a context of the caller's",
       [] {
         // FFmpeg frees a context that the caller supplied when the open fails.
         AVFormatContext fmt(avformat_alloc_context());
         // The handle starts present here. If the null were not copied back, it would keep the
         // address of the freed context and count as present.
         Status st = AVFormatOpenInput(&fmt, PathText(Media::dir / "missing.wav"), {}, nullptr);
         return std::pair{st, static_cast<bool>(fmt)};
       }},
      {"open a file that is not media",
       [&] {
         AVFormatContext fmt;
         Status st = AVFormatOpenInput(&fmt, PathText(notMedia), {}, nullptr);
         return std::pair{st, static_cast<bool>(fmt)};
       }},
      {"output context for an unknown format",
       [] {
         AVFormatContext out;
         // FFmpeg looks up a given format name on its own, so the file name is no fallback.
         Status st = AVFormatAllocOutputContext2(&out, {}, GlobalCStr("no-such-format"),
                                                 PathText(Media::dir / "x.bin"));
         return std::pair{st, static_cast<bool>(out)};
       }},
      {"I/O context in a missing directory",
       [] {
         AVIOContext pb;
         Status st = AVIOOpen(&pb, PathText(Media::dir / "no-dir" / "x.mp3"), AVIO_FLAG_WRITE);
         return std::pair{st, static_cast<bool>(pb)};
       }},
      {"filter with bad arguments",
       [] {
         AVFilterGraph graph = AVFilterGraphAlloc();
         // The result pair is built before this guard runs, so src is tested while the graph still
         // exists.
         scope::ScopeExit freeGraph([&] { AVFilterGraphFree(&graph); });
         AVFilterContext src;
         Status st =
             AVFilterGraphCreateFilter(&src, AVFilterGetByName(GlobalCStr("abuffer")), GlobalCStr("in"),
                                       GlobalCStr("sample_rate=abc"), nullptr, graph);
         return std::pair{st, static_cast<bool>(src)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [st, present] = c.call();
    EXPECT_LT(st.code, 0);
    // The error must carry the same FFmpeg code as the status, so a caller may look at either one.
    const AVError* av = errors::As<AVError>(st.err);
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(av->Code, st.code);
    EXPECT_FALSE(present);
  }
}

TEST(WriteBack, MissingFileGivesENOENT) {
  AVFormatContext fmt;
  const Status st = AVFormatOpenInput(&fmt, PathText(Media::dir / "missing.wav"), {}, nullptr);
  EXPECT_EQ(st.code, AVERROR(ENOENT));
  // Wrapping adds context to the message, yet the comparison must still find the FFmpeg error
  // inside.
  EXPECT_TRUE(errors::Is(errors::Wrap("failed to open input", st.err), MakeAVError(AVERROR(ENOENT))));
}

TEST(WriteBack, OpenFillsContextAndReplacesOptions) {
  // Starts absent; the first AVDictSet allocates the dictionary and writes it back.
  AVDictionary opts;
  ASSERT_FALSE(AVDictSet(&opts, GlobalCStr("no_such_option"), GlobalCStr("1"), 0).err);
  AVFormatContext fmt;
  const Status st = AVFormatOpenInput(&fmt, PathText(Media::Tone()), {}, &opts);
  ASSERT_FALSE(st.err) << st.err.Message();
  ASSERT_TRUE(fmt);
  EXPECT_EQ(fmt.ptr->nb_streams, 1u);
  // FFmpeg hands back the options it did not use, in the same variable.
  ASSERT_TRUE(opts);
  EXPECT_NE(av_dict_get(opts.ptr, "no_such_option", nullptr, 0), nullptr);
  // The leftover options belong to the caller, apart from the context, so both are released.
  AVDictFree(&opts);
  AVFormatCloseInput(&fmt);
  EXPECT_FALSE(fmt);
}

TEST(WriteBack, DictionaryHandleKeptAcrossSets) {
  AVDictionary dict;
  ASSERT_FALSE(AVDictSet(&dict, GlobalCStr("title"), GlobalCStr("Pilot"), 0).err);
  ASSERT_TRUE(dict);
  // Copies the handle, not the dictionary, to keep the first address for comparison.
  const AVDictionary first = dict;
  // The native dictionary stays where it is, so the variable keeps its record.
  ASSERT_FALSE(AVDictSet(&dict, GlobalCStr("artist"), GlobalCStr("Brenlow"), 0).err);
  EXPECT_EQ(dict.ptr, first.ptr);
  EXPECT_EQ(av_dict_count(dict.ptr), 2);
  AVDictFree(&dict);
  EXPECT_FALSE(dict);
}

// Allocates into a variable, keeps a copy, releases through the variable: only the
// variable becomes absent. Releasing the absent variable again changes nothing.
template <class Handle, class Release>
void expectReleaseClearsOnlyTheVariable(Handle var, Release release) {
  ASSERT_TRUE(var);
  const Handle copy = var;
  release(&var);
  EXPECT_FALSE(var);
  EXPECT_NE(copy.ptr, nullptr);  // stale from now on, never used again
  release(&var);
  EXPECT_FALSE(var);
}

TEST(WriteBack, ReleaseWrappersLeaveTheVariableAbsent) {
  {
    SCOPED_TRACE("AVCodecFreeContext");
    expectReleaseClearsOnlyTheVariable(AVCodecAllocContext3({}), AVCodecFreeContext);
  }
  {
    SCOPED_TRACE("AVPacketFree");
    expectReleaseClearsOnlyTheVariable(AVPacketAlloc(), AVPacketFree);
  }
  {
    SCOPED_TRACE("AVFrameFree");
    expectReleaseClearsOnlyTheVariable(AVFrameAlloc(), AVFrameFree);
  }
  {
    SCOPED_TRACE("AVFilterGraphFree");
    expectReleaseClearsOnlyTheVariable(AVFilterGraphAlloc(), AVFilterGraphFree);
  }
  {
    SCOPED_TRACE("AVFilterInoutFree");
    expectReleaseClearsOnlyTheVariable(AVFilterInoutAlloc(), AVFilterInoutFree);
  }
  {
    SCOPED_TRACE("AVDictFree");
    AVDictionary dict;
    ASSERT_FALSE(AVDictSet(&dict, GlobalCStr("k"), GlobalCStr("v"), 0).err);
    // The helper clears its own parameter; dict here still holds the freed address and must not be
    // used afterwards.
    expectReleaseClearsOnlyTheVariable(dict, AVDictFree);
  }
  {
    SCOPED_TRACE("AVFormatCloseInput");
    expectReleaseClearsOnlyTheVariable(openInput(Media::Tone()), AVFormatCloseInput);
  }
}

TEST(WriteBack, NoVariablePassesNull) {
  AVFormatContext fmt = openInput(Media::Tone());
  scope::ScopeExit close([&] { AVFormatCloseInput(&fmt); });
  ASSERT_FALSE(AVFormatFindStreamInfo(fmt, nullptr).err);
  // The two -1 values ask for no particular stream and no related one. The null stands for a
  // decoder the caller does not want, and the result is the stream index, 0 in a file with one
  // stream.
  const Status best = AVFindBestStream(fmt, AVMediaType::AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  EXPECT_EQ(best.code, 0);
  EXPECT_FALSE(best.err);
}

// avformat_find_stream_info reads its options as one dictionary per stream.
TEST(WriteBack, FindStreamInfoGivesEveryStreamItsOptions) {
  // Two streams are needed to show the difference: for the second one FFmpeg reads a second array
  // element, which a lone variable does not have.
  AVFormatContext fmt = openInput(Media::TwoStreams());
  scope::ScopeExit close([&] { AVFormatCloseInput(&fmt); });
  ASSERT_EQ(fmt.ptr->nb_streams, 2u);
  AVDictionary opts;
  ASSERT_FALSE(AVDictSet(&opts, GlobalCStr("no_such_option"), GlobalCStr("1"), 0).err);
  const Status st = AVFormatFindStreamInfo(fmt, &opts);
  ASSERT_FALSE(st.err) << st.err.Message();
  // The first stream's dictionary is the variable's, whether FFmpeg replaced it or not.
  ASSERT_TRUE(opts);
  EXPECT_NE(av_dict_get(opts.ptr, "no_such_option", nullptr, 0), nullptr);
  AVDictFree(&opts);
}

// ---------------------------------------------------------------------------
// Decoding, filtering and encoding through the wrappers

TEST(Decode, NeedsInputThenEndsWithEOF) {
  AVFormatContext fmt = openInput(Media::Tone());
  AVCodecContext dec;
  AVPacket pkt = AVPacketAlloc();
  AVFrame frame = AVFrameAlloc();
  // Registered before the codec context exists, so an early ASSERT may run it with dec still
  // absent.
  scope::ScopeExit release([&] {
    AVFrameFree(&frame);
    AVPacketFree(&pkt);
    AVCodecFreeContext(&dec);
    AVFormatCloseInput(&fmt);
  });
  ASSERT_FALSE(AVFormatFindStreamInfo(fmt, nullptr).err);

  AVCodec decoder;
  const Status best = AVFindBestStream(fmt, AVMediaType::AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  ASSERT_EQ(best.code, 0);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder.ptr, AVCodecFindDecoder(AVCodecID::AV_CODEC_ID_PCM_S16LE).ptr);

  dec = AVCodecAllocContext3(decoder);
  ASSERT_TRUE(dec);
  const AVCodecParameters par(fmt.ptr->streams[best.code]->codecpar);
  // Raw PCM carries no header of its own, so the decoder needs the rate and channels from the
  // container before it is opened.
  ASSERT_FALSE(AVCodecParametersToContext(dec, par).err);
  ASSERT_FALSE(AVCodecOpen2(dec, decoder, nullptr).err);

  // Nothing has been sent yet, so the decoder asks for input instead of giving a frame.
  const Status early = AVCodecReceiveFrame(dec, frame);
  EXPECT_EQ(early.code, AVErrorEAgain);
  EXPECT_TRUE(errors::Is(early.err, MakeAVError(AVErrorEAgain)));

  std::int64_t samples = 0;
  // Takes frames until the decoder refuses and returns that refusal. The caller tells "send more"
  // (EAGAIN) from "finished" (EOF).
  auto drain = [&] {
    Status st;
    while (!(st = AVCodecReceiveFrame(dec, frame)).err) {
      samples += frame.ptr->nb_samples;
      AVFrameUnref(frame);
    }
    return st;
  };
  Status read;
  while (!(read = AVReadFrame(fmt, pkt)).err) {
    // Draining after each packet leaves the decoder ready for the next one; a full decoder would
    // answer the send with EAGAIN.
    ASSERT_FALSE(AVCodecSendPacket(dec, pkt).err);
    AVPacketUnref(pkt);
    EXPECT_TRUE(errors::Is(drain().err, MakeAVError(AVErrorEAgain)));
  }
  // The loop stops on any error, so this separates the normal end from a failed read.
  EXPECT_TRUE(errors::Is(read.err, MakeAVError(AVErrorEOF))) << read.err.Message();
  // An absent packet starts draining, after which the decoder ends with EOF and no longer with
  // EAGAIN.
  ASSERT_FALSE(AVCodecSendPacket(dec, AVPacket()).err);  // flush
  EXPECT_TRUE(errors::Is(drain().err, MakeAVError(AVErrorEOF)));
  // nb_samples counts per channel: 0.5 s at 44100 Hz gives 22050.
  EXPECT_EQ(samples, 22050);
}

TEST(Filter, ParseLinksEveryEndpointAndLeavesBothListsAbsent) {
  AVFilterGraph graph = AVFilterGraphAlloc();
  AVFrame frame = AVFrameAlloc();
  scope::ScopeExit release([&] {
    AVFrameFree(&frame);
    AVFilterGraphFree(&graph);
  });
  AVFilterContext src, sink;
  ASSERT_FALSE(AVFilterGraphCreateFilter(
                   &src, AVFilterGetByName(GlobalCStr("abuffer")), GlobalCStr("in"),
                   GlobalCStr("sample_rate=48000:sample_fmt=fltp:channel_layout=mono:time_base=1/48000"),
                   nullptr, graph)
                   .err);
  ASSERT_FALSE(AVFilterGraphCreateFilter(&sink, AVFilterGetByName(GlobalCStr("abuffersink")),
                                         GlobalCStr("out"), CStr(), nullptr, graph)
                   .err);
  ASSERT_TRUE(src);
  ASSERT_TRUE(sink);

  // The endpoint lists own their names, so the names come from FFmpeg's allocator.
  AVFilterInOut outputs = AVFilterInoutAlloc();
  AVFilterInOut inputs = AVFilterInoutAlloc();
  // Covers an early exit. After a successful parse both lists are absent and these calls change
  // nothing.
  scope::ScopeExit freeLists([&] {
    AVFilterInoutFree(&inputs);
    AVFilterInoutFree(&outputs);
  });
  // The lists are named from the side of the existing graph: the source has an open output, called
  // "in", and the sink an open input, called "out". The unlabelled ends of the parsed chain
  // connect to these two default names.
  outputs.ptr->name = AVStrdup(GlobalCStr("in")).ptr;
  outputs.ptr->filter_ctx = src.ptr;
  inputs.ptr->name = AVStrdup(GlobalCStr("out")).ptr;
  inputs.ptr->filter_ctx = sink.ptr;

  CStr chain = ToCStr("anull");
  scope::ScopeExit freeChain([&] { chain.Free(); });
  const Status st = AVFilterGraphParsePtr(graph, chain, &inputs, &outputs, nullptr);
  ASSERT_FALSE(st.err) << st.err.Message();
  EXPECT_FALSE(inputs);
  EXPECT_FALSE(outputs);

  // Configuring checks the links and settles the formats, so it has to follow the parse and
  // precede any frame.
  ASSERT_FALSE(AVFilterGraphConfig(graph, nullptr).err);
  AVBuffersinkSetFrameSize(sink, 1024);
  ASSERT_FALSE(AVBuffersrcAddFrameFlags(src, AVFrame(), 0).err);  // end of input
  // No samples went in, so there is no short last frame to collect and the first request already
  // meets the end.
  EXPECT_TRUE(errors::Is(AVBuffersinkGetFrame(sink, frame).err, MakeAVError(AVErrorEOF)));
}

// Encodes a tenth of a second of silence to WAV and reads the length back.
TEST(Encode, WritesAFileThatReadsBack) {
  const fs::path path = Media::dir / "silence.wav";
  // 8000 / 10 / 160 gives 5 frames, which hold 800 samples or 1600 bytes.
  constexpr int kRate = 8000, kFrame = 160;
  AVFormatContext out;
  AVCodecContext enc;
  AVPacket pkt = AVPacketAlloc();
  AVFrame frame = AVFrameAlloc();
  scope::ScopeExit release([&] {
    AVFrameFree(&frame);
    AVPacketFree(&pkt);
    AVCodecFreeContext(&enc);
    // Freeing an output context does not close its I/O context, so that is closed first. The test
    // sets pb to null after its own close, which keeps this from closing it twice.
    if (out) {
      AVIOContext pb(out.ptr->pb);
      if (pb) static_cast<void>(AVIOClose(pb));
      AVFormatFreeContext(out);
    }
  });
  // With neither format nor format name given, FFmpeg picks the muxer from the .wav extension.
  ASSERT_FALSE(AVFormatAllocOutputContext2(&out, {}, {}, PathText(path)).err);
  ASSERT_TRUE(out);
  const AVCodec codec = AVCodecFindEncoderByName(GlobalCStr("pcm_s16le"));
  ASSERT_TRUE(codec);
  EXPECT_EQ(codec.ptr, AVCodecFindEncoder(AVCodecID::AV_CODEC_ID_PCM_S16LE).ptr);
  enc = AVCodecAllocContext3(codec);
  enc.ptr->sample_rate = kRate;
  enc.ptr->sample_fmt = AV_SAMPLE_FMT_S16;
  // One tick is one sample, so a frame's pts is simply its first sample's number.
  enc.ptr->time_base = AVRational(1, kRate).value;
  AVChannelLayoutDefault(AVChannelLayout(&enc.ptr->ch_layout), 1);
  ASSERT_FALSE(AVCodecOpen2(enc, codec, nullptr).err);

  const AVStream stream = AVFormatNewStream(out, AVCodec());
  ASSERT_TRUE(stream);
  // Done after the encoder is opened, so that values settled by opening it reach the stream too.
  ASSERT_FALSE(AVCodecParametersFromContext(AVCodecParameters(stream.ptr->codecpar), enc).err);
  // Only a request: writing the header may choose another time base, which is why drain rescales
  // with the stream's current value.
  stream.ptr->time_base = enc.ptr->time_base;

  AVIOContext pb;
  ASSERT_FALSE(AVIOOpen(&pb, PathText(path), AVIO_FLAG_WRITE).err);
  ASSERT_TRUE(pb);
  out.ptr->pb = pb.ptr;
  ASSERT_FALSE(AVFormatWriteHeader(out, nullptr).err);

  // Writes out what the encoder has ready. A write error is returned in place of the encoder's
  // status and so fails the caller's check for EAGAIN or EOF.
  auto drain = [&] {
    Status st;
    while (!(st = AVCodecReceivePacket(enc, pkt)).err) {
      pkt.ptr->stream_index = stream.ptr->index;
      AVPacketRescaleTs(pkt, AVRational(enc.ptr->time_base), AVRational(stream.ptr->time_base));
      // The interleaved write takes over the packet's reference and leaves it blank, so no unref
      // is needed before the next receive.
      if (Status w = AVInterleavedWriteFrame(out, pkt); w.err) return w;
    }
    return st;
  };
  for (int i = 0; i < kRate / 10 / kFrame; ++i) {
    // Size, format and layout must be set before av_frame_get_buffer, which computes the
    // allocation from them. The unref at the end of each round resets them, so they are set again
    // every time.
    frame.ptr->nb_samples = kFrame;
    frame.ptr->format = AV_SAMPLE_FMT_S16;
    frame.ptr->sample_rate = kRate;
    ASSERT_EQ(av_channel_layout_copy(&frame.ptr->ch_layout, &enc.ptr->ch_layout), 0);
    ASSERT_EQ(av_frame_get_buffer(frame.ptr, 0), 0);
    av_samples_set_silence(frame.ptr->data, 0, kFrame, 1, AV_SAMPLE_FMT_S16);
    // Gives 0, 160, 320, 480 and 640.
    frame.ptr->pts = std::int64_t{i} * kFrame;
    ASSERT_FALSE(AVCodecSendFrame(enc, frame).err);
    AVFrameUnref(frame);
    ASSERT_TRUE(errors::Is(drain().err, MakeAVError(AVErrorEAgain)));
  }
  ASSERT_FALSE(AVCodecSendFrame(enc, AVFrame()).err);
  ASSERT_TRUE(errors::Is(drain().err, MakeAVError(AVErrorEOF)));
  // The trailer completes the file through pb, so it must come before the close.
  ASSERT_FALSE(AVWriteTrailer(out).err);
  ASSERT_FALSE(AVIOClose(pb).err);
  out.ptr->pb = nullptr;
  EXPECT_TRUE(pb) << "AVIOClose takes the handle by value and leaves it to the caller";

  // Read back: 800 samples of 16-bit mono at 8 kHz.
  AVFormatContext in = openInput(path);
  ASSERT_TRUE(in);
  scope::ScopeExit closeIn([&] { AVFormatCloseInput(&in); });
  EXPECT_EQ(in.ptr->streams[0]->codecpar->sample_rate, kRate);
  std::int64_t bytes = 0;
  // Reuses the encoder's packet, which is blank after the last write.
  while (!AVReadFrame(in, pkt).err) {
    bytes += pkt.ptr->size;
    AVPacketUnref(pkt);
  }
  // 2 bytes times 800 samples is 1600, so header bytes must not be counted.
  EXPECT_EQ(bytes, 2 * kRate / 10);
}

// ---------------------------------------------------------------------------
// Texts, packets and layouts

TEST(Texts, OwnershipOfReturnedTexts) {
  EXPECT_FALSE(AVStrdup(CStr()));
  CStr copy = AVStrdup(GlobalCStr("abuffer"));
  // The duplicate comes from FFmpeg's allocator, and the flag records that for its release.
  EXPECT_TRUE(copy.avFree);
  EXPECT_EQ(copy.String(), "abuffer");
  copy.Free();

  // This name is FFmpeg's own constant text, so the test does not free it.
  const CStr name = AVGetSampleFmtName(AVSampleFormat::AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(name.String(), "fltp");
  EXPECT_FALSE(name.avFree);
  EXPECT_FALSE(name.dontFree);
  // NONE lies below the first format and NB just past the last; neither has a name.
  EXPECT_FALSE(AVGetSampleFmtName(AVSampleFormat::AV_SAMPLE_FMT_NONE));
  EXPECT_FALSE(AVGetSampleFmtName(AVSampleFormat::AV_SAMPLE_FMT_NB));
}

TEST(Texts, BuffersFilledByFFmpeg) {
  CStr buf = AllocCStr(64);
  scope::ScopeExit freeBuf([&] { buf.Free(); });
  // The size passed must match the 64 bytes allocated, since FFmpeg writes into the buffer
  // directly.
  EXPECT_EQ(AVStrerror(AVERROR(ENOENT), buf, 64).code, 0);
  EXPECT_EQ(buf.String(), "No such file or directory");

  ::AVChannelLayout native{};
  AVChannelLayoutDefault(AVChannelLayout(&native), 2);
  const Status st = AVChannelLayoutDescribe(AVChannelLayout(&native), buf, 64);
  // Success is the length of the description and not 0, so a caller must test for negative values.
  EXPECT_GT(st.code, 0);
  EXPECT_EQ(buf.String(), "stereo");
  av_channel_layout_uninit(&native);
}

TEST(Packet, AllocateRescaleUnref) {
  AVPacket pkt = AVPacketAlloc();
  scope::ScopeExit release([&] { AVPacketFree(&pkt); });
  ASSERT_FALSE(AVNewPacket(pkt, 16).err);
  EXPECT_EQ(pkt.ptr->size, 16);
  pkt.ptr->pts = 1000;
  pkt.ptr->duration = 20;
  // 1000 ticks of 1/1000 s are one second, or 48000 ticks of 1/48000 s; 20 ms become 20 * 48 =
  // 960.
  AVPacketRescaleTs(pkt, AVRational(1, 1000), AVRational(1, 48000));
  EXPECT_EQ(pkt.ptr->pts, 48000);
  EXPECT_EQ(pkt.ptr->duration, 960);
  // Drops the payload and resets the fields but keeps the packet itself, which the guard still has
  // to free.
  AVPacketUnref(pkt);
  EXPECT_EQ(pkt.ptr->size, 0);
  EXPECT_EQ(pkt.ptr->data, nullptr);
}

TEST(Log, LevelIsSet) {
  // The level is global to the process, so it is put back for the tests that follow. EXPECT lets
  // the restore run even after a mismatch.
  const int before = av_log_get_level();
  AVLogSetLevel(AV_LOG_ERROR);
  EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
  AVLogSetLevel(before);
}

TEST(Free, ReleasesFFmpegMemory) {
  void* block = av_malloc(32);
  ASSERT_NE(block, nullptr);
  AVFree(block);
  // Null is accepted and does nothing, as with av_free.
  AVFree(nullptr);
}

}  // namespace
}  // namespace morvik
