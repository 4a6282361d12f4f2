#include "cli/privateoutput.h"

#include "cli/tempoutput.h"
#include "foundation/mbstring.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

mode_t CurrentUmask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

// The output's name as the folder's name carries it: cut, on a character's boundary, where the
// bytes around it would pass the folder's limit for a name, which the output itself may near.
std::string FolderStem(int parentFd, std::string name, std::size_t around) {
  const long max = ::fpathconf(parentFd, _PC_NAME_MAX);
  const std::size_t room =
      static_cast<std::size_t>(max > static_cast<long>(around) + 16 ? max : 255) - around;
  name.resize(Utf8PrefixLength(name, room));
  return name;
}

std::string UniquePart() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
  std::string s(6, 'X');
  for (char& c : s) c = kChars[pick(gen)];
  return s;
}

// Empties a folder reached by its descriptor; its entries cannot be links to follow, since
// unlinkat removes a link itself.
void RemoveEntries(int dirFd) {
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (::unlinkat(dirFd, e->d_name, 0) != 0 && errno == EISDIR)
      ::unlinkat(dirFd, e->d_name, AT_REMOVEDIR);
  }
  ::closedir(dir);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PrivateOutput::~PrivateOutput() {
  Discard();
}

bool PrivateOutput::Create(const std::string& output, std::string& error) {
  Discard();
  const fs::path target(output);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  output_ = output;
  outputName_ = target.filename().string();
  auto fail = [&](const std::string& what) {
    error = what + ": " + std::strerror(errno);
    Discard();
    return false;
  };
  if (outputName_.empty()) {
    errno = EISDIR;
    return fail("cannot create " + output);
  }
  parentFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parentFd_ < 0) return fail("cannot create " + output);

  // The permissions of the output it replaces (a link there is not followed), else those a new
  // file would have; never the special bits, which would make a program of another's audio.
  struct stat old {};
  mode_ = ::fstatat(parentFd_, outputName_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISREG(old.st_mode)
              ? old.st_mode & 0777
              : 0666 & ~CurrentUmask();

  // The name that IsTemporaryOutputName knows, so that a later listing passes it over, with the
  // writer that a later run asks about before it removes a leftover.
  const std::string writer = WriterToken();
  const std::size_t around = 1 + 1 + writer.size() + std::string(".XXXXXX.part").size();
  const std::string stem = "." + FolderStem(parentFd_, outputName_, around) + "." + writer + ".";
  int made = -1;
  for (int attempt = 0; attempt < 100 && made != 0; ++attempt) {
    dirName_ = stem + UniquePart() + ".part";
    made = ::mkdirat(parentFd_, dirName_.c_str(), 0700);
    if (made != 0 && errno != EEXIST) break;
  }
  if (made != 0) {
    dirName_.clear();
    return fail("cannot create " + output);
  }
  folderPath_ = (folder / dirName_).string();
  // What is at the name now must be the folder just made: this user's, private, not a link.
  dirFd_ = ::openat(parentFd_, dirName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (dirFd_ < 0 || ::fstat(dirFd_, &st) != 0) return fail("cannot create " + output);
  if (st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
    ::close(dirFd_);
    dirFd_ = -1;
    dirName_.clear();  // not ours: nothing there is removed
    errno = EPERM;
    return fail("cannot create " + output);
  }
  // Held while the folder is open: no other run takes it for a leftover.
  LockTemporaryOutput(dirFd_);

  fileName_ = outputName_;
  const int fd = ::openat(dirFd_, fileName_.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + output);
  ::fchmod(fd, mode_);
  ::close(fd);

  // The folder by its descriptor, so that a folder renamed or replaced by its name is not
  // followed; by its name only where the system has no such paths.
  const std::string byFd = "/proc/self/fd/" + std::to_string(dirFd_);
  struct stat viaProc {};
  writePath_ = ::stat(byFd.c_str(), &viaProc) == 0 && SameFile(viaProc, st)
                   ? byFd + "/" + fileName_
                   : folderPath_ + "/" + fileName_;
  return true;
}

bool PrivateOutput::Commit(std::string& error) {
  if (dirFd_ < 0) {
    error = "no file was written";
    return false;
  }
  const int fd = ::openat(dirFd_, fileName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    error = "cannot write " + output_ + ": " + std::strerror(errno ? errno : EINVAL);
    return false;
  }
  // The WMA writer makes its file anew, with a new file's permissions.
  ::fchmod(fd, mode_);
  ::close(fd);
  if (::renameat(dirFd_, fileName_.c_str(), parentFd_, outputName_.c_str()) != 0) {
    error = "cannot write " + output_ + ": " + std::strerror(errno);
    return false;
  }
  Discard();
  return true;
}

void PrivateOutput::Discard() {
  if (dirFd_ >= 0) {
    RemoveEntries(dirFd_);
    // Only when the name still names this folder: one put in its place is left alone.
    struct stat mine {
    }, there{};
    if (!dirName_.empty() && ::fstat(dirFd_, &mine) == 0 &&
        ::fstatat(parentFd_, dirName_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(mine, there))
      ::unlinkat(parentFd_, dirName_.c_str(), AT_REMOVEDIR);
    ::close(dirFd_);
  }
  if (parentFd_ >= 0) ::close(parentFd_);
  dirFd_ = parentFd_ = -1;
  dirName_.clear();
  fileName_.clear();
  writePath_.clear();
  folderPath_.clear();
}

void RemovePrivateOutputFolder(const std::string& folderPath) {
  if (folderPath.empty()) return;
  const fs::path p(folderPath);
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const int parentFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return;
  const std::string name = p.filename().string();
  const int dirFd =
      ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (dirFd >= 0 && ::fstat(dirFd, &st) == 0 && st.st_uid == ::geteuid()) {
    RemoveEntries(dirFd);
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
  }
  if (dirFd >= 0) ::close(dirFd);
  ::close(parentFd);
}
