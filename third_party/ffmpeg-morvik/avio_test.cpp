// Custom I/O and buffer release through the registration table, driven by FFmpeg
// itself: demuxing and muxing WAV held in memory, a write failure and the size
// query as FFmpeg passes them on, FFmpeg's reads of what a read function
// returns, the callback slots of a context, and a buffer's release.
#include "third_party/ffmpeg-morvik/avio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/scope/scope_exit.h"
#include "third_party/ffmpeg-morvik/avio_internal.h"
#include "third_party/ffmpeg-morvik/helpers.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace morvik {
namespace {

constexpr int kRate = 8000;

// A file in memory with a position, served through read, write and seek functions.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;

  avioCallbacks Reader() {
    return {.read = [this](std::span<std::uint8_t> buf) -> std::int64_t {
              const std::size_t n = std::min(buf.size(), bytes.size() - pos);
              std::memcpy(buf.data(), bytes.data() + pos, n);
              pos += n;
              return static_cast<std::int64_t>(n);
            },
            .seek = Seek()};
  }

  avioCallbacks Writer() {
    return {.write = [this](std::span<const std::uint8_t> buf) -> std::int64_t {
              if (bytes.size() < pos + buf.size()) bytes.resize(pos + buf.size());
              std::memcpy(bytes.data() + pos, buf.data(), buf.size());
              pos += buf.size();
              return static_cast<std::int64_t>(buf.size());
            },
            .seek = Seek()};
  }

  AVIOSeekFunc Seek() {
    return [this](std::int64_t offset, int whence) -> std::int64_t {
      const auto size = static_cast<std::int64_t>(bytes.size());
      if (whence & AVSEEK_SIZE) return size;
      std::int64_t base = 0;
      switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
          break;
        case SEEK_CUR:
          base = static_cast<std::int64_t>(pos);
          break;
        case SEEK_END:
          base = size;
          break;
        default:
          return AVERROR(EINVAL);
      }
      if (base + offset < 0) return AVERROR(EINVAL);
      pos = static_cast<std::size_t>(base + offset);
      return base + offset;
    };
  }
};

// 16-bit mono samples at kRate: a ramp, so that every byte is checked.
std::vector<std::uint8_t> samples(int count) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint16_t>(i * 37);
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

