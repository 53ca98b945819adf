/*
 * Reads encoded bytes front to back from memory or a file descriptor, and opens further readers
 * that begin again at the first byte. File readers made by Reopen share one open file, so each
 * keeps its own offset and reads by position. Input that has no positions, such as a pipe, is read
 * in sequence and refuses a second reader. A file read error is kept and returned by later reads.
 */
#include "platform/image/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/files/files.h"

namespace image {

errors::Result<std::size_t> MemorySource::Read(std::span<std::uint8_t> dst) {
  // pos_ never passes the end, so the subtraction cannot wrap; at the end it gives 0.
  const std::size_t n = std::min(dst.size(), bytes_.size() - pos_);
  if (n > 0) std::memcpy(dst.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

errors::Result<std::unique_ptr<ByteSource>> MemorySource::Reopen() const try {
  // Only the view is copied, so the bytes must outlive this reader and the new one.
  return std::unique_ptr<ByteSource>(new MemorySource(bytes_));
} catch (const std::bad_alloc&) {
  return errors::New("image: out of memory");
}

errors::Result<std::unique_ptr<FileSource>> FileSource::Open(const std::string& path) try {
  // The object exists before the descriptor does, so a failed allocation cannot leak one; the
  // destructor skips -1.
  std::unique_ptr<FileSource> src(new FileSource(-1, path));
  src->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (src->fd_ < 0) return files::SystemError("open", path, errno);
  return src;
} catch (const std::bad_alloc&) {
  return errors::New("open " + path + ": out of memory");
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

errors::Result<std::unique_ptr<ByteSource>> FileSource::Reopen() const try {
  // A second reader of a pipe would take bytes from the first.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return files::SystemError("stat", path_, errno);
  if (!S_ISREG(st.st_mode)) return errors::New("read " + path_ + ": cannot be read more than once at a time");
  std::unique_ptr<FileSource> src(new FileSource(-1, path_));
  // The duplicate shares the kernel's file position, but the new reader's own offset_ starts at 0.
  src->fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (src->fd_ < 0) return files::SystemError("open", path_, errno);
  return std::unique_ptr<ByteSource>(std::move(src));
} catch (const std::bad_alloc&) {
  return errors::New("open " + path_ + ": out of memory");
}

errors::Result<std::size_t> FileSource::Read(std::span<std::uint8_t> dst) {
  if (error_) return error_;
  std::size_t done = 0;
  while (done < dst.size()) {
    // Positioned reads: readers that share the open file keep their own place.
    // A pipe has no place to keep, and is read as it comes.
    const ssize_t n = positioned_
                          ? ::pread(fd_, dst.data() + done, dst.size() - done, static_cast<off_t>(offset_))
                          : ::read(fd_, dst.data() + done, dst.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The first positioned read on a pipe fails before taking any bytes, so changing to plain
    // reads loses nothing.
    if (n < 0 && errno == ESPIPE && positioned_) {
      positioned_ = false;
      continue;
    }
    if (n < 0) {
      error_ = files::SystemError("read", path_, errno);
      return error_;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    offset_ += static_cast<std::uint64_t>(n);
  }
  return done;
}

errors::Result<std::size_t> ReadFull(ByteSource& src, std::span<std::uint8_t> dst) {
  std::size_t done = 0;
  while (done < dst.size()) {
    auto n = src.Read(dst.subspan(done));
    if (!n) return n.error();
    if (*n == 0) break;
    done += *n;
  }
  return done;
}

}  // namespace image
