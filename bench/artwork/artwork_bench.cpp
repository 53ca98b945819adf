// Benchmark driver for cover-art normalisation: ScaleCoverArt on one file,
// the PNG written out. With --stages it also reports how long decoding alone,
// decoding with scaling, and encoding take (to standard error). With --make it
// writes a synthetic photo-like input of any size, row by row, so that inputs
// far larger than memory-friendly tools can make are cheap to get.
//
//   artwork_bench IN OUT [--stages]
//   artwork_bench --make png|jpeg SIDE OUT
#include <zlib.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/artwork/artwork.h"
#include "platform/image/png.h"
#include "platform/image/row_decoder.h"
#include "platform/image/scale.h"
#include "platform/image/source.h"
#include "platform/scope/scope_exit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times come from the steady clock, so a change to the system's wall clock during a run can't
// distort them. The result keeps its fraction: 1500 microseconds give 1.5.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns 1 so that a caller can report and leave in one statement; the value travels up through
// stages or make to become the exit status. A wrong argument count in main ends with 2 instead.
int fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return 1;
}

// A side within the two limits is kept as it is; one outside them moves to the nearer limit.
std::uint32_t targetFor(std::uint32_t side) {
  return side < artwork::kMinCoverSide   ? artwork::kMinCoverSide
         : side > artwork::kMaxCoverSide ? artwork::kMaxCoverSide
                                         : side;
}

// Runs two separate passes over the file, then times the encoding of the second pass's picture.
// Returns 0, or 1 once a failure has been printed.
int stages(const std::string& in) {
  auto t = Clock::now();
  {
    // The inner scope releases this pass's source and decoder before the second pass opens its
    // own. The clock is already running, so opening the file counts towards the decode time.
    auto src = image::FileSource::Open(in);
    if (!src) return fail(src.error().Message());
    auto dec = image::OpenRowDecoder(**src);
    if (!dec) return fail(dec.error().Message());
    if (auto err = image::VerifyAllRows(**dec)) return fail(err.Message());
    std::fprintf(stderr, "decode %s %ux%u alone: %.1f ms\n", (*dec)->Info().name.c_str(),
                 (*dec)->Info().width, (*dec)->Info().height, msSince(t));
  }
  // The second pass opens the file again under a restarted clock. Both figures thus include
  // opening and decoding, and their difference is roughly the cost of scaling.
  t = Clock::now();
  auto src = image::FileSource::Open(in);
  if (!src) return fail(src.error().Message());
  auto dec = image::OpenRowDecoder(**src);
  if (!dec) return fail(dec.error().Message());
  const image::PictureInfo& info = (*dec)->Info();
  // The one target, taken from the width, serves as both output sides, so the result is square.
  const std::uint32_t target = targetFor(info.width);
  auto scaler = image::Scaler::New(info.width, info.height, info.format, target, target);
  if (!scaler) return fail(scaler.error().Message());
  if (auto err = (*dec)->Start()) return fail(err.Message());
  for (std::uint32_t y = 0; y < info.height; ++y) {
    // The scaler supplies the buffer and the decoder fills it, so no row is copied in between.
    // Each NextRow must be paired with one ReadRow, for all info.height rows, before Finish is
    // called.
    auto row = (*scaler)->NextRow();
    if (!row) return fail(row.error().Message());
    if (auto err = (*dec)->ReadRow(*row)) return fail(err.Message());
  }
  auto scaled = (*scaler)->Finish();
  if (!scaled) return fail(scaled.error().Message());
  std::fprintf(stderr, "decode and scale to %u: %.1f ms\n", target, msSince(t));
  t = Clock::now();
  auto png = image::EncodePNG(*scaled);
  if (!png) return fail(png.error().Message());
  std::fprintf(stderr, "encode: %.1f ms (%zu bytes)\n", msSince(t), png->size());
  return 0;
}