void putLE(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A canonical 44-byte WAV header for 16-bit mono PCM, then the data.
std::vector<std::uint8_t> wav(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  const auto n = static_cast<std::uint32_t>(data.size());
  for (char c : std::string("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
  putLE(out, 36 + n, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  putLE(out, 16, 4);
  putLE(out, 1, 2);  // PCM
  putLE(out, 1, 2);  // mono
  putLE(out, kRate, 4);
  putLE(out, kRate * 2, 4);
  putLE(out, 2, 2);
  putLE(out, 16, 2);
  for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
  putLE(out, n, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

struct Demuxed {
  ::AVCodecID codec = AV_CODEC_ID_NONE;
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::uint8_t> payload;  // every packet's data, in order
};

// Opens file through a custom read context with avformat_open_input and reads
// every packet.
Demuxed demux(MemoryFile& file) {
  Demuxed d;
  auto io = AVIOAllocContext(4096, false, file.Reader());
  EXPECT_TRUE(io) << io.error().Message();
  if (!io) return d;
  scope::ScopeExit freeIO([&] { AVIOContextFree(*io); });

  AVFormatContext in(avformat_alloc_context());
  in.SetPb(io->ctx);
  scope::ScopeExit closeInput([&] { AVFormatCloseInput(&in); });
  if (auto st = AVFormatOpenInput(&in, CStr(), AVInputFormat(), nullptr); st.err) {
    ADD_FAILURE() << st.err.Message();
    return d;
  }
  EXPECT_EQ(in.NbStreams(), 1u);
  const ::AVCodecParameters* par = in.ptr->streams[0]->codecpar;
  d.codec = par->codec_id;
  d.sampleRate = par->sample_rate;
  d.channels = par->ch_layout.nb_channels;

  AVPacket pkt = AVPacketAlloc();
  scope::ScopeExit freePacket([&] { AVPacketFree(&pkt); });
  for (;;) {
    const Status st = AVReadFrame(in, pkt);
    if (errors::Is(st.err, MakeAVError(AVErrorEOF))) break;
    if (st.err) {
      ADD_FAILURE() << st.err.Message();
      break;
    }
    const auto* data = static_cast<const std::uint8_t*>(pkt.Data());
    d.payload.insert(d.payload.end(), data, data + pkt.Size());
    AVPacketUnref(pkt);
  }
  return d;
}

TEST(CustomIO, DemuxesAWavHeldInMemory) {
  const auto data = samples(kRate);  // one second
  MemoryFile file{wav(data)};
  const std::size_t before = RegistrationCount();

  const Demuxed d = demux(file);
  EXPECT_EQ(d.codec, AV_CODEC_ID_PCM_S16LE);
  EXPECT_EQ(d.sampleRate, kRate);
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.payload, data);
  // Releasing the context deleted its key.
  EXPECT_EQ(RegistrationCount(), before);
}

TEST(CustomIO, ContextsOnSeveralThreadsAtOnce) {
  // Each thread registers, reads through and releases its own contexts while the
  // others change the table.
  constexpr int kThreads = 4, kRounds = 20;
  const auto data = samples(kRate / 4);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        MemoryFile file{wav(data)};
        if (demux(file).payload == data) good.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), kThreads * kRounds);
}

// Muxes data as 16-bit mono WAV through a custom write context with the given
// functions, in four packets; gives the first failure of header, packets and
// trailer.
errors::Error muxWav(const std::vector<std::uint8_t>& data, avioCallbacks callbacks) {
  auto io = AVIOAllocContext(4096, true, std::move(callbacks));
  if (!io) return io.error();
  scope::ScopeExit freeIO([&] { AVIOContextFree(*io); });

  AVFormatContext out;
  const CStr wavName = GlobalCStr("wav");
  if (auto st = AVFormatAllocOutputContext2(&out, AVOutputFormat(), wavName, CStr()); st.err) return st.err;
  scope::ScopeExit freeOutput([&] { AVFormatFreeContext(out); });
  out.SetPb(io->ctx);  // FFmpeg leaves a custom pb open: freeIO releases it

  AVStream st = AVFormatNewStream(out, AVCodec());
  if (!st) return errors::New("no stream");
  ::AVCodecParameters* par = st.ptr->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_PCM_S16LE;
  par->sample_rate = kRate;
  av_channel_layout_default(&par->ch_layout, 1);
  st.SetTimeBase(AVRational(1, kRate));
  if (auto s = AVFormatWriteHeader(out, nullptr); s.err) return s.err;

  AVPacket pkt = AVPacketAlloc();
  scope::ScopeExit freePacket([&] { AVPacketFree(&pkt); });
  const std::size_t packetBytes = data.size() / 4;
  for (std::size_t off = 0; off + packetBytes <= data.size(); off += packetBytes) {
    if (auto s = AVNewPacket(pkt, static_cast<std::int64_t>(packetBytes)); s.err) return s.err;
    std::memcpy(pkt.Data(), data.data() + off, packetBytes);
    pkt.SetStreamIndex(0);
    pkt.SetPts(static_cast<std::int64_t>(off / 2));
    pkt.SetDts(pkt.Pts());
    pkt.SetDuration(static_cast<std::int64_t>(packetBytes / 2));
    if (auto s = AVInterleavedWriteFrame(out, pkt); s.err) return s.err;
  }
  return AVWriteTrailer(out).err;
}

TEST(CustomIO, MuxesIntoMemoryThroughAWriteCallback) {
  const auto data = samples(kRate / 2);  // four packets of 1000 samples
  MemoryFile file;
  const errors::Error err = muxWav(data, file.Writer());
  ASSERT_FALSE(err) << err.Message();

  ASSERT_GE(file.bytes.size(), 12u);
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.begin() + 4), "RIFF");
  // The trailer seeks back to fill in the RIFF size: the seek function served it.
  std::uint32_t riffSize = 0;
  std::memcpy(&riffSize, file.bytes.data() + 4, 4);
  EXPECT_EQ(riffSize, file.bytes.size() - 8);

  file.pos = 0;
  const Demuxed d = demux(file);
  EXPECT_EQ(d.codec, AV_CODEC_ID_PCM_S16LE);
  EXPECT_EQ(d.sampleRate, kRate);
  EXPECT_EQ(d.payload, data);
}

// A write function's failure reaches the muxer as its code: the mux fails with
// it rather than going on as if every byte had been written.
TEST(CustomIO, AFailingWriteFailsTheMuxWithItsCode) {
  int writes = 0;
  MemoryFile file;
  avioCallbacks callbacks = file.Writer();
  callbacks.write = [&](std::span<const std::uint8_t>) -> std::int64_t {
    ++writes;
    return AVERROR(ENOSPC);
  };
  const errors::Error err = muxWav(samples(kRate / 2), std::move(callbacks));
  EXPECT_GT(writes, 0);
  EXPECT_TRUE(errors::Is(err, MakeAVError(AVERROR(ENOSPC)))) << err.Message();
}

// avio_size asks the seek function with AVSEEK_SIZE and takes its answer.
TEST(CustomIO, TheSizeQueryReachesTheSeekFunction) {
  constexpr std::int64_t kSize = 123457;
  std::vector<int> whences;
  auto io = AVIOAllocContext(4096, false,
                             {.read = [](std::span<std::uint8_t>) -> std::int64_t { return 0; },
                              .seek = [&](std::int64_t, int whence) -> std::int64_t {
                                whences.push_back(whence);
                                // Nothing else is served, so no other way to the size works.
                                return whence == AVSEEK_SIZE ? kSize : AVERROR(ENOSYS);
                              }});
  ASSERT_TRUE(io) << io.error().Message();
  scope::ScopeExit freeIO([&] { AVIOContextFree(*io); });
  EXPECT_EQ(avio_size(io->ctx.ptr), kSize);
  EXPECT_EQ(whences, std::vector<int>{AVSEEK_SIZE});
}

TEST(CustomIO, ReadResultsAsFFmpegSeesThem) {
  constexpr int kSize = 4096;
  struct Case {
    const char* name;
    AVIOReadFunc read;
    int want;  // from the entry point, and from avio_read of the whole buffer
  };
  const Case cases[] = {
      {"no bytes is the end of the file", [](std::span<std::uint8_t>) { return 0; }, AVERROR_EOF},
      {"a full buffer",
       [](std::span<std::uint8_t> b) {
         std::fill(b.begin(), b.end(), 0xAB);
         return static_cast<std::int64_t>(b.size());
       },
       kSize},
      {"an FFmpeg code passes back", [](std::span<std::uint8_t>) { return AVERROR(EIO); }, AVERROR(EIO)},
      {"more bytes than the buffer holds", [](std::span<std::uint8_t> b) { return 2 * b.size(); },
       AVERROR_EXTERNAL},
      {"a count that int cannot hold", [](std::span<std::uint8_t>) { return (std::int64_t{1} << 32) + 1; },
       AVERROR_EXTERNAL},
      {"a code that int cannot hold", [](std::span<std::uint8_t>) { return -(std::int64_t{1} << 32); },
       AVERROR_EXTERNAL},
      {"an exception",
       [](std::span<std::uint8_t>) -> std::int64_t { throw std::runtime_error("read failed"); },
       AVERROR_EXTERNAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto io = AVIOAllocContext(kSize, false, {.read = c.read});
    ASSERT_TRUE(io) << io.error().Message();
    scope::ScopeExit freeIO([&] { AVIOContextFree(*io); });

    std::vector<std::uint8_t> buf(kSize);
    EXPECT_EQ(qzbAVIOReadPacket(KeyOpaque(io->key), buf.data(), kSize), c.want);
    EXPECT_EQ(avio_read(io->ctx.ptr, buf.data(), kSize), c.want);
    if (c.want == kSize) {
      EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xAB), kSize);
    }
  }
}

