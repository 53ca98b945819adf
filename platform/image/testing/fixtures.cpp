/*
 * Builds test pictures and encodes them in memory as PNG, JPEG and GIF, including variants an
 * ordinary encoder call would not give: a bare PNG header, Adam7 interlacing, CMYK, and an Exif
 * block to splice into a JPEG. Failures noticed here go to fail, which stops the program, so the
 * builders return plain values. The larger corner pictures are produced row by row, so their
 * pixels are not held whole; PNG chunks are written by hand around zlib's output.
 */
#include "platform/image/testing/fixtures.h"

#include <gif_lib.h>
#include <turbojpeg.h>
#include <zlib.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/image/png.h"

namespace image::testing {
namespace {

// A fixture that cannot be built is a broken test, not a case to handle: stop
// the test program with the reason.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fixture: %s\n", what.c_str());
  std::abort();
}

// Encodes tightly packed rows (a pitch of 0 tells TurboJPEG to work it out from the width). The
// null buffer makes the library allocate the output, which is copied and then given back with
// tjFree.
std::vector<std::uint8_t> compress(const std::uint8_t* pixels, int width, int height, int pixelFormat,
                                   int subsamp, int quality, int flags = 0) {
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj.get(), pixels, width, 0, height, pixelFormat, &jpeg, &size, subsamp, quality, flags) !=
      0) {
    fail(tjGetErrorStr2(tj.get()));
  }
  std::vector<std::uint8_t> out(jpeg, jpeg + size);
  tjFree(jpeg);
  return out;
}

// giflib's output callback; UserData is the vector handed to EGifOpen. Returning less than length
// would count as a failed write.
int writeToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

// Red rises from left to right, green from top to bottom, and blue mixes both, so a shifted,
// flipped or transposed picture differs from the right one. The translucent alpha is 0 at the top
// left pixel, so such a pattern includes a fully transparent one.
Image Pattern(std::uint32_t width, std::uint32_t height, PixelFormat format, bool translucent) {
  Image img = NewImage(width, height, format);
  const std::size_t c = img.Channels();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = img.Row(y) + x * c;
      // Scaled to reach 255 at the last column: width 23 gives 22 * 255 / 22. The max keeps a
      // picture one pixel wide from dividing by zero.
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
      p[2] = static_cast<std::uint8_t>((x * 31 + y * 17) & 0xFF);
      if (c == 4) p[3] = translucent ? static_cast<std::uint8_t>((x * 13 + y * 7) & 0xFF) : 255;
    }
  }
  return img;
}

Image Solid(std::uint32_t width, std::uint32_t height, PixelFormat format,
            std::span<const std::uint8_t> colour) {
  Image img = NewImage(width, height, format);
  const std::size_t c = img.Channels();
  // Relies on rows being packed without padding. colour needs at least as many entries as there
  // are channels; a fourth one is ignored for RGB.
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = colour[i % c];
  return img;
}

std::vector<std::uint8_t> PNGFile(const Image& img) {
  auto png = EncodePNG(img);
  if (!png) fail(png.error().Message());
  return *png;
}

std::vector<std::uint8_t> JPEGFile(const Image& rgb, int quality) {
  // The encoder is told to expect three bytes a pixel, so RGBA rows would be misread and run
  // together.
  if (rgb.format != PixelFormat::RGB8) fail("JPEG fixtures are RGB");
  return compress(rgb.pixels.data(), static_cast<int>(rgb.width), static_cast<int>(rgb.height), TJPF_RGB,
                  TJSAMP_420, quality);
}

std::vector<std::uint8_t> ProgressiveJPEGFile(const Image& rgb, int quality) {
  if (rgb.format != PixelFormat::RGB8) fail("JPEG fixtures are RGB");
  return compress(rgb.pixels.data(), static_cast<int>(rgb.width), static_cast<int>(rgb.height), TJPF_RGB,
                  TJSAMP_420, quality, TJFLAG_PROGRESSIVE);
}

std::vector<std::uint8_t> GreyJPEGFile(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, level);
  return compress(grey.data(), static_cast<int>(width), static_cast<int>(height), TJPF_GRAY, TJSAMP_GRAY, 95);
}

std::vector<std::uint8_t> CMYKJPEGFile(std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t, 4> ink) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = ink[i % 4];
  // Full resolution for all four components (4:4:4), and the ink values are passed on as given.
  return compress(samples.data(), static_cast<int>(width), static_cast<int>(height), TJPF_CMYK, TJSAMP_444,
                  95);
}

