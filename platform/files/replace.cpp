#include "platform/files/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/pending_record_internal.h"
#include "platform/scope/scope_exit.h"

namespace files {
namespace {

// As many links as the kernel itself follows before giving up with ELOOP.
constexpr int kMaxLinks = 40;

constexpr std::string_view kPartial = ".partial-XXXXXX";
constexpr std::string_view kPartialMark = ".partial-";
constexpr std::size_t kSuffixSize = kPartial.size() - kPartialMark.size();
constexpr std::string_view kSuffixChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Names tried before Create gives up, as mkstemp does after its own tries.
constexpr int kCreateTries = 100;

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

// Six characters for a temporary name, from the kernel's random source (or,
// where that fails, from the clock and a counter: uniqueness comes from the
// exclusive create either way).
std::string randomSuffix() {
  unsigned char bytes[kSuffixSize];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(::getpid());
    for (unsigned char& b : bytes) {
      x ^= x >> 33;
      x *= 0xFF51AFD7ED558CCDull;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kSuffixChars[b % kSuffixChars.size()];
  return suffix;
}

// Whether name is a temporary name that Create makes for stem (".NAME.partial-"):
// the stem and six characters of the suffix alphabet.
bool isPartialOf(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem) || name.size() != stem.size() + kSuffixSize) return false;
  return name.substr(stem.size()).find_first_not_of(kSuffixChars) == std::string_view::npos;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the leftovers of stem in dir: temporary files of runs that ended
// without removing them. One whose lock can be taken has no live writer (a
// writer holds it from before its name can be found until the file is renamed
// or gone); it is removed while the lock is held, and only when the name still
// names the file locked. Everything else is kept: own is this run's file, a
// locked one is being written, and anything that is no regular file, cannot be
// opened or cannot be locked at all is not touched. Best effort: a failure
// here fails nothing.
void removeLeftovers(const std::string& dir, std::string_view stem, std::string_view own) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  scope::ScopeExit closeDir([d] { ::closedir(d); });
  const int dirFd = ::dirfd(d);
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name == own || !isPartialOf(name, stem)) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    scope::ScopeExit closeFile([fd] { ::close(fd); });
    struct stat locked {};
    if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) continue;
    struct stat named {};
    if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, locked))
      continue;
    static_cast<void>(::unlinkat(dirFd, entry->d_name, 0));
  }
}

// Takes the exclusive lock on a file just created at path, waiting while a
// sweep of another run holds it. False when that sweep has removed the file
// meanwhile (path no longer names it): the caller makes a new one. Where the
// file system has no locks the file is used unlocked; no sweep can take it then.
bool lockNewFile(int fd, const std::string& path) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return true;
  }
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0) return true;
  return ::lstat(path.c_str(), &named) == 0 && sameFile(opened, named);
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
  const std::string stem = "." + std::string(name) + std::string(kPartialMark);
  for (int tries = 0;; ++tries) {
    if (tries == kCreateTries) return SystemError("open", path, EEXIST);
    std::string tempPath = std::string(prefix) + stem + randomSuffix();
    // Noted before the file exists, so that no moment passes in which a
    // fatal signal's handler would not know of it.
    const int slot = detail::RecordPending(tempPath);
    const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int err = errno;
      detail::ForgetPending(slot);
      if (err == EEXIST) continue;
      return SystemError("open", path, err);
    }
    if (!lockNewFile(fd, tempPath)) {
      ::close(fd);
      detail::ForgetPending(slot);
      continue;
    }
    // A second descriptor of the same open file keeps the lock while Commit
    // closes the first one before the rename.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd < 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(tempPath.c_str());
      detail::ForgetPending(slot);
      return SystemError("open", path, err);
    }
    file.fd_ = fd;
    file.lockFd_ = lockFd;
    file.slot_ = slot;
    file.tempPath_ = std::move(tempPath);
    break;
  }
  removeLeftovers(prefix.empty() ? std::string(".") : std::string(prefix), stem,
                  std::string_view(file.tempPath_).substr(prefix.size()));
  return file;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      tempPath_(std::exchange(other.tempPath_, std::string())),
      fd_(std::exchange(other.fd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      slot_(std::exchange(other.slot_, -1)),
      hasOldMode_(other.hasOldMode_),
      oldMode_(other.oldMode_),
      newMode_(other.newMode_) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    tempPath_ = std::exchange(other.tempPath_, std::string());
    fd_ = std::exchange(other.fd_, -1);
    lockFd_ = std::exchange(other.lockFd_, -1);
    slot_ = std::exchange(other.slot_, -1);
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
  release();
}

// After the temporary name is gone (renamed or removed): the note and then the
// lock, so that no sweep ever finds the name unlocked while this run owns it.
void PendingFile::release() {
  detail::ForgetPending(std::exchange(slot_, -1));
  if (lockFd_ >= 0) ::close(std::exchange(lockFd_, -1));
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
  release();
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