TEST(CustomIO, CallbackSlotsFollowTheFlags) {
  // The flags of the native function decide the slots, whatever is registered.
  MemoryFile file;
  const std::uintptr_t key = RegisterAVIOCallbacks({.read = file.Reader().read});
  scope::ScopeExit deleteKey([&] { DeleteRegistration(key); });
  auto* buffer = static_cast<unsigned char*>(av_malloc(4096));
  ::AVIOContext* noWrite = qzb_avio_alloc_context(buffer, 4096, 1, KeyOpaque(key), 1, 0, 0);
  ASSERT_NE(noWrite, nullptr);
  EXPECT_EQ(noWrite->read_packet, qzbAVIOReadPacket);
  EXPECT_EQ(noWrite->write_packet, nullptr);
  EXPECT_EQ(noWrite->seek, nullptr);
  EXPECT_EQ(noWrite->seekable, 0);
  qzb_avio_context_free(noWrite);

  // With the write flag but no write function, every write is answered with the
  // end of the file, which FFmpeg keeps as the context's error.
  buffer = static_cast<unsigned char*>(av_malloc(4096));
  ::AVIOContext* emptyWrite = qzb_avio_alloc_context(buffer, 4096, 1, KeyOpaque(key), 0, 1, 0);
  ASSERT_NE(emptyWrite, nullptr);
  EXPECT_EQ(emptyWrite->write_packet, qzbAVIOWritePacket);
  const std::uint8_t bytes[16] = {};
  avio_write(emptyWrite, bytes, sizeof bytes);
  avio_flush(emptyWrite);
  EXPECT_EQ(emptyWrite->error, AVERROR_EOF);
  qzb_avio_context_free(emptyWrite);
  qzb_avio_context_free(nullptr);  // nothing

  // The program's side sets the slots of the functions it is given.
  auto io = AVIOAllocContext(4096, false, {.read = file.Reader().read});
  ASSERT_TRUE(io) << io.error().Message();
  EXPECT_EQ(io->ctx.ptr->opaque, KeyOpaque(io->key));
  EXPECT_NE(io->ctx.ptr->read_packet, nullptr);
  EXPECT_EQ(io->ctx.ptr->write_packet, nullptr);
  EXPECT_EQ(io->ctx.ptr->seek, nullptr);
  AVIOContextFree(*io);
  EXPECT_FALSE(*io);
  AVIOContextFree(*io);  // a second release does nothing

  for (std::int64_t size : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 31}) {
    auto bad = AVIOAllocContext(size, false, {});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(errors::Is(bad.error(), MakeAVError(AVERROR(EINVAL)))) << size;
  }
}

