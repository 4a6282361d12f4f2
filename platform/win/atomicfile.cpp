/*
 * Reads files whole and replaces them whole under a lock. UpdateFile resolves links and picks one
 * of two lock routines; each locks, reads the current text, hands it to the editor and passes the
 * answer to ReplaceFile, which fills a temporary file and renames it over the target. The lock
 * lives in an Fd that closes only on return, so it still holds during the rename. The stamped
 * reads take no lock and compare the file's metadata before and after reading instead.
 */
#include "platform/win/atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>

#include "foundation/posixio.h"

namespace fs = std::filesystem;

namespace winfile {
namespace {

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and with it a flock
// that would outlast this process's own close.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  return RetryOnInterrupt([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

bool LockExclusive(int fd) {
  return RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX); }) == 0;
}

std::optional<std::string> ReadAll(int fd) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return std::nullopt;
  return ReadToEnd(fd);
}

}  // namespace

bool ReplaceFile(const std::string& pathText, std::string_view text, std::optional<mode_t> mode,
                 bool durable) {
  const fs::path path(pathText);
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  Fd fd;
  fs::path temp;
  for (int attempt = 0; attempt < 100 && fd.Get() < 0; ++attempt) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on "literal" + string&&.
    std::string name = ".";
    name += path.filename().string();
    name += ".tmp.";
    name += std::to_string(::getpid());
    name += '.';
    // The process id separates processes and the counter separates calls within one: for app.ini
    // in process 812 the first name is ".app.ini.tmp.812.1." and a random number. A name already
    // taken leads to another attempt; any other error ends the loop.
    name += std::to_string(++counter);
    name += '.';
    name += std::to_string(random());
    temp = path.parent_path() / name;
    // With a mode given, the file stays private to its owner until fchmod below sets the final
    // bits, which the umask would otherwise trim.
    fd.Reset(
        OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode ? 0600 : 0666));
    if (fd.Get() < 0 && errno != EEXIST) return false;
  }
  if (fd.Get() < 0) return false;
  const bool written = WriteAll(fd.Get(), text) && (!mode || ::fchmod(fd.Get(), *mode) == 0) &&
                       (!durable || ::fsync(fd.Get()) == 0);
  fd.Reset();
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

namespace {

// Inode numbers are unique only within one device, so both are compared.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool UpdateLockingTheFile(const fs::path& path, const Editor& edit) {
  for (;;) {
    bool created = false;
    Fd fd(OpenRetrying(path.c_str(), O_RDWR));
    if (fd.Get() < 0 && errno == ENOENT) {
      fd.Reset(OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666));
      if (fd.Get() < 0 && errno == EEXIST) continue;  // another writer made it first
      created = true;
    }
    if (fd.Get() < 0 || !LockExclusive(fd.Get())) return false;
    // A writer that held the lock before us may have renamed a new file over the one we opened.
    struct stat locked {};
    struct stat now {};
    if (::fstat(fd.Get(), &locked) != 0) return false;
    // A failed stat also starts over: the writer before us may have created the file and unlinked
    // it when its editor declined.
    if (::stat(path.c_str(), &now) != 0 || !SameFile(locked, now)) continue;

    // The editor gets nullopt only for a file made here and still empty; one that was already
    // there and empty gives an empty string.
    const std::optional<std::string> current =
        created && locked.st_size == 0 ? std::nullopt : ReadAll(fd.Get());
    if (!created && !current) return false;
    const std::optional<std::string> next = edit(current);
    if (!next) {
      if (created) ::unlink(path.c_str());  // leave no empty file behind
      return true;
    }
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
    return ReplaceFile(path, *next, locked.st_mode & 07777);
  }
}

// The lock file is never renamed over, so the lock needs no second check as in
// UpdateLockingTheFile.
bool UpdateWithLockFile(const fs::path& path, const Editor& edit) {
  const fs::path lockPath = path.string() + ".lock";
  Fd lock(OpenRetrying(lockPath.c_str(), O_RDWR | O_CREAT, 0666));
  if (lock.Get() < 0 || !LockExclusive(lock.Get())) return false;
  std::optional<mode_t> mode;
  // A set mode also records that the path exists, which tells an unreadable file from an absent
  // one below.
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  const std::optional<std::string> current = ReadWholeFile(path.string());
  if (mode && !current) return false;  // there but unreadable: do not write over it blindly
  const std::optional<std::string> next = edit(current);
  if (!next) return true;
  return ReplaceFile(path, *next, mode);
}

}  // namespace

namespace {

FileStamp StampFrom(const struct stat& st) {
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampFrom(st);
}

std::optional<StampedText> ReadStampedFile(const std::string& path) {
  // Not blocking, so that a named pipe in the file's place cannot stall the open.
  Fd fd(OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK));
  struct stat before {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &before) != 0 || !S_ISREG(before.st_mode))
    return std::nullopt;
  std::optional<std::string> text = ReadAll(fd.Get());
  struct stat after {};
  if (!text || ::fstat(fd.Get(), &after) != 0) return std::nullopt;
  // The earlier stamp goes with the text: the later one could label old bytes as the new version.
  const FileStamp stamp = StampFrom(before);
  return StampedText{stamp, std::move(*text), StampFrom(after) == stamp};
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  Fd fd(OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ReadAll(fd.Get());
}

bool UpdateFile(const std::string& path, LockOn lock, const Editor& edit) {
  // Follow a symbolic link, so the file it names is replaced rather than the link.
  std::error_code ec;
  // The weak form accepts a last part that does not exist yet, so new files work too. Callers
  // using a link and callers using the real name end up at the same lock.
  fs::path target = fs::weakly_canonical(fs::path(path), ec);
  if (ec) target = path;
  return lock == LockOn::TheFile ? UpdateLockingTheFile(target, edit)
                                 : UpdateWithLockFile(target, edit);
}

}  // namespace winfile
