// The output side: muxer, audio encoder, output file, tags and cover picture.
#include "internal/encoder/output_internal.h"

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "internal/encoder/encoder_internal.h"
#include "platform/files/paths.h"
#include "platform/image/png.h"
#include "platform/scope/scope_exit.h"

namespace encoder {

std::vector<muxerTag> buildMuxerTags(const std::string& number, const std::string& title,
                                     const std::string& artist, const std::string& album,
                                     const std::string& date, const std::string& comment) {
  std::vector<muxerTag> tags;
  if (!title.empty()) tags.push_back({"title", fmt::format("{}: {}", number, title)});
  if (!artist.empty()) tags.push_back({"artist", artist});
  if (!album.empty()) tags.push_back({"album", album});
  if (!date.empty()) tags.push_back({"date", date});
  if (!comment.empty()) tags.push_back({"comment", comment});
  if (!number.empty()) tags.push_back({"track", number});
  return tags;
}

errors::Error setDictOptions(morvik::AVDictionary* dict, const OptionMap* opts) {
  if (opts == nullptr) return {};
  for (const auto& [key, value] : *opts) {
    morvik::CStr k = morvik::ToCStr(key);
    morvik::CStr v = morvik::ToCStr(value);
    auto st = morvik::AVDictSet(dict, k, v, 0);
    k.Free();
    v.Free();
    if (st.err) {
      morvik::AVDictFree(dict);
      return errors::Wrap(fmt::format("failed to set option {}", key), st.err);
    }
  }
  return {};
}

errors::Result<morvik::AVDictionary> encoderOptions(const formatPreset& preset) {
  const OptionMap* opts = preset.encoderOpts.get();
  OptionMap withCutoff;
  if (preset.lowpassHz > 0) {
    withCutoff.reserve((opts ? opts->size() : 0) + 1);
    if (opts) withCutoff.insert(opts->begin(), opts->end());
    withCutoff["cutoff"] = fmt::format("{}", preset.lowpassHz);
    opts = &withCutoff;
  }
  morvik::AVDictionary dict;
  if (auto err = setDictOptions(&dict, opts)) return err;
  return dict;
}

errors::Error Encoder::State::openOutput() {
  // The finished episode is renamed onto the output path: when that names the
  // master itself (also through a link or another spelling; both are opened as
  // the paths they are), the recording would be lost.
  if (files::SameFile(outputPath, inputPath)) {
    return errors::New(fmt::format("output file {} is the input file", errors::Quote(outputPath)));
  }
  // A cover that cannot be embedded fails the run before any file is made.
  if (auto err = checkCover()) return err;

  // FFmpeg picks the muxer from the output's own name; the file it writes is
  // the temporary one (openOutputFile).
  morvik::CStr path = morvik::ToCStr(ffmpegFileURL(outputPath));
  scope::ScopeExit freePath([&] { path.Free(); });

  if (auto st =
          morvik::AVFormatAllocOutputContext2(&output.format, morvik::AVOutputFormat(), morvik::CStr(), path);
      st.err) {
    return errors::Wrap("failed to create output context", st.err);
  }

  auto codec = findOutputEncoder();
  if (!codec) return codec.error();

  morvik::AVStream stream = morvik::AVFormatNewStream(output.format, *codec);
  if (!stream) return errors::New("failed to create output stream");
  output.audioStreamIndex = stream.Index();

  if (auto err = configureOutputCodec(*codec, stream)) return err;

  if ((output.format.Oformat().Flags() & AVFMT_NOFILE) == 0) {
    if (auto err = openOutputFile()) return err;
  }

  if (auto err = setMuxerMetadata()) return err;
  if (preset.coverCapable && !coverArt.empty()) {
    if (auto err = addCoverStream()) return err;
  }
  if (auto err = writeHeader()) return err;
  if (output.coverStreamIndex >= 0) {
    if (auto err = writeCoverPacket()) return err;
  }
  return {};
}

errors::Error Encoder::State::checkCover() {
  if (!preset.coverCapable || coverArt.empty()) return {};
  auto dims = image::ReadPNGDimensions(coverArt);
  if (!dims) return errors::Wrap("failed to read cover dimensions", dims.error());
  output.coverWidth = dims->width;
  output.coverHeight = dims->height;
  return {};
}

// Makes the temporary file beside the output's target and opens the muxer's
// I/O on it. The context's url is changed to name that file, so that nothing in
// the muxer can reach the output path itself.
errors::Error Encoder::State::openOutputFile() {
  auto pending = files::PendingFile::Create(outputPath);
  if (!pending) return errors::Wrap("failed to open output file", pending.error());
  output.pending.emplace(std::move(*pending));

  morvik::CStr temp = morvik::ToCStr(ffmpegFileURL(output.pending->TempPath()));
  morvik::CStr url = morvik::AVStrdup(temp);  // the context frees its url with av_free
  temp.Free();
  if (!url) return errors::Wrap("failed to open output file", morvik::WrapErr(AVERROR(ENOMEM)));
  morvik::AVFree(output.format.Url().RawPtr());
  output.format.SetUrl(url);

  morvik::AVIOContext pb;
  if (auto st = morvik::AVIOOpen(&pb, output.format.Url(), AVIO_FLAG_WRITE); st.err) {
    return errors::Wrap("failed to open output file", st.err);
  }
  output.format.SetPb(pb);
  return {};
}

errors::Result<morvik::AVCodec> Encoder::State::findOutputEncoder() const {
  morvik::AVCodec codec;
  if (!preset.encoderName.empty()) {
    morvik::CStr name = morvik::ToCStr(preset.encoderName);
    codec = morvik::AVCodecFindEncoderByName(name);
    name.Free();
  }
  if (!codec) codec = morvik::AVCodecFindEncoder(preset.codecID);
  if (!codec) return errors::New(fmt::format("{} encoder not found", preset.name));
  return codec;
}

errors::Error Encoder::State::configureOutputCodec(morvik::AVCodec codec, morvik::AVStream stream) {
  output.codec = morvik::AVCodecAllocContext3(codec);
  if (!output.codec) return errors::New("failed to allocate encoder context");

  output.codec.SetBitRate(stereo ? preset.stereoBitrate : preset.monoBitrate);
  morvik::AVChannelLayoutDefault(output.codec.ChLayout(), stereo ? 2 : 1);
  output.codec.SetSampleRate(preset.sampleRate);
  output.codec.SetSampleFmt(preset.sampleFmt);
  output.codec.SetTimeBase(morvik::AVRational(1, static_cast<int>(preset.sampleRate)));

  auto opts = encoderOptions(preset);
  if (!opts) return opts.error();
  morvik::AVDictionary dict = *opts;
  scope::ScopeExit freeDict([&] { morvik::AVDictFree(&dict); });

  if (auto st = morvik::AVCodecOpen2(output.codec, codec, &dict); st.err) {
    return errors::Wrap("failed to open encoder", st.err);
  }
  if (auto st = morvik::AVCodecParametersFromContext(stream.Codecpar(), output.codec); st.err) {
    return errors::Wrap("failed to copy encoder parameters", st.err);
  }
  stream.SetTimeBase(output.codec.TimeBase());
  return {};
}

errors::Error Encoder::State::setMuxerMetadata() {
  auto tags = buildMuxerTags(metadata.EpisodeNumber, metadata.Title, metadata.Artist, metadata.Album,
                             metadata.Date, metadata.Comment);
  if (tags.empty()) return {};
  OptionMap map;
  for (auto& tag : tags) map.emplace(std::move(tag.Key), std::move(tag.Value));
  morvik::AVDictionary dict;
  if (auto err = setDictOptions(&dict, &map)) return err;
  output.format.SetMetadata(dict);  // the context owns it from here
  return {};
}

// The picture's size was read by checkCover.
errors::Error Encoder::State::addCoverStream() {
  morvik::AVStream stream = morvik::AVFormatNewStream(output.format, morvik::AVCodec());
  if (!stream) return errors::New("failed to create cover stream");

  morvik::AVCodecParameters par = stream.Codecpar();
  par.SetCodecType(morvik::AVMediaType::AVMEDIA_TYPE_VIDEO);
  par.SetCodecId(morvik::AVCodecID::AV_CODEC_ID_PNG);
  par.SetWidth(output.coverWidth);
  par.SetHeight(output.coverHeight);
  stream.SetDisposition(AV_DISPOSITION_ATTACHED_PIC);
  // The picture is the episode's front cover. FFmpeg's ID3 writer takes the
  // APIC picture type from the stream's "comment" (without it the type is 0,
  // "Other", which players looking for the front cover pass over); the MP4
  // writer's cover atom has no type and ignores it.
  const OptionMap pictureType{{"comment", "Cover (front)"}};
  morvik::AVDictionary metadata;
  if (auto err = setDictOptions(&metadata, &pictureType)) return err;
  stream.SetMetadata(metadata);  // freed with the format context
  output.coverStreamIndex = stream.Index();
  return {};
}

errors::Error Encoder::State::writeHeader() {
  morvik::AVDictionary opts;
  scope::ScopeExit freeOpts([&] { morvik::AVDictFree(&opts); });
  if (preset.name == "mp3") {
    const OptionMap id3{{"id3v2_version", "4"}};
    if (auto err = setDictOptions(&opts, &id3)) return err;
  }
  if (auto st = morvik::AVFormatWriteHeader(output.format, &opts); st.err) {
    return errors::Wrap("failed to write header", st.err);
  }
  return {};
}

errors::Error Encoder::State::writeCoverPacket() {
  morvik::AVPacket pkt = morvik::AVPacketAlloc();
  if (!pkt) return errors::New("failed to allocate cover packet");
  scope::ScopeExit freePkt([&] { morvik::AVPacketFree(&pkt); });

  // av_new_packet takes an int size; a larger picture cannot be sent.
  if (coverArt.size() > static_cast<std::size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
    return errors::Wrap("failed to allocate cover packet data", morvik::WrapErr(AVERROR(EINVAL)));
  }
  if (auto st = morvik::AVNewPacket(pkt, static_cast<std::int64_t>(coverArt.size())); st.err) {
    return errors::Wrap("failed to allocate cover packet data", st.err);
  }
  std::memcpy(pkt.Data(), coverArt.data(), coverArt.size());
  pkt.SetStreamIndex(output.coverStreamIndex);
  pkt.SetFlags(pkt.Flags() | AV_PKT_FLAG_KEY);
  if (auto st = morvik::AVInterleavedWriteFrame(output.format, pkt); st.err) {
    return errors::Wrap("failed to write cover packet", st.err);
  }
  return {};
}

}  // namespace encoder