// A smooth colour field with fine noise on top: it compresses about as badly
// as a photograph (the noise is a fixed xorshift sequence, so inputs repeat).
class Synthetic {
 public:
  // Holds one row rather than the picture: side 65535 needs 196605 bytes. The cast widens side
  // before the multiplication.
  explicit Synthetic(std::uint32_t side) : side_(side), row_(static_cast<std::size_t>(side) * 3) {}
  // The pointer refers to row_, which the next call overwrites. The noise state runs on from call
  // to call, so a repeatable picture needs a new object and rows requested in order from 0.
  const std::uint8_t* Row(std::uint32_t y) {
    const double fy = static_cast<double>(y) / side_;
    for (std::uint32_t x = 0; x < side_; ++x) {
      // fx and fy lie in [0, 1), so the colour field has the same shape at any side length.
      const double fx = static_cast<double>(x) / side_;
      // Each base value lies between 38 and 218. The noise adds -12 to 12, which gives 26 to 230,
      // inside the range of a byte.
      const double base[3] = {128 + 90 * std::sin(6.1 * fx + 2.3 * fy),
                              128 + 90 * std::sin(4.7 * fy - 3.1 * fx), 128 + 90 * std::cos(5.3 * (fx + fy))};
      for (int c = 0; c < 3; ++c) {
        // The state advances once per channel, so red, green and blue get different noise.
        state_ ^= state_ << 13, state_ ^= state_ >> 7, state_ ^= state_ << 17;
        const double v = base[c] + static_cast<double>(state_ % 25) - 12;
        row_[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
    return row_.data();
  }

 private:
  std::uint32_t side_;
  std::vector<std::uint8_t> row_;
  // The seed must not be zero: xorshift maps zero to itself, and the noise would become a
  // constant.
  std::uint64_t state_ = 88172645463325252ull;
};

// Writes the high byte first, as PNG requires, whatever the host's byte order: 0x01020304 becomes
// 01 02 03 04.
void put32(std::FILE* f, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  std::fwrite(b, 1, 4, f);
}

// The length field counts the data alone, while the CRC covers type and data but not the length.
// IEND passes null and 0.
void putChunk(std::FILE* f, const char* type, const std::uint8_t* data, std::size_t n) {
  put32(f, static_cast<std::uint32_t>(n));
  std::fwrite(type, 1, 4, f);
  if (n > 0) std::fwrite(data, 1, n, f);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (n > 0) crc = crc32(crc, data, static_cast<uInt>(n));  // (a null buffer would restart the CRC)
  put32(f, static_cast<std::uint32_t>(crc));
}

int makePNG(std::uint32_t side, std::FILE* f) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::fwrite(kSignature, 1, sizeof(kSignature), f);
  // Width and height are both side, high byte first. Then come 8 bits per channel, colour type 2
  // (RGB), and zeros for compression, filter method and no interlacing.
  const std::uint8_t ihdr[13] = {static_cast<std::uint8_t>(side >> 24),
                                 static_cast<std::uint8_t>(side >> 16),
                                 static_cast<std::uint8_t>(side >> 8),
                                 static_cast<std::uint8_t>(side),
                                 static_cast<std::uint8_t>(side >> 24),
                                 static_cast<std::uint8_t>(side >> 16),
                                 static_cast<std::uint8_t>(side >> 8),
                                 static_cast<std::uint8_t>(side),
                                 8,
                                 2,
                                 0,
                                 0,
                                 0};
  putChunk(f, "IHDR", ihdr, sizeof(ihdr));
  z_stream zs{};
  // Level 1 is zlib's fastest compressing level; it keeps huge inputs quick to make, at the price
  // of a larger file.
  if (deflateInit(&zs, 1) != Z_OK) return fail("deflateInit");
  scope::ScopeExit end([&zs] { deflateEnd(&zs); });
  // raw is one filter byte plus one row. The size of out, 1 MiB, is also the upper limit for the
  // data of one IDAT chunk.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(side) * 3 + 1), out(1 << 20);
  Synthetic picture(side);
  // Runs deflate until it leaves room in out. A full buffer may mean more output is pending, and
  // Z_FINISH must be repeated until Z_STREAM_END.
  auto pump = [&](int flush) {
    int rc = Z_OK;
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&zs, flush);
      // zlib often holds input back and returns no bytes; the test avoids writing empty IDAT
      // chunks.
      if (out.size() - zs.avail_out > 0) putChunk(f, "IDAT", out.data(), out.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  for (std::uint32_t y = 0; y < side; ++y) {
    raw[0] = 0;  // no filter
    const std::uint8_t* row = picture.Row(y);
    std::copy(row, row + raw.size() - 1, raw.begin() + 1);
    // pump returns only after deflate has taken the whole row, so raw can be reused for the next
    // one.
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(raw.size());
    pump(Z_NO_FLUSH);
  }
  zs.avail_in = 0;
  // Without new input, this writes out what zlib still holds and the end of the stream; it must
  // come before IEND.
  pump(Z_FINISH);
  putChunk(f, "IEND", nullptr, 0);
  return 0;
}

int makeJPEG(std::uint32_t side, std::FILE* f) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);  // a failure ends the program, which is all a driver needs
  jpeg_create_compress(&cinfo);
  // The library writes to f but doesn't close it; make does that.
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = side;
  cinfo.image_height = side;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the quality follows because the
  // defaults would overwrite it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  Synthetic picture(side);
  for (std::uint32_t y = 0; y < side; ++y) {
    // libjpeg's row type isn't const, hence the cast; the compressor only reads the samples.
    JSAMPROW row[] = {const_cast<JSAMPROW>(picture.Row(y))};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 0;
}

int make(std::string_view format, const char* side, const char* path) {
  const long n = std::strtol(side, nullptr, 10);
  // Text without a leading number yields 0 and is refused. The checks precede fopen, so a bad call
  // doesn't truncate an existing file.
  if (n <= 0 || n > 65535 || (format != "png" && format != "jpeg"))
    return fail("usage: --make png|jpeg SIDE OUT");
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return fail(std::string("cannot write ") + path);
  const int rc = format == "png" ? makePNG(static_cast<std::uint32_t>(n), f)
                                 : makeJPEG(static_cast<std::uint32_t>(n), f);
  // Closing flushes buffered bytes, so a full disk may show up only here.
  if (std::fclose(f) != 0) return fail(std::string("cannot write ") + path);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // The make form is recognised only with exactly its three operands.
  if (argc == 5 && std::string_view(argv[1]) == "--make") return make(argv[2], argv[3], argv[4]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN OUT [--stages] | --make png|jpeg SIDE OUT\n", argv[0]);
    return 2;
  }
  // stages has already printed its error, so nothing is added here.
  if (argc > 3 && std::string_view(argv[3]) == "--stages" && stages(argv[1]) != 0) return 1;
  auto png = artwork::ScaleCoverArt(argv[1]);
  if (!png) return fail(png.error().Message());
  // Opened only after scaling has succeeded, so a failed run leaves an existing OUT as it was.
  // Binary mode prevents newline translation.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return out ? 0 : 1;
}
