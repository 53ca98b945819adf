// Writing a file aside and putting it in place only when it is complete, so that
// a failure, a cancel or a crash never leaves a half-written file under the real
// name, and whatever was there before stays untouched until the new file is whole.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/errors/error.h"

namespace files {

// A new file being written for `path`. Create makes ".NAME.partial-XXXXXX"
// exclusively, mode 0600, in the directory of the file that a write to path
// really reaches (a symbolic link is followed, so the link stays a link and its
// target is replaced). An existing target that may not be written (no write
// permission for the caller, or no write bit at all) is refused as a direct
// write would be: "open PATH: permission denied".
//
// Commit gives the file the mode (and, where the system allows, the owner and
// group) of the file it replaces, or 0666 less the umask for a new one, syncs
// it, closes it (a failed close fails the commit), renames it onto the target
// and syncs the directory. A PendingFile destroyed or discarded before Commit,
// or whose Commit failed, removes its temporary file. Only regular files are
// replaced: a directory or a device at the target is refused.
//
// The temporary file is held under an exclusive flock from its creation until
// it is renamed or removed. A process killed outright (SIGKILL, a power loss)
// leaves it behind unlocked, so Create also removes every other
// ".NAME.partial-XXXXXX" beside the target whose lock it can take: leftovers
// of runs that are gone, never the file of a run still writing it.
class PendingFile {
 public:
  static errors::Result<PendingFile> Create(const std::string& path);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // The temporary file's path; another writer (FFmpeg) may open it by name.
  const std::string& TempPath() const { return tempPath_; }
  // The open descriptor of the temporary file, for writing through it.
  int Fd() const { return fd_; }
  // The file that Commit replaces (path with links followed).
  const std::string& Target() const { return target_; }

  [[nodiscard]] errors::Error Commit();
  // Removes the temporary file now; also what the destructor does.
  void Discard();

 private:
  PendingFile() = default;
  void release();
  std::string target_;
  std::string tempPath_;
  int fd_ = -1;
  int lockFd_ = -1;  // holds the flock; the same open file as fd_
  int slot_ = -1;    // the note of tempPath_ for a fatal signal's handler
  bool hasOldMode_ = false;
  unsigned oldMode_ = 0;  // the replaced file's permission bits, when there was one
  unsigned newMode_ = 0;  // 0666 less the umask, for a new file
};

// Replaces the content of path with content through a PendingFile. A file with
// more than one hard link is instead rewritten in place (as editors do), so every
// name keeps seeing the same file; a read-only file is refused.
[[nodiscard]] errors::Error WriteFileAtomic(const std::string& path, std::string_view content);

// For a program's start: when one of signals ends the process, the temporary
// files of its live PendingFiles are removed first. For each signal that is not
// ignored now (one ignored stays ignored), a handler removes them, gives the
// signal its default action back and raises it again, so the process still ends
// with the signal's usual status. A handler installed later for one of them
// (an event loop's) that puts the earlier one back and raises the signal again
// reaches this one.
void RemovePendingFilesOnSignals(std::span<const int> signals);

}  // namespace files
