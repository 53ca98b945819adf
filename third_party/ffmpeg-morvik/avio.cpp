// The registration table, the I/O and buffer-release entry points, and the
// program's side of both.
#include "third_party/ffmpeg-morvik/avio.h"

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <variant>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "platform/scope/scope_exit.h"
#include "third_party/ffmpeg-morvik/avio_internal.h"
#include "third_party/ffmpeg-morvik/helpers.h"

namespace morvik {
namespace {

using Registration = std::variant<avioCallbacks, avBufferFreeReg>;

// Entries are shared, so an entry point copies a pointer under the read lock and
// calls the function after releasing it: a registration deleted meanwhile lives
// until that call returns.
struct Table {
  std::shared_mutex mu;
  std::unordered_map<std::uintptr_t, std::shared_ptr<const Registration>> entries;
  std::atomic<std::uintptr_t> next{1};
};

// Never destroyed: FFmpeg may release a buffer from a static destructor.
Table& table() {
  static Table* const t = new Table;
  return *t;
}

std::uintptr_t add(Registration reg) {
  auto entry = std::make_shared<const Registration>(std::move(reg));
  Table& t = table();
  const std::uintptr_t key = t.next.fetch_add(1, std::memory_order_relaxed);
  std::unique_lock lock(t.mu);
  t.entries.emplace(key, std::move(entry));
  return key;
}

std::shared_ptr<const Registration> find(void* opaque) {
  Table& t = table();
  std::shared_lock lock(t.mu);
  auto it = t.entries.find(reinterpret_cast<std::uintptr_t>(opaque));
  if (it == t.entries.end()) return nullptr;
  return it->second;
}

// The I/O functions registered under opaque; null when there are none.
std::shared_ptr<const avioCallbacks> findIO(void* opaque) {
  auto reg = find(opaque);
  if (reg == nullptr) return nullptr;
  const auto* io = std::get_if<avioCallbacks>(reg.get());
  if (io == nullptr) return nullptr;
  return std::shared_ptr<const avioCallbacks>(std::move(reg), io);
}

// Runs a registered I/O function. FFmpeg's frames cannot carry a C++ exception,
// so one ends here as an FFmpeg code.
template <class F>
std::int64_t callIO(F&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return AVERROR(ENOMEM);
  } catch (...) {
    return AVERROR_EXTERNAL;
  }
}

// A result narrowed to FFmpeg's int. A value that int cannot hold would change
// its meaning on the way (a failure could read as a byte count), so it becomes
// AVERROR_EXTERNAL, the code for a fault of the program's function.
int narrow(std::int64_t r) {
  if (r < INT_MIN || r > INT_MAX) return AVERROR_EXTERNAL;
  return static_cast<int>(r);
}

errors::Error noMemory() { return MakeAVError(AVERROR(ENOMEM)); }

}  // namespace

std::uintptr_t RegisterAVIOCallbacks(avioCallbacks callbacks) { return add(std::move(callbacks)); }

std::uintptr_t RegisterAVBufferFree(avBufferFreeReg reg) { return add(std::move(reg)); }

void DeleteRegistration(std::uintptr_t key) {
  std::shared_ptr<const Registration> gone;  // released after the lock
  Table& t = table();
  std::unique_lock lock(t.mu);
  auto it = t.entries.find(key);
  if (it == t.entries.end()) return;
  gone = std::move(it->second);
  t.entries.erase(it);
}

bool RegistrationLive(std::uintptr_t key) {
  Table& t = table();
  std::shared_lock lock(t.mu);
  return t.entries.contains(key);
}

std::size_t RegistrationCount() {
  Table& t = table();
  std::shared_lock lock(t.mu);
  return t.entries.size();
}

errors::Result<CustomAVIOContext> AVIOAllocContext(std::int64_t bufferSize, bool writable,
                                                   avioCallbacks callbacks) {
  if (bufferSize < 1 || bufferSize > INT_MAX) return MakeAVError(AVERROR(EINVAL));
  const int has_read = callbacks.read ? 1 : 0;
  const int has_write = callbacks.write ? 1 : 0;
  const int has_seek = callbacks.seek ? 1 : 0;

  auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<std::size_t>(bufferSize)));
  if (buffer == nullptr) return noMemory();
  scope::ScopeExit freeBuffer([&] { av_free(buffer); });

  const std::uintptr_t key = RegisterAVIOCallbacks(std::move(callbacks));
  scope::ScopeExit deleteKey([&] { DeleteRegistration(key); });

  ::AVIOContext* ctx = qzb_avio_alloc_context(buffer, static_cast<int>(bufferSize), writable ? 1 : 0,
                                              KeyOpaque(key), has_read, has_write, has_seek);
  if (ctx == nullptr) return noMemory();
  freeBuffer.Release();
  deleteKey.Release();
  return CustomAVIOContext{AVIOContext(ctx), key};
}

void AVIOContextFree(CustomAVIOContext& io) {
  if (!io) return;
  qzb_avio_context_free(io.ctx.ptr);
  DeleteRegistration(io.key);
  io = CustomAVIOContext();
}

errors::Result<AVBufferRef> AVBufferCreate(std::uint8_t* data, std::uint64_t size, avBufferFreeReg reg,
                                           std::int64_t flags) {
  const std::uintptr_t key = RegisterAVBufferFree(std::move(reg));
  ::AVBufferRef* buf = qzb_av_buffer_create(data, size, KeyOpaque(key), static_cast<int>(flags));
  if (buf == nullptr) {
    DeleteRegistration(key);
    return noMemory();
  }
  return AVBufferRef(buf);
}

}  // namespace morvik

// ---------------------------------------------------------------------------
// Entry points

extern "C" int qzbAVIOReadPacket(void* opaque, uint8_t* buf, int buf_size) {
  auto io = morvik::findIO(opaque);
  if (io == nullptr || !io->read) return AVERROR_EOF;
  const std::int64_t n = morvik::callIO([&] {
    return io->read(std::span<std::uint8_t>(buf, static_cast<std::size_t>(buf_size < 0 ? 0 : buf_size)));
  });
  if (n == 0) return AVERROR_EOF;
  // More bytes than the buffer holds would send FFmpeg reading past its end.
  if (n > buf_size) return AVERROR_EXTERNAL;
  return morvik::narrow(n);
}

extern "C" int qzbAVIOWritePacket(void* opaque, uint8_t* buf, int buf_size) {
  auto io = morvik::findIO(opaque);
  if (io == nullptr || !io->write) return AVERROR_EOF;
  const std::int64_t n = morvik::callIO([&] {
    return io->write(
        std::span<const std::uint8_t>(buf, static_cast<std::size_t>(buf_size < 0 ? 0 : buf_size)));
  });
  return morvik::narrow(n);
}

extern "C" int64_t qzbAVIOSeek(void* opaque, int64_t offset, int whence) {
  auto io = morvik::findIO(opaque);
  if (io == nullptr || !io->seek) return AVERROR_EOF;
  return morvik::callIO([&] { return io->seek(offset, whence); });
}

extern "C" void qzbAVBufferFree(void* opaque, uint8_t* data) {
  const auto key = reinterpret_cast<std::uintptr_t>(opaque);
  auto reg = morvik::find(opaque);
  const auto* release = reg ? std::get_if<morvik::avBufferFreeReg>(reg.get()) : nullptr;
  // A registration of the other kind is not this buffer's: its key stays.
  if (release == nullptr) return;
  if (release->free) {
    try {
      release->free(release->opaque, data);
    } catch (...) {
      // FFmpeg's frames cannot carry it; the buffer is gone either way.
    }
  }
  morvik::DeleteRegistration(key);
}
