// Where a decoder reads an encoded picture from: bytes in memory or an open
// file, read front to back, so a file need not be held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/errors/error.h"

namespace image {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills dst from the current position; fewer bytes than asked only at the
  // end (0 once the end is reached). A failure is kept for Error() as well.
  virtual errors::Result<std::size_t> Read(std::span<std::uint8_t> dst) = 0;
  // Another reader of the same bytes, from the start (an interlaced picture
  // is read several times at once).
  virtual errors::Result<std::unique_ptr<ByteSource>> Reopen() const = 0;
  // The first read failure, or none: a decoder that stops because its input
  // could not be read reports this rather than a damaged picture.
  errors::Error Error() const { return error_; }

 protected:
  errors::Error error_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  errors::Result<std::size_t> Read(std::span<std::uint8_t> dst) override;
  errors::Result<std::unique_ptr<ByteSource>> Reopen() const override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// A file opened for reading; failures read "open PATH: REASON" and
// "read PATH: REASON" (a directory: "read PATH: is a directory"). Another
// reader shares the open file, not the name, so it reads the same file even if
// the name is given to another meanwhile; a pipe has only the one reader.
class FileSource : public ByteSource {
 public:
  static errors::Result<std::unique_ptr<FileSource>> Open(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  errors::Result<std::size_t> Read(std::span<std::uint8_t> dst) override;
  errors::Result<std::unique_ptr<ByteSource>> Reopen() const override;

 private:
  FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  std::uint64_t offset_ = 0;
  bool positioned_ = true;
};

// Reads until dst is full or the source ends; gives the count read.
errors::Result<std::size_t> ReadFull(ByteSource& src, std::span<std::uint8_t> dst);

}  // namespace image
