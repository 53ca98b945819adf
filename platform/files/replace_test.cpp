/*
 * Runs file replacement against a real file system and judges it by what is left behind: the
 * content, mode and owner under the real name, and the names in the directory. The fixture
 * supplies a temporary directory. Cases that change process-wide state or end the process run in a
 * forked child, which sends a text report back through a pipe for the parent to compare. Later
 * tests take flocks through descriptors of their own to stand in for another run, then let threads
 * race for one target.
 */
#include "platform/files/replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  // A failed read comes back as its message in angle brackets, so a comparison with the expected
  // content fails and shows why.
  auto text = files::ReadText(path);
  return text ? *text : "<" + text.error().Message() + ">";
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link gives its target's mode. The failure value 0xFFFF lies outside
  // 07777 and cannot equal a real mode.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// The names in dir, sorted: what is left there after a replacement.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  // The iterator includes dot files, so a leftover temporary file shows up here. A subdirectory
  // counts as one name and is not entered.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; the callers compare with sorted lists.
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

// Sets the umask for one test and puts the old one back.
class UmaskScope {
 public:
  // umask returns the old mask as it sets the new one. The mask belongs to the whole process, so
  // it also affects files made by other threads while this object lives.
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

// Runs body in a child process (for process-wide settings such as a file-size
// limit or a mount namespace) and gives what it reports: empty when all went
// as expected, else the first mismatch. A child that cannot set up its case
// reports "skip: ...".
std::string inChild(const std::function<std::string()>& body) {
  // After fork the child works on a copy of memory, so its findings must travel through the pipe;
  // variables it changes stay unchanged in the parent.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  // Unwritten stdio buffers are copied by fork; flushing first keeps the child from printing the
  // parent's pending output a second time.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    // Test assertions failing in here would be recorded in the child's copy of the test state, so
    // body returns its findings as text.
    const std::string report = body();
    // The child then leaves through _exit, without running destructors or exit handlers, so its
    // copy of the fixture is not torn down and it does not go on to run further tests.
    [[maybe_unused]] const ssize_t n = ::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own write end by now; while that stayed open, the loop below would
  // never see end of file.
  std::string report;
  char buf[512];
  // Reading comes before waitpid: a child whose report fills the pipe could not exit until someone
  // reads it.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The partial report follows the colon. A child that dies before writing one gives, for signal
  // 15, "child ended by signal 15: ".
  if (!WIFEXITED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status)) + ": " + report;
  return report;
}

// "" when got equals want, else a line saying what differs.
template <class T>
std::string mismatch(const std::string& what, const T& got, const T& want) {
  // Both values must have the same type T, so callers wrap literals in std::string. The values are
  // not printed, so T needs no more than ==.
  if (got == want) return "";
  return what + " differs";
}

class PendingFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir temp{"replace-test"};
  // Members are initialised in declaration order, so temp must stay above dir.
  const std::string dir = temp.Path();
};

TEST_F(PendingFileTest, CommitPutsTheNewFileInPlaceAndDiscardLeavesTheOldOne) {
  const std::string path = temp.Write("episode.mp3", "old episode");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  // Discard comes first: it leaves the old file in place, which the commit round then starts from.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "discard");
    auto pending = files::PendingFile::Create(path);
    ASSERT_TRUE(pending) << pending.error().Message();
    const std::string tempPath = pending->TempPath();
    EXPECT_EQ(fs::path(tempPath).parent_path(), fs::path(dir));
    EXPECT_TRUE(fs::path(tempPath).filename().string().starts_with(".episode.mp3.partial-")) << tempPath;
    EXPECT_EQ(modeOf(tempPath), 0600u) << "not readable by others while incomplete";
    EXPECT_EQ(pending->Target(), path);
    ASSERT_EQ(::write(pending->Fd(), "new", 3), 3);
    EXPECT_EQ(readAll(path), "old episode") << "the real name is untouched until the commit";

    if (commit) {
      // Create recorded 0640. Commit looks at the target again just before the rename, so the
      // later 0660 must win.
      ASSERT_EQ(::chmod(path.c_str(), 0660), 0);  // changed while the new file was written
      // An Error converts to true when it holds a failure, so ASSERT_FALSE here means that the
      // commit succeeded.
      ASSERT_FALSE(pending->Commit());
      EXPECT_EQ(readAll(path), "new");
      EXPECT_EQ(modeOf(path), 0660u) << "the replaced file's mode, not the temporary 0600";
      // A successful commit leaves no descriptor and an empty temporary path, so a second call is
      // refused before it touches any file.
      auto again = pending->Commit();
      EXPECT_EQ(again.Message(), "commit " + path + ": already committed or discarded");
    } else {
      pending->Discard();
      EXPECT_EQ(readAll(path), "old episode");
    }
    EXPECT_EQ(namesIn(dir), Names{"episode.mp3"});
  }
}

