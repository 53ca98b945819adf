#include "platform/image/jpeg.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "platform/image/decoders_internal.h"
#include "platform/image/exif.h"

namespace image {
namespace {

// A progressive JPEG (or any in several scans) is only complete once its last
// scan is read, so libjpeg keeps every coefficient of the picture: 2 bytes a
// sample. More than this is refused rather than taken; it still admits every
// JPEG that fits the budget for pictures held whole (kMaxPixelBytes), CMYK
// without subsampling included.
constexpr std::uint64_t kMaxCoefficientBytes = 224ull << 20;
// As many scans as any encoder writes; a file with more is hostile.
constexpr int kMaxScans = 500;
constexpr std::size_t kInputBufferBytes = 64 * 1024;

// libjpeg reports an error by calling error_exit, which must not return. It
// jumps back to the guarded call that entered the library (see guarded()).
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
  (*cinfo->err->format_message)(cinfo, reinterpret_cast<ErrorManager*>(cinfo->err)->message);
  jumpOut(cinfo);
}

// Warnings (corrupt entropy data, premature end of data) stop the decode too:
// a damaged file is an error, not a partly grey picture.
void onMessage(j_common_ptr cinfo, int level) {
  if (level < 0) onError(cinfo);
}

void onProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    std::snprintf(reinterpret_cast<ErrorManager*>(cinfo->err)->message, JMSG_LENGTH_MAX,
                  "progressive JPEG image has more than %d scans", kMaxScans);
    jumpOut(cinfo);
  }
}

// Feeds libjpeg from the byte source, a buffer at a time.
struct InputManager {
  jpeg_source_mgr pub;
  detail::PeekedSource* src;
  std::vector<JOCTET> buffer;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
  auto* in = reinterpret_cast<InputManager*>(cinfo->src);
  auto n = in->src->Read(in->buffer);
  if (!n) {
    cinfo->err->msg_code = JERR_FILE_READ;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  }
  std::size_t got = *n;
  if (got == 0) {
    // The file ends early: the warning stops the decode (see onMessage).
    WARNMS(cinfo, JWRN_JPEG_EOF);
    in->buffer[0] = 0xFF;
    in->buffer[1] = JPEG_EOI;
    got = 2;
  }
  in->pub.next_input_byte = in->buffer.data();
  in->pub.bytes_in_buffer = got;
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  auto* in = reinterpret_cast<InputManager*>(cinfo->src);
  if (count <= 0) return;
  auto left = static_cast<std::size_t>(count);
  while (left > in->pub.bytes_in_buffer) {
    left -= in->pub.bytes_in_buffer;
    fillInput(cinfo);
  }
  in->pub.next_input_byte += left;
  in->pub.bytes_in_buffer -= left;
}

// Rows come from libjpeg's scanline interface. A baseline file keeps only a
// strip of rows in the library; a progressive one keeps its coefficients
// (bounded by kMaxCoefficientBytes).
class JPEGDecoder : public RowDecoder {
 public:
  static errors::Result<std::unique_ptr<RowDecoder>> Open(std::unique_ptr<detail::PeekedSource> src) {
    std::unique_ptr<JPEGDecoder> d(new JPEGDecoder(std::move(src)));
    if (auto err = d->open()) return err;
    return std::unique_ptr<RowDecoder>(std::move(d));
  }