TEST(CustomIO, AKeyThatIsNotLiveIsAnEmptyRegistration) {
  bool called = false;
  const std::uintptr_t deleted =
      RegisterAVIOCallbacks({.read = [&](std::span<std::uint8_t>) -> std::int64_t {
                               called = true;
                               return 1;
                             },
                             .write = [&](std::span<const std::uint8_t>) -> std::int64_t {
                               called = true;
                               return 1;
                             },
                             .seek = [&](std::int64_t, int) -> std::int64_t {
                               called = true;
                               return 0;
                             }});
  DeleteRegistration(deleted);
  EXPECT_FALSE(RegistrationLive(deleted));
  const std::uintptr_t buffer = RegisterAVBufferFree({.free = [&](void*, std::uint8_t*) { called = true; }});
  scope::ScopeExit deleteBuffer([&] { DeleteRegistration(buffer); });

  std::uint8_t buf[8];
  for (std::uintptr_t key : {std::uintptr_t{0}, deleted, buffer}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(qzbAVIOReadPacket(KeyOpaque(key), buf, sizeof buf), AVERROR_EOF);
    EXPECT_EQ(qzbAVIOWritePacket(KeyOpaque(key), buf, sizeof buf), AVERROR_EOF);
    EXPECT_EQ(qzbAVIOSeek(KeyOpaque(key), 0, SEEK_SET), AVERROR_EOF);
  }
  // An I/O key handed to the buffer release is not a release, and stays.
  const std::uintptr_t io = RegisterAVIOCallbacks({});
  qzbAVBufferFree(KeyOpaque(io), buf);
  EXPECT_TRUE(RegistrationLive(io));
  DeleteRegistration(io);
  qzbAVBufferFree(KeyOpaque(deleted), buf);
  EXPECT_FALSE(called);
  EXPECT_TRUE(RegistrationLive(buffer));
}

TEST(BufferRelease, RunsOnceWhenTheLastReferenceGoesAndDeletesTheKey) {
  struct Case {
    const char* name;
    bool withFree;
  };
  for (const Case& c : {Case{"with a release function", true}, Case{"without one", false}}) {
    SCOPED_TRACE(c.name);
    const std::size_t before = RegistrationCount();
    auto* data = static_cast<std::uint8_t*>(av_malloc(64));
    int calls = 0;
    int tag = 0;
    void* gotOpaque = nullptr;
    std::uint8_t* gotData = nullptr;
    avBufferFreeReg reg{.opaque = &tag};
    if (c.withFree) {
      reg.free = [&](void* opaque, std::uint8_t* d) {
        ++calls;
        gotOpaque = opaque;
        gotData = d;
        av_free(d);
      };
    }
    auto ref = AVBufferCreate(data, 64, reg, 0);
    ASSERT_TRUE(ref) << ref.error().Message();
    EXPECT_EQ(RegistrationCount(), before + 1);

    ::AVBufferRef* first = ref->ptr;
    ::AVBufferRef* second = av_buffer_ref(first);
    ASSERT_NE(second, nullptr);
    av_buffer_unref(&first);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(RegistrationCount(), before + 1);
    av_buffer_unref(&second);

    EXPECT_EQ(RegistrationCount(), before);
    if (c.withFree) {
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(gotOpaque, &tag);
      EXPECT_EQ(gotData, data);
    } else {
      av_free(data);
    }
  }
}

}  // namespace
}  // namespace morvik
