#include "converter/control/ctempoutputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "foundation/errornumbers.h"
#include "foundation/mbstring.h"
#include "foundation/temporaryname.h"

namespace {

mode_t CurrentUmask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

std::string UniquePart() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
  std::string s(6, 'X');
  for (char& c : s) c = kChars[pick(gen)];
  return s;
}

// The output's name as the temporary name carries it: cut on a character's boundary where the
// bytes around it would pass the folder's limit for a name, which the output itself may near.
std::string Stem(int folderFd, std::string name, std::size_t around) {
  const long max = ::fpathconf(folderFd, _PC_NAME_MAX);
  const std::size_t limit = static_cast<std::size_t>(max > 64 ? max : 255);
  if (name.size() + around > limit) name.resize(Utf8PrefixLength(name, limit - around));
  return name;
}

}  // namespace

CTempOutputFile::~CTempOutputFile() {
  Remove();
  Reset();
}

std::string CTempOutputFile::Create(const std::string& output) {
  Remove();
  Reset();
  const std::filesystem::path target(output);
  m_strOutputName = target.filename().string();
  if (m_strOutputName.empty() || m_strOutputName == "." || m_strOutputName == "..") return output;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  m_parentFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_parentFd < 0) return output;

  // The permissions of the file it replaces (a link there is not followed), never its special
  // bits; else those a new file gets.
  struct stat old {};
  m_mode = ::fstatat(m_parentFd, m_strOutputName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(old.st_mode)
               ? old.st_mode & 0777
               : 0666 & ~CurrentUmask();

  // What a killed conversion left in the folder goes first: a file nobody writes any more.
  RemoveStaleTemporaryOutputs(m_parentFd);
  // The writer in the name says which process writes it, so that a later run knows a leftover.
  const std::string writer = WriterToken() + ".";
  const std::string suffix = ".part";
  const std::string stem =
      "." + Stem(m_parentFd, m_strOutputName, 1 + 1 + writer.size() + 6 + suffix.size()) + "." +
      writer;
  for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
    const std::string name = stem + UniquePart() + suffix;
    m_fd = ::openat(m_parentFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (m_fd >= 0) {
      m_strTempName = name;
      // Held until the file is put in place or removed: no other run takes it for a leftover.
      LockTemporaryOutput(m_fd);
    }
    if (m_fd < 0 && errno != EEXIST) break;
  }
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
    Reset();
    return output;
  }
  m_device = st.st_dev;
  m_inode = st.st_ino;
  ::fchmod(m_fd, m_mode);
  // The file by its descriptor: whatever is put at its name meanwhile, the encoder writes this
  // file. By its name only where the system has no such paths.
  const std::string byFd = "/proc/self/fd/" + std::to_string(m_fd);
  struct stat viaProc {};
  if (::stat(byFd.c_str(), &viaProc) == 0 && viaProc.st_dev == m_device &&
      viaProc.st_ino == m_inode)
    return byFd;
  return (folder / m_strTempName).string();
}

int CTempOutputFile::Place(OutputEnd end) {
  if (m_fd < 0) return 0;
  struct stat st {};
  const bool written = ::fstat(m_fd, &st) == 0 && st.st_size > 0;
  struct stat there {};
  const bool existed =
      ::fstatat(m_parentFd, m_strOutputName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
  if (end == OutputEnd::Failed && (existed || !written)) {
    Remove();
    Reset();
    return 0;
  }
  // An encoder may have changed the permissions on the way (clearing a read-only flag).
  ::fchmod(m_fd, m_mode);
  struct stat named {};
  int result = kErrorCannotCreateOutput;
  if (::fstatat(m_parentFd, m_strTempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == m_device && named.st_ino == m_inode &&
      ::renameat(m_parentFd, m_strTempName.c_str(), m_parentFd, m_strOutputName.c_str()) == 0) {
    m_strTempName.clear();
    result = 0;
  }
  Remove();
  Reset();
  return result;
}

void CTempOutputFile::Remove() {
  if (m_parentFd < 0 || m_strTempName.empty()) return;
  struct stat named {};
  if (::fstatat(m_parentFd, m_strTempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == m_device && named.st_ino == m_inode)
    ::unlinkat(m_parentFd, m_strTempName.c_str(), 0);
  m_strTempName.clear();
}

void CTempOutputFile::Reset() {
  if (m_fd >= 0) ::close(m_fd);
  if (m_parentFd >= 0) ::close(m_parentFd);
  m_fd = m_parentFd = -1;
  m_strTempName.clear();
}