  ~JPEGDecoder() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }

 private:
  errors::Error start() override {
    if (auto err = detail::CheckSides("jpeg", info_.width, info_.height)) return err;
    if (jpeg_has_multiple_scans(&cinfo_)) {
      std::uint64_t bytes = 0;
      for (int c = 0; c < cinfo_.num_components; ++c) {
        const jpeg_component_info& comp = cinfo_.comp_info[c];
        const auto blocks = [](JDIMENSION n, int factor) {
          return (static_cast<std::uint64_t>(n) + factor - 1) / factor * factor;
        };
        bytes += blocks(comp.width_in_blocks, comp.h_samp_factor) *
                 blocks(comp.height_in_blocks, comp.v_samp_factor) * sizeof(JBLOCK);
      }
      if (bytes > kMaxCoefficientBytes) {
        return errors::New(fmt::format(
            "jpeg: progressive image too large to decode ({}x{} needs {} MiB, limit {} MiB)", info_.width,
            info_.height, (bytes + (1 << 20) - 1) >> 20, kMaxCoefficientBytes >> 20));
      }
    }
    cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_RGB;
    progress_.progress_monitor = onProgress;
    cinfo_.progress = &progress_;
    if (!guarded([this] { jpeg_start_decompress(&cinfo_); })) return fail("decode");
    if (cinfo_.output_width != info_.width || cinfo_.output_height != info_.height ||
        cinfo_.output_components != (cmyk_ ? 4 : 3)) {
      return errors::New("jpeg: decode: unexpected output layout");
    }
    if (cmyk_) ink_.resize(static_cast<std::size_t>(info_.width) * 4);
    return {};
  }

  errors::Error readRow(std::span<std::uint8_t> row) override {
    JSAMPROW out = cmyk_ ? ink_.data() : row.data();
    JDIMENSION got = 0;
    if (!guarded([&] { got = jpeg_read_scanlines(&cinfo_, &out, 1); })) return fail("decode");
    if (got != 1) return errors::New("jpeg: decode: no more rows");
    if (cmyk_) {
      // libjpeg hands CMYK samples over as stored; in Adobe files they are
      // inverted (255 is no ink), so each channel times K over 255 gives RGB.
      for (std::uint32_t x = 0; x < info_.width; ++x) {
        const unsigned k = ink_[x * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
          row[x * 3 + c] = static_cast<std::uint8_t>((ink_[x * 4 + c] * k + 127) / 255);
        }
      }
    }
    return {};
  }

  errors::Error finish() override {
    if (!guarded([this] { jpeg_finish_decompress(&cinfo_); })) return fail("decode");
    return {};
  }

  explicit JPEGDecoder(std::unique_ptr<detail::PeekedSource> src) : src_(std::move(src)) {}

  errors::Error open() {
    cinfo_.err = jpeg_std_error(&err_.pub);
    err_.pub.error_exit = onError;
    err_.pub.emit_message = onMessage;
    if (!guarded([this] { jpeg_create_decompress(&cinfo_); })) return fail("cannot create decoder");
    created_ = true;
    input_.src = src_.get();
    input_.buffer.resize(kInputBufferBytes);
    input_.pub.init_source = initSource;
    input_.pub.fill_input_buffer = fillInput;
    input_.pub.skip_input_data = skipInput;
    input_.pub.resync_to_restart = jpeg_resync_to_restart;
    input_.pub.term_source = termSource;
    input_.pub.next_input_byte = nullptr;
    input_.pub.bytes_in_buffer = 0;
    cinfo_.src = &input_.pub;
    if (!guarded([this] {
          jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
          jpeg_read_header(&cinfo_, TRUE);
        })) {
      return fail("invalid header");
    }
    info_.width = cinfo_.image_width;
    info_.height = cinfo_.image_height;
    info_.format = PixelFormat::RGB8;
    info_.name = "jpeg";
    cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m != nullptr; m = m->next) {
      if (m->marker != JPEG_APP0 + 1 || m->data_length < sizeof(kExif) ||
          std::memcmp(m->data, kExif, sizeof(kExif)) != 0) {
        continue;
      }
      info_.orientation = ExifOrientation(std::span<const std::uint8_t>(m->data, m->data_length));
      break;
    }
    return {};
  }

  // Runs one call into libjpeg; false when the library reported an error. The
  // jump skips only libjpeg's frames and fn's, which own nothing.
  template <class F>
  bool guarded(F&& fn) {
    if (setjmp(err_.jump) != 0) return false;
    fn();
    return true;
  }

  errors::Error fail(const char* what) const {
    if (auto err = src_->Error()) return err;
    return errors::New(fmt::format("jpeg: {}: {}", what, err_.message));
  }

  std::unique_ptr<detail::PeekedSource> src_;
  jpeg_decompress_struct cinfo_{};
  ErrorManager err_{};
  InputManager input_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
  bool cmyk_ = false;
  std::vector<std::uint8_t> ink_;
};

}  // namespace

namespace detail {
errors::Result<std::unique_ptr<RowDecoder>> OpenJPEG(std::unique_ptr<PeekedSource> src) {
  return JPEGDecoder::Open(std::move(src));
}
}  // namespace detail

errors::Result<Image> DecodeJPEG(std::span<const std::uint8_t> bytes) try {
  MemorySource src(bytes);
  auto decoder = OpenRowDecoder(src);
  if (!decoder) return decoder.error();
  if ((*decoder)->Info().name != "jpeg") return errors::New("jpeg: not a JPEG file");
  return DecodeAllRows(**decoder);
} catch (const std::bad_alloc&) {
  return errors::New("jpeg: out of memory");
}

}  // namespace image
