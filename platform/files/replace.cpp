#include "platform/files/replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/scope/scope_exit.h"

namespace files {
namespace {

// As many links as the kernel itself follows before giving up with ELOOP.
constexpr int kMaxLinks = 40;

constexpr std::string_view kPartial = ".partial-XXXXXX";

// The text of the symbolic link at path.
errors::Result<std::string> readLink(const std::string& shown, const std::string& path) {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return SystemError("readlink", shown, errno);
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

// Everything of path up to and including its last "/", or "" for a bare name.
std::string_view dirPrefix(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The file that a write to path really reaches: symbolic links at the end of
// the path are followed, one after the other, up to the first name that is not
// a link (which may not exist yet: a dangling link's target is where the new
// file goes). A relative link is read from the directory that holds it. The
// result is not cleaned lexically, so ".." keeps its meaning under linked
// directories.
errors::Result<std::string> resolveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return SystemError("open", path, errno);
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (hops == kMaxLinks) return SystemError("open", path, ELOOP);
    auto link = readLink(path, current);
    if (!link) return link.error();
    if (link->empty()) return SystemError("open", path, ENOENT);
    current = link->front() == '/' ? *link : std::string(dirPrefix(current)) + *link;
  }
}

// Refuses an existing file that a direct write could not open for writing, or
// that is no regular file. A file without any write bit counts as read-only
// even for a caller (root) whom the system would let write it.
errors::Error checkReplaceable(const std::string& shown, const std::string& target, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return SystemError("open", shown, EISDIR);
  if (!S_ISREG(st.st_mode)) return PathError("open", shown, "not a regular file");
  if ((st.st_mode & 0222) == 0) return SystemError("open", shown, EACCES);
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return SystemError("open", shown, errno);
  return {};
}

// The process's umask, read without changing it (the kernel reports it in
// /proc/self/status); where that is not available, set and put back at once.
mode_t currentUmask() {
  if (auto status = ReadText("/proc/self/status", 1 << 20)) {
    constexpr std::string_view kKey = "\nUmask:";
    if (std::size_t at = status->find(kKey); at != std::string::npos) {
      const char* begin = status->c_str() + at + kKey.size();
      char* end = nullptr;
      const long mask = std::strtol(begin, &end, 8);
      if (end != begin && mask >= 0 && mask <= 0777) return static_cast<mode_t>(mask);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A write that would pass the file-size limit is refused before it starts, as
// it would otherwise stop half way (and raise SIGXFSZ, which ends the process
// unless it is ignored).
errors::Error checkSizeLimit(const std::string& shown, std::size_t size) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    return SystemError("write", shown, EFBIG);
  }
  return {};
}

// Writes all of content at the descriptor's offset, retrying interrupted and
// short writes.
errors::Error writeAll(int fd, std::string_view content, const std::string& shown) {
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", shown, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Closes fd; a failed close (a delayed write error on some file systems)
// is reported.
errors::Error closeChecked(int fd, const std::string& shown) {
  if (::close(fd) != 0 && errno != EINTR) return SystemError("close", shown, errno);
  return {};
}

// A file with more than one name is rewritten in place, so that every name
// keeps seeing the same file. The space is reserved first where the file
// system allows, so that a full disk fails the write before any byte changes.
errors::Error rewriteInPlace(const std::string& shown, const std::string& target, const struct stat& st,
                             std::string_view content) {
  if (auto err = checkReplaceable(shown, target, st)) return err;
  if (auto err = checkSizeLimit(shown, content.size())) return err;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", shown, errno);
  bool closed = false;
  scope::ScopeExit closeFile([&] {
    if (!closed) ::close(fd);
  });

  if (!content.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return SystemError("write", shown, errno);
  }
  if (auto err = writeAll(fd, content, shown)) return err;
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return SystemError("truncate", shown, errno);
  if (::fsync(fd) != 0) return SystemError("sync", shown, errno);
  closed = true;
  return closeChecked(fd, shown);
}

}  // namespace

errors::Result<PendingFile> PendingFile::Create(const std::string& path) {
  if (path.empty()) return SystemError("open", path, ENOENT);
  auto target = resolveTarget(path);
  if (!target) return target.error();

  const std::string_view prefix = dirPrefix(*target);
  std::string_view name = std::string_view(*target).substr(prefix.size());
  if (name.empty() || name == "." || name == "..") return SystemError("open", path, EISDIR);

  PendingFile file;
  file.target_ = *target;
  struct stat st {};
  if (::stat(target->c_str(), &st) == 0) {
    if (auto err = checkReplaceable(path, *target, st)) return err;
    file.hasOldMode_ = true;
    file.oldMode_ = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return SystemError("open", path, errno);
  }
  file.newMode_ = 0666 & ~currentUmask();

  // ".NAME.partial-XXXXXX" must itself be a valid name: a long NAME is cut,
  // at a character boundary.
  constexpr std::size_t kRoom = NAME_MAX - 1 - kPartial.size();
  if (name.size() > kRoom) {
    std::size_t cut = kRoom;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  std::string tmpl = std::string(prefix) + "." + std::string(name) + std::string(kPartial);
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // exclusive, mode 0600
  if (fd < 0) return SystemError("open", path, errno);
  file.fd_ = fd;
  file.tempPath_ = std::move(tmpl);
  return file;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      tempPath_(std::exchange(other.tempPath_, std::string())),
      fd_(std::exchange(other.fd_, -1)),
      hasOldMode_(other.hasOldMode_),
      oldMode_(other.oldMode_),
      newMode_(other.newMode_) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    tempPath_ = std::exchange(other.tempPath_, std::string());
    fd_ = std::exchange(other.fd_, -1);
    hasOldMode_ = other.hasOldMode_;
    oldMode_ = other.oldMode_;
    newMode_ = other.newMode_;
  }
  return *this;
}

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

errors::Error PendingFile::Commit() {
  if (fd_ < 0 || tempPath_.empty()) return PathError("commit", target_, "already committed or discarded");
  bool done = false;
  scope::ScopeExit discardOnFailure([&] {
    if (!done) Discard();
  });

  // The mode and owner of the file replaced now (it may have changed while
  // this one was written); a new file gets what a plain create would give it.
  mode_t mode = hasOldMode_ ? oldMode_ : newMode_;
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      // Only root may give a file away (and a member of the group change
      // it); otherwise the new file keeps its maker as owner. Before the
      // chmod, which a chown could otherwise strip of its set-id bits.
      [[maybe_unused]] const int ignored = ::fchown(fd_, st.st_uid, st.st_gid);
    }
  }
  if (::fchmod(fd_, mode) != 0) return SystemError("chmod", tempPath_, errno);
  if (::fsync(fd_) != 0) return SystemError("sync", tempPath_, errno);
  if (auto err = closeChecked(std::exchange(fd_, -1), tempPath_)) return err;
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    return SystemError("rename", tempPath_ + " " + target_, errno);
  }
  tempPath_.clear();
  done = true;

  // Make the rename itself durable. The new content is in place either way,
  // so a directory that cannot be synced does not fail the commit.
  const std::string dir = dirPrefix(target_).empty() ? std::string(".") : std::string(dirPrefix(target_));
  if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    static_cast<void>(::fsync(dirFd));
    ::close(dirFd);
  }
  return {};
}

errors::Error WriteFileAtomic(const std::string& path, std::string_view content) {
  auto target = resolveTarget(path);
  if (!target) return target.error();
  struct stat st {};
  if (::stat(target->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    return rewriteInPlace(path, *target, st, content);
  }
  auto pending = PendingFile::Create(path);
  if (!pending) return pending.error();
  if (auto err = checkSizeLimit(pending->TempPath(), content.size())) return err;
  if (auto err = writeAll(pending->Fd(), content, pending->TempPath())) return err;
  return pending->Commit();
}

}  // namespace files