// Writes the parts in the order the format wants: version, screen descriptor with the shared
// palette, then for each frame an optional graphics control, the image descriptor and its lines.
// The first frame sets the screen size. Each frame's indices must hold width * height entries.
std::vector<std::uint8_t> GIFFile(std::span<const GIFFrame> frames) {
  if (frames.empty()) fail("a GIF needs a frame");
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, writeToVector, &error);
  if (gif == nullptr) fail(GifErrorString(error));
  // giflib copies the colour map into the file object, so this one stays ours to free.
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> palette(GifMakeMapObject(256, nullptr),
                                                                     GifFreeMapObject);
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<std::uint8_t>(i);
    // The colour depends on the index alone, so the expected pixel can be computed from the
    // frame's indices.
    palette->Colors[i] = GifColorType{GIFRed(v), GIFGreen(v), GIFBlue(v)};
  }
  auto check = [&](int rc) {
    if (rc == GIF_ERROR) fail(GifErrorString(gif->Error));
  };
  // Must come before the screen descriptor, which writes the signature; graphics control
  // extensions belong to GIF89a.
  EGifSetGifVersion(gif, true);
  check(EGifPutScreenDesc(gif, static_cast<int>(frames[0].width), static_cast<int>(frames[0].height), 8, 0,
                          palette.get()));
  for (const GIFFrame& f : frames) {
    if (f.transparent >= 0) {
      // The flag byte 1 says that a transparent index is present, the two zeros are the delay, and
      // the last byte is the index. The block applies to the image that follows it.
      GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
      check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control));
    }
    check(EGifPutImageDesc(gif, 0, 0, static_cast<int>(f.width), static_cast<int>(f.height), f.interlaced,
                           nullptr));
    // Interlaced frames are written in pass order.
    std::vector<std::uint32_t> order;
    if (f.interlaced) {
      // Start row and step of each pass. A height of 10 gives 0, 8, then 4, then 2, 6, then 1, 3,
      // 5, 7, 9.
      const std::uint32_t passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
      for (auto [start, step] : passes) {
        for (std::uint32_t y = start; y < f.height; y += step) order.push_back(y);
      }
    } else {
      for (std::uint32_t y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (std::uint32_t y : order) {
      // Copied because EGifPutLine takes a pointer it may write through, while the frame is const.
      std::vector<GifPixelType> line(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
      check(EGifPutLine(gif, line.data(), static_cast<int>(f.width)));
    }
  }
  // Closing frees gif, so the reason comes from error and not from gif->Error as in check.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) fail(GifErrorString(error));
  return out;
}

namespace {

// Most significant byte first, as PNG stores its numbers: 0x01020304 becomes 1, 2, 3, 4.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data, hence n + 4. The
// start of the type is kept as an index because the inserts may move the vector's storage.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n) {
  put32(out, static_cast<std::uint32_t>(n));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(n + 4))));
}

void cornerRow(std::uint8_t* row, std::uint32_t width, bool inCorner, const std::uint8_t (&corner)[3],
               const std::uint8_t (&rest)[3]) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // Half of an odd width is rounded down: with width 5 the corner covers 2 pixels.
    const std::uint8_t* c = inCorner && x < width / 2 ? corner : rest;
    std::copy_n(c, 3, row + x * 3);
  }
}

}  // namespace

// Gives only the 8-byte signature and the 25-byte IHDR chunk, 33 bytes in all, so a picture of any
// size can be declared without pixels behind it.
std::vector<std::uint8_t> PNGHeader(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  putChunk(out, "IHDR", ihdr.data(), ihdr.size());
  return out;
}

namespace {

// An 8-bit RGB or RGBA PNG whose rows come from row(y), one at a time, each
// written with the given filter type (0: none, 2: up); interlaced with Adam7
// when asked. Only a row and the file are held.
template <class RowFn>
std::vector<std::uint8_t> streamedPNG(std::uint32_t width, std::uint32_t height, std::size_t channels,
                                      bool interlaced, RowFn row) {
  std::vector<std::uint8_t> out = PNGHeader(width, height);
  // IHDR's data starts at byte 16, after the signature, length and type; width and height fill 16
  // to 23, which puts the bit depth at 24, the colour type at 25 and the interlace method at 28.
  out[24 + 1] = channels == 4 ? 6 : 2;  // colour type in IHDR
  out[24 + 4] = interlaced ? 1 : 0;     // interlace method
  // The changed fields invalidate the CRC, so it is cut off and computed anew over 17 bytes from
  // offset 12: 4 of type and 13 of data.
  out.resize(out.size() - 4);
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + 12, 17)));

  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * channels + 1), idat(1 << 20);
  z_stream zs{};
  if (deflateInit(&zs, 1) != Z_OK) fail("deflateInit");
  // Feeds input to deflate and writes whatever comes out as IDAT chunks of at most 1 MiB. A full
  // buffer means more output may be waiting, so it goes round again; when finishing it continues
  // until the stream reports its end. zlib often holds data back, and then no chunk is written.
  auto pump = [&](std::uint8_t* in, std::size_t n, int flush) {
    zs.next_in = in;
    zs.avail_in = static_cast<uInt>(n);
    int rc = Z_OK;
    do {
      zs.next_out = idat.data();
      zs.avail_out = static_cast<uInt>(idat.size());
      rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) fail("deflate");
      const std::size_t have = idat.size() - zs.avail_out;
      if (have > 0) putChunk(out, "IDAT", idat.data(), have);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  struct Pass {
    std::uint32_t y0, x0, dy, dx;
  };
  static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                    {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
  for (const Pass& pass : interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole)) {
    // A pass without pixels must add nothing, not even filter bytes: at width 4 the second pass
    // would start at column 4 and is skipped.
    if (width <= pass.x0 || height <= pass.y0) continue;
    for (std::uint32_t y = pass.y0; y < height; y += pass.dy) {
      // When interlaced, rows are not asked for in order, and some come up repeatedly (row 0 in
      // four passes), so the callback must be able to give any row at any time.
      const std::uint8_t* src = row(y);
      // Every row starts with its filter type; 0 stores the samples as they are, so no row depends
      // on the one before.
      line[0] = 0;
      std::size_t n = 1;
      for (std::uint32_t x = pass.x0; x < width; x += pass.dx, n += channels) {
        std::copy_n(src + static_cast<std::size_t>(x) * channels, channels, line.begin() + n);
      }
      pump(line.data(), n, Z_NO_FLUSH);
    }
  }
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&zs);
  putChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