TEST_F(PendingFileTest, DestroyingOrMovingFromAPendingFileRemovesItsTemporaryFileOnce) {
  const std::string path = temp.File("new.opus");
  std::string tempPath;
  {
    auto pending = files::PendingFile::Create(path);
    ASSERT_TRUE(pending);
    // The move empties the source's path and descriptors, so when pending is destroyed it has
    // nothing to unlink or close.
    files::PendingFile moved = std::move(*pending);
    tempPath = moved.TempPath();
    EXPECT_TRUE(pending->TempPath().empty());
    // The Result returned by Create dies at the end of this statement; the file survives because
    // other has already taken it over.
    files::PendingFile other = std::move(*files::PendingFile::Create(temp.File("other.opus")));
    // Move assignment discards what the left side holds before taking over the right side, so one
    // of the two temporary files remains.
    other = std::move(moved);  // other's own temporary file goes now
    EXPECT_EQ(namesIn(dir).size(), 1u);
    EXPECT_EQ(other.TempPath(), tempPath);
  }
  EXPECT_TRUE(namesIn(dir).empty()) << "no file under the real name, no temporary file";
}

TEST_F(PendingFileTest, ANewFileGetsWhatACreateWouldGiveIt) {
  // The expected modes are 0644, 0640, 0666 and 0600.
  for (mode_t mask : {022, 027, 0, 077}) {
    SCOPED_TRACE(mask);
    UmaskScope umask(mask);
    // A new name for each mask, as an existing file would pass on its own mode instead. The number
    // is printed in decimal: 022 gives "new-18".
    const std::string path = temp.File("new-" + std::to_string(mask));
    ASSERT_FALSE(files::WriteFileAtomic(path, "x"));
    EXPECT_EQ(modeOf(path), 0666u & ~mask);
  }
}

