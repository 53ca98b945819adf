// FFmpeg calling back into the program for custom I/O (read, write and seek on an
// AVIOContext) and for the release of a buffer that the program handed to FFmpeg
// (av_buffer_create).
//
// The functions are kept in a process-wide registration table under a non-zero
// key, and FFmpeg carries the key as its opaque value: the entry points
// (helpers.h) look the registration up by it on every call. A key that is not live
// (deleted, never issued, or of the other kind) is answered as an empty
// registration, so a late call never reaches released memory. Keys are never
// issued twice.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/errors/error.h"
#include "third_party/ffmpeg-morvik/structs.gen.h"

namespace morvik {

// Fills FFmpeg's buffer in place; gives the number of bytes placed in it (at most
// its size), 0 at the end of the data, or a negative FFmpeg code.
using AVIOReadFunc = std::function<std::int64_t(std::span<std::uint8_t> buf)>;
// Takes the bytes that FFmpeg wants written, in place; gives the number written or
// a negative FFmpeg code.
using AVIOWriteFunc = std::function<std::int64_t(std::span<const std::uint8_t> buf)>;
// Gives the new position, the size for AVSEEK_SIZE, or a negative FFmpeg code;
// whence is FFmpeg's value as it comes (SEEK_SET, SEEK_CUR, SEEK_END, AVSEEK_SIZE,
// possibly with AVSEEK_FORCE).
using AVIOSeekFunc = std::function<std::int64_t(std::int64_t offset, int whence)>;

// The functions of one custom I/O context; each may be empty.
struct avioCallbacks {
  AVIOReadFunc read = {};
  AVIOWriteFunc write = {};
  AVIOSeekFunc seek = {};
};

// Called with the registration's opaque and the buffer's data when FFmpeg drops
// the buffer's last reference.
using AVBufferFreeFunc = std::function<void(void* opaque, std::uint8_t* data)>;

struct avBufferFreeReg {
  AVBufferFreeFunc free = {};
  void* opaque = nullptr;
};

// The registration table. A registered function runs on whichever thread drives
// the context or drops the buffer, with no lock of the table held; the table
// itself may be used from any thread.
std::uintptr_t RegisterAVIOCallbacks(avioCallbacks callbacks);
std::uintptr_t RegisterAVBufferFree(avBufferFreeReg reg);
// Removes the entry; a key that is not live is ignored.
void DeleteRegistration(std::uintptr_t key);
// The key as FFmpeg's opaque value.
inline void* KeyOpaque(std::uintptr_t key) { return reinterpret_cast<void*>(key); }

// A custom I/O context and the key of its functions. A plain value like the
// handles: released only by AVIOContextFree.
struct CustomAVIOContext {
  AVIOContext ctx;
  std::uintptr_t key = 0;

  explicit operator bool() const { return static_cast<bool>(ctx); }
};

// Registers the callbacks and makes an I/O context over a new FFmpeg buffer of
// bufferSize bytes (1 to INT_MAX). A slot gets its entry point only when its
// function is set, so FFmpeg sees a context without a seek function as not
// seekable. writable is avio_alloc_context's write flag. FFmpeg never releases a
// context it did not open (avformat_close_input leaves a custom pb alone): the
// caller does, with AVIOContextFree, once nothing uses it any more.
errors::Result<CustomAVIOContext> AVIOAllocContext(std::int64_t bufferSize, bool writable,
                                                   avioCallbacks callbacks);

// Releases the context and its buffer, deletes the key and leaves io absent.
// Nothing for an absent io.
void AVIOContextFree(CustomAVIOContext& io);

// av_buffer_create over data with a release registered for it: when FFmpeg drops
// the last reference, reg.free (when set) runs once with reg.opaque and data, and
// the key is deleted. On failure nothing is registered and data stays the
// caller's.
errors::Result<AVBufferRef> AVBufferCreate(std::uint8_t* data, std::uint64_t size, avBufferFreeReg reg,
                                           std::int64_t flags);

}  // namespace morvik