std::vector<std::uint8_t> InterlacedPNGFile(const Image& img) {
  return streamedPNG(img.width, img.height, img.Channels(), true,
                     [&](std::uint32_t y) { return img.Row(y); });
}

std::vector<std::uint8_t> CornerPNG(std::uint32_t side, const std::uint8_t (&corner)[3],
                                    const std::uint8_t (&rest)[3], bool interlaced) {
  // Two prepared rows serve the whole picture, which keeps even a very large side cheap.
  std::vector<std::uint8_t> top(static_cast<std::size_t>(side) * 3), bottom(top.size());
  cornerRow(top.data(), side, true, corner, rest);
  cornerRow(bottom.data(), side, false, corner, rest);
  return streamedPNG(side, side, 3, interlaced,
                     [&](std::uint32_t y) { return y < side / 2 ? top.data() : bottom.data(); });
}

std::vector<std::uint8_t> CornerJPEG(std::uint32_t width, std::uint32_t height,
                                     const std::uint8_t (&corner)[3], const std::uint8_t (&rest)[3]) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);  // a failure ends the test program
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows this buffer itself; the pointer and size are final only after
  // jpeg_finish_compress, and the memory is released with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality comes after,
  // or the defaults would replace it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    cornerRow(row.data(), width, y < height / 2, corner, rest);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Lays out the Exif prefix, a TIFF header in the chosen byte order and one directory, 44 bytes in
// all. The orientation is written without a range check, so values outside 1 to 8 can be produced
// too.
std::vector<std::uint8_t> ExifOrientationBlock(std::uint16_t orientation, bool bigEndian) {
  std::vector<std::uint8_t> out;
  for (char c : {'E', 'x', 'i', 'f', '\0', '\0', bigEndian ? 'M' : 'I', bigEndian ? 'M' : 'I'}) {
    out.push_back(static_cast<std::uint8_t>(c));
  }
  auto putShort = [&](std::uint16_t v) {
    const auto hi = static_cast<std::uint8_t>(v >> 8), lo = static_cast<std::uint8_t>(v);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  };
  // Two shorts, ordered to match the byte order: 8 becomes 00 00 00 08 in big endian and 08 00 00
  // 00 in little endian.
  auto putLong = [&](std::uint32_t v) {
    putShort(static_cast<std::uint16_t>(bigEndian ? v >> 16 : v));
    putShort(static_cast<std::uint16_t>(bigEndian ? v : v >> 16));
  };
  putShort(42);
  // Counted from the byte order mark, not from the Exif prefix before it.
  putLong(8);   // the first IFD follows the header
  putShort(2);  // two entries: a resolution unit, then the orientation
  // Each entry is a tag, type 3 (a short), a count of 1 and a four-byte value field; the short
  // fills its first half and a zero pads the rest. A reader has to step over this entry to reach
  // the orientation.
  putShort(0x0128), putShort(3), putLong(1), putShort(2), putShort(0);
  putShort(0x0112), putShort(3), putLong(1), putShort(orientation), putShort(0);
  putLong(0);  // no next IFD
  return out;
}

std::vector<std::uint8_t> WithAPP1(const std::vector<std::uint8_t>& jpeg,
                                   const std::vector<std::uint8_t>& payload) {
  if (jpeg.size() < 2 || payload.size() + 2 > 0xFFFF) fail("WithAPP1: bad input");
  // The segment length includes its own two bytes but not the marker, so a payload of 44 bytes is
  // stored as 46, and 65533 is the largest that fits.
  const std::size_t length = payload.size() + 2;
  const std::uint8_t marker[] = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length)};
  std::vector<std::uint8_t> out;
  out.reserve(jpeg.size() + sizeof(marker) + payload.size());
  // The segment goes directly after the start marker, ahead of everything else in the JPEG.
  out.push_back(jpeg[0]);  // SOI
  out.push_back(jpeg[1]);
  for (std::uint8_t b : marker) out.push_back(b);
  for (std::uint8_t b : payload) out.push_back(b);
  for (std::size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);
  return out;
}

}  // namespace image::testing