TEST_F(PendingFileTest, TheReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  const std::string path = temp.Write("episode.md", "old");
  // These ids differ from root's, so Commit takes the branch that calls fchown. Without it the new
  // file would belong to the process that made it.
  ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  ASSERT_FALSE(files::WriteFileAtomic(path, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST_F(PendingFileTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // name, link text
    std::string target;                                      // the file that gets the text
    bool targetExists;
  } cases[] = {
      {"absolute", {{"abs.md", dir + "/real/abs.md"}}, "real/abs.md", true},
      {"relative", {{"sub/rel.md", "../real/rel.md"}}, "real/rel.md", true},
      {"chain", {{"a.md", "b.md"}, {"b.md", "real/chain.md"}}, "real/chain.md", true},
      {"dangling", {{"dangling.md", "real/new.md"}}, "real/new.md", false},
  };
  // symlink creates no parent directories, so sub must exist before the relative case puts its
  // link there.
  fs::create_directories(dir + "/sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.targetExists) {
      temp.Write(c.target, "old text that is longer");
      // 0604 is neither the temporary file's 0600 nor the 0644 of a new file, so it can only have
      // come from the replaced file.
      ASSERT_EQ(::chmod(temp.File(c.target).c_str(), 0604), 0);
    } else {
      // The dangling case has no target file, but its directory must exist: Create makes the
      // temporary file there and does not create directories.
      fs::create_directories(dir + "/real");
    }
    for (const auto& [name, text] : c.links) ASSERT_EQ(::symlink(text.c_str(), temp.File(name).c_str()), 0);
    // The write goes through the first link. In the chain case that is a.md, which leads to b.md
    // and from there to real/chain.md.
    const std::string path = temp.File(c.links.front().first);

    ASSERT_FALSE(files::WriteFileAtomic(path, "new text")) << path;
    for (const auto& [name, text] : c.links) {
      EXPECT_TRUE(fs::is_symlink(temp.File(name))) << name;
      EXPECT_EQ(fs::read_symlink(temp.File(name)).string(), text);
    }
    EXPECT_EQ(readAll(temp.File(c.target)), "new text");
    // The dangling case makes a new file, whose 0644 is 0666 less a umask of 022; the test relies
    // on being run with that umask.
    EXPECT_EQ(modeOf(temp.File(c.target)), c.targetExists ? 0604u : 0644u);
  }
  // Nothing but the links and their targets is left anywhere.
  EXPECT_EQ(namesIn(dir + "/real"), (Names{"abs.md", "chain.md", "new.md", "rel.md"}));
  EXPECT_EQ(namesIn(dir), (Names{"a.md", "abs.md", "b.md", "dangling.md", "real", "sub"}));
}

TEST_F(PendingFileTest, RefusesWhatADirectWriteCouldNotOpen) {
  const std::string readOnly = temp.Write("ro.md", "keep");
  // No write bit is left for anyone, which is refused even for root, so this case does not depend
  // on who runs the test.
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const std::string noBits = temp.Write("none.md", "keep");
  ASSERT_EQ(::chmod(noBits.c_str(), 0), 0);
  const std::string linkToReadOnly = temp.File("link.md");
  ASSERT_EQ(::symlink("ro.md", linkToReadOnly.c_str()), 0);
  const std::string hardReadOnly = temp.Write("ro-hard.md", "keep");
  ASSERT_EQ(::chmod(hardReadOnly.c_str(), 0444), 0);
  // The second name sends WriteFileAtomic down its in-place path, which must refuse a read-only
  // file just as Create does.
  ASSERT_EQ(::link(hardReadOnly.c_str(), temp.File("ro-hard-too.md").c_str()), 0);
  const std::string fifo = temp.File("fifo");
  // The type is checked from stat before the target is opened; opening a fifo for writing could
  // block until a reader came.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string loop = temp.File("loop");
  // A link to itself: resolving stops after 40 followed links and reports ELOOP.
  ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
  // A missing name alone is no error, since it may be a new file. Here the failure comes when the
  // temporary file is opened in a directory that does not exist.
  const std::string missingDir = temp.File("no/such/dir.md");
  const Names before = namesIn(dir);

  struct Case {
    std::string path, message;
  } cases[] = {
      {readOnly, "open " + readOnly + ": permission denied"},
      {noBits, "open " + noBits + ": permission denied"},
      {linkToReadOnly, "open " + linkToReadOnly + ": permission denied"},
      {hardReadOnly, "open " + hardReadOnly + ": permission denied"},
      {dir, "open " + dir + ": is a directory"},
      {dir + "/", "open " + dir + "/: is a directory"},
      {fifo, "open " + fifo + ": not a regular file"},
      {loop, "open " + loop + ": too many levels of symbolic links"},
      {missingDir, "open " + missingDir + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    auto created = files::PendingFile::Create(c.path);
    ASSERT_FALSE(created) << c.path;
    // The message names the path as the caller gave it: for link.md the link, not ro.md, and for
    // the missing directory the real name, not the temporary one.
    EXPECT_EQ(created.error().Message(), c.message);
    EXPECT_EQ(files::WriteFileAtomic(c.path, "new").Message(), c.message);
  }
  EXPECT_EQ(readAll(readOnly), "keep");
  EXPECT_EQ(readAll(noBits), "keep");
  EXPECT_EQ(readAll(hardReadOnly), "keep");
  EXPECT_EQ(namesIn(dir), before) << "a failed create leaves nothing";
}

TEST_F(PendingFileTest, ALongNameGetsATemporaryNameThatFits) {
  // 240 letters, three characters of two bytes and ".mp3" make 250 bytes, which is valid by itself
  // but too long once the dot and the 15-byte suffix are added (266).
  const std::string name = std::string(240, 'e') + "\xC3\xA9\xC3\xA9\xC3\xA9.mp3";  // 250 bytes
  const std::string path = temp.Write(name, "old");
  auto pending = files::PendingFile::Create(path);
  ASSERT_TRUE(pending) << pending.error().Message();
  // The name is cut to 255 - 1 - 15 = 239 bytes, so the temporary name takes 1 + 239 + 15 = 255,
  // exactly the limit.
  EXPECT_LE(fs::path(pending->TempPath()).filename().string().size(), 255u);
  ASSERT_EQ(::write(pending->Fd(), "new", 3), 3);
  ASSERT_FALSE(pending->Commit());
  EXPECT_EQ(readAll(path), "new");
  EXPECT_EQ(namesIn(dir), Names{name});
}

TEST_F(PendingFileTest, AHardLinkedFileIsRewrittenInPlace) {
  // The old text is longer on purpose: an in-place write that did not truncate would leave its
  // tail after "new text".
  const std::string path = temp.Write("episode.md", "old text, longer than the new one");
  const std::string other = temp.File("other-name.md");
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  ASSERT_FALSE(files::WriteFileAtomic(path, "new text"));
  EXPECT_EQ(readAll(path), "new text");
  EXPECT_EQ(readAll(other), "new text") << "the other name sees the new text too";
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // The same inode shows that the file was not replaced by a rename, which would have left
  // other-name.md with the old text.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(dir), (Names{"episode.md", "other-name.md"}));
}

// A write that fails part way, here at the file-size limit, leaves the old
// file as it was and no temporary file.
TEST_F(PendingFileTest, AWriteStoppedByTheFileSizeLimitLeavesTheOldFile) {
  const std::string path = temp.Write("episode.mp3", "old episode");
  const std::string hard = temp.Write("linked.md", "old linked");
  ASSERT_EQ(::link(hard.c_str(), temp.File("linked-too.md").c_str()), 0);
  const std::string big(64 * 1024, 'n');

  // The size limit and the handling of SIGXFSZ hold for the whole process, hence the child. With
  // the signal ignored, a write over the limit fails with EFBIG instead of ending the process.
  const std::string report = inChild([&]() -> std::string {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 8192, 8192 };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "skip: setrlimit failed";
    std::string out;

    // Writing through the descriptor, as an encoder does: it fails half way
    // and the pending file is dropped.
    {
      auto pending = files::PendingFile::Create(path);
      if (!pending) return "create: " + pending.error().Message();
      std::size_t written = 0;
      while (written < big.size()) {
        // The write that crosses the limit is cut short at 8192 bytes, and the next one fails,
        // which ends the loop.
        const ssize_t n = ::write(pending->Fd(), big.data() + written, big.size() - written);
        if (n < 0) break;
        written += static_cast<std::size_t>(n);
      }
      if (written != 8192) out += "wrote " + std::to_string(written) + " bytes before the limit; ";
    }
    // Whole-file writes over the limit, to a plain and to a hard-linked file.
    auto err = files::WriteFileAtomic(path, big);
    // WriteFileAtomic compares the size with the limit before writing. For a plain file the
    // message names the temporary path, whose suffix is random, so the end of the text is
    // compared; the linked file below is named as given.
    if (!err.Message().ends_with(": file too large")) out += "plain: " + err.Message() + "; ";
    err = files::WriteFileAtomic(hard, big);
    if (err.Message() != "write " + hard + ": file too large") out += "linked: " + err.Message() + "; ";
    return out;
  });
  // The skip has to be declared in the parent, as the child can only report that its setup failed.
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(readAll(path), "old episode");
  EXPECT_EQ(readAll(hard), "old linked");
  EXPECT_EQ(namesIn(dir), (Names{"episode.mp3", "linked-too.md", "linked.md"}));
}

// A full file system: a small tmpfs mounted in a mount namespace of a child
// process, so that nothing outlives the test.
TEST_F(PendingFileTest, AFullFileSystemLeavesTheOldFile) {
  const std::string mnt = temp.File("mnt");
  fs::create_directories(mnt);

  const std::string report = inChild([&]() -> std::string {
    // A mount namespace takes privileges that the test may not have, so a refusal skips the test.
    if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace";
    // This must come before the tmpfs is mounted: on a shared mount the new one would spread to
    // the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts not private";
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) return "skip: cannot mount a tmpfs";
    const std::string path = mnt + "/episode.md";
    const std::string hard = mnt + "/linked.md";
    for (const std::string& p : {path, hard}) {
      if (files::WriteFileAtomic(p, "old text")) return "cannot write " + p;
    }
    if (::link(hard.c_str(), (mnt + "/linked-too.md").c_str()) != 0) return "cannot link";
    // Four times the size of the whole file system, so neither write can fit.
    const std::string big(256 * 1024, 'n');

    std::string out;
    // The write fails part way, and destroying the PendingFile then removes its temporary file.
    auto err = files::WriteFileAtomic(path, big);
    if (!err.Message().ends_with(": no space left on device")) out += "plain: " + err.Message() + "; ";
    // Here the space is reserved before the first byte is written, so the failure comes while the
    // old text is still whole.
    err = files::WriteFileAtomic(hard, big);
    if (err.Message() != "write " + hard + ": no space left on device")
      out += "linked: " + err.Message() + "; ";
    // The contents are compared inside the child because its mount is not visible to the parent.
    out += mismatch("plain file", readAll(path), std::string("old text"));
    out += mismatch("linked file", readAll(hard), std::string("old text"));
    out += mismatch("names", namesIn(mnt), Names{"episode.md", "linked-too.md", "linked.md"});
    return out;
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

}  // namespace

namespace {

// An open descriptor holding flock on path, as a live writer's does.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // flock belongs to the open file, not to the process, so this separate open conflicts with a
    // PendingFile's lock even within one process. LOCK_NB makes a conflict fail at once instead of
    // waiting.
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    // Closing the descriptor drops the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool Locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// Whether another open file could take the lock of path now.
bool lockable(const std::string& path) { return HeldLock(path).Locked(); }

// Creating a pending file removes the leftovers of its own target that no one
// holds locked, and nothing else.
TEST_F(PendingFileTest, CreateRemovesUnlockedLeftoversOfItsTargetOnly) {
  const std::string path = temp.Write("episode.mp3", "old episode");
  // Dead01 has six characters of the suffix alphabet, as the names that Create makes do.
  temp.Write(".episode.mp3.partial-Dead01", "left by a killed run");
  temp.Write(".episode.mp3.partial-Dead02", "left by another");
  const std::string held = temp.Write(".episode.mp3.partial-Live01", "being written");
  // "notes" has five characters, not six; "Dead0!" below has six, but "!" is not in the alphabet.
  temp.Write(".episode.mp3.partial-notes", "not a name Create makes");
  temp.Write(".episode.mp3.partial-Dead0!", "not a name Create makes");
  temp.Write("episode.mp3.partial-Dead03", "no leading dot");
  temp.Write(".other.mp3.partial-Dead04", "another output's");
  // The name fits, but a directory is no regular file. The link below fits as well and is passed
  // over because the sweep does not follow links when it opens a name.
  fs::create_directory(temp.File(".episode.mp3.partial-Dir001"));
  const std::string outside = temp.Write("outside/kept.txt", "a link's target");
  fs::create_symlink(outside, temp.File(".episode.mp3.partial-Link01"));
  // Has to stay alive across Create, or the sweep would take Live01 for a leftover.
  HeldLock lock(held);
  ASSERT_TRUE(lock.Locked());

  auto pending = files::PendingFile::Create(path);
  ASSERT_TRUE(pending) << pending.error().Message();
  const std::string own = fs::path(pending->TempPath()).filename().string();
  Names want = {".episode.mp3.partial-Dead0!",
                ".episode.mp3.partial-Dir001",
                ".episode.mp3.partial-Link01",
                ".episode.mp3.partial-Live01",
                ".episode.mp3.partial-notes",
                ".other.mp3.partial-Dead04",
                "episode.mp3",
                "episode.mp3.partial-Dead03",
                "outside",
                own};
  // own ends in random characters, so its place in the order is not known beforehand.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(namesIn(dir), want);
  EXPECT_EQ(readAll(held), "being written");
  EXPECT_EQ(readAll(outside), "a link's target");
  // Nothing was written through the descriptor, so the commit puts an empty file in place of the
  // old episode.
  ASSERT_FALSE(pending->Commit());
  EXPECT_EQ(readAll(path), "");
}

// The temporary file is locked from Create until it is renamed or removed, so
// a second writer of the same target (another run) leaves it alone, and both
// commit.
TEST_F(PendingFileTest, ALivePendingFileIsLockedAndSurvivesAnotherWritersSweep) {
  const std::string path = temp.File("episode.mp3");
  auto first = files::PendingFile::Create(path);
  ASSERT_TRUE(first) << first.error().Message();
  const std::string firstTemp = first->TempPath();
  EXPECT_FALSE(lockable(firstTemp));
  ASSERT_EQ(::write(first->Fd(), "first", 5), 5);

  // This second Create sweeps the directory while the first file is locked; its attempt at the
  // lock fails at once and the file is kept.
  auto second = files::PendingFile::Create(path);
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_EQ(readAll(firstTemp), "first") << "a live file is not a leftover";
  ASSERT_EQ(::write(second->Fd(), "second", 6), 6);
  ASSERT_FALSE(first->Commit());
  EXPECT_EQ(readAll(path), "first");
  // The lock sits on the renamed file itself, so it can be taken once Commit has closed both of
  // its descriptors.
  EXPECT_TRUE(lockable(path)) << "the lock goes with the commit";
  // The last commit wins: its rename replaces the file that the first writer put in place.
  ASSERT_FALSE(second->Commit());
  EXPECT_EQ(readAll(path), "second");
  EXPECT_EQ(namesIn(dir), Names{"episode.mp3"});
}

// Writers of one target racing each other: each one's sweep runs while others
// are between making their file and locking it, and no commit ever finds its
// file taken away.
TEST_F(PendingFileTest, WritersRacingForOneTargetAllCommit) {
  const std::string path = temp.File("episode.md");
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // A true result is an error. A sweep may lock and remove a file that another thread has
        // made but not yet locked; Create notices that the name is gone and makes a new one, so 8
        // times 50 writes should give no failure.
        if (files::WriteFileAtomic(path, "text")) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(namesIn(dir), Names{"episode.md"});
}

// A signal that ends the process removes the temporary file first and still
// ends it with that signal; a signal ignored before stays ignored.
TEST_F(PendingFileTest, ASignalThatEndsTheProcessRemovesTheTemporaryFileFirst) {
  const std::string path = temp.Write("episode.mp3", "old episode");
  struct Case {
    int signal;
    bool ignoredBefore;
    std::string report;  // what the child's end looks like
  } cases[] = {
      {SIGUSR1, false, "child ended by signal " + std::to_string(SIGUSR1) + ": "},
      {SIGTERM, false, "child ended by signal " + std::to_string(SIGTERM) + ": "},
      {SIGABRT, false, "child ended by signal " + std::to_string(SIGABRT) + ": "},
      {SIGHUP, true, "survived"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const std::string report = inChild([&]() -> std::string {
      // SIGABRT would otherwise be able to leave a core file.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      // Must come before the handlers are set up, as that is when a signal already ignored is left
      // alone.
      if (c.ignoredBefore) ::signal(c.signal, SIG_IGN);
      // The full list is registered in each case, though one signal is raised.
      const int handled[] = {SIGUSR1, SIGTERM, SIGABRT, SIGHUP};
      files::RemovePendingFilesOnSignals(handled);
      auto pending = files::PendingFile::Create(path);
      if (!pending) return pending.error().Message();
      if (::write(pending->Fd(), "half an episode", 15) != 15) return "write failed";
      ::raise(c.signal);
      // Reached when the signal is ignored; the destructor then removes the file. In the other
      // cases the process ends inside raise and no destructor runs, so the handler must have done
      // it.
      return "survived";
    });
    EXPECT_EQ(report, c.report);
    // Checked in the parent once the child has ended, so what is seen here is what the signal left
    // on disk.
    EXPECT_EQ(readAll(path), "old episode");
    EXPECT_EQ(namesIn(dir), Names{"episode.mp3"});
  }
}

}  // namespace
