#include "foundation/temporaryname.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace {

// Eight hex digits of the first line of a file that holds an id (dashes left out).
std::string IdPrefix(const char* file) {
  std::ifstream in(file);
  std::string line, hex;
  std::getline(in, line);
  for (const char c : line) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
    if (hex.size() == 8) return hex;
  }
  return {};
}

std::string Hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// Containers may lack a machine id; their host name then stands for it.
const std::string& HostId() {
  static const std::string id = [] {
    std::string m = IdPrefix("/etc/machine-id");
    if (m.empty()) m = IdPrefix("/var/lib/dbus/machine-id");
    if (!m.empty()) return m;
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return Hex8(h);
  }();
  return id;
}

constexpr const char* kUnknownBoot = "00000000";

const std::string& BootId() {
  static const std::string id = [] {
    std::string b = IdPrefix("/proc/sys/kernel/random/boot_id");
    return b.empty() ? std::string(kUnknownBoot) : b;
  }();
  return id;
}

// Opens a name that passes for a leftover and takes its writer's lock, so that it is not removed
// while a writer holds it (a process the process id cannot tell of, in another process
// namespace): the descriptor, or -1 when the lock is held or the name is no longer what st says.
int LockLeftover(int folderFd, const std::string& name, const struct stat& st) {
  const int flags =
      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
  const int fd = ::openat(folderFd, name.c_str(), flags);
  if (fd < 0) return -1;
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
      !LockTemporaryOutput(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool IsTemporaryOutputName(const std::string& name) {
  constexpr std::size_t kUnique = 6;
  const std::string suffix = ".part";
  // "." + at least one byte of the name + "." + the unique part + ".part"
  if (name.size() < 1 + 1 + 1 + kUnique + suffix.size() || name[0] != '.' ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::size_t unique = name.size() - suffix.size() - kUnique;
  if (name[unique - 1] != '.') return false;
  for (std::size_t i = unique; i < unique + kUnique; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::string WriterToken() {
  return HostId() + "-" + BootId() + "-" + std::to_string(::getpid());
}

bool LockTemporaryOutput(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool TemporaryWriterIsGone(const std::string& name) {
  if (!IsTemporaryOutputName(name)) return false;
  // ".NAME.HOST-BOOT-PID.XXXXXX.part": the writer is the part before the unique letters.
  const std::size_t uniqueDot = name.size() - std::string(".XXXXXX.part").size();
  const std::size_t writerDot = name.rfind('.', uniqueDot - 1);
  if (writerDot == std::string::npos || writerDot == 0) return false;
  const std::string writer = name.substr(writerDot + 1, uniqueDot - writerDot - 1);
  if (writer.size() < 8 + 1 + 8 + 1 + 1 || writer[8] != '-' || writer[17] != '-') return false;
  if (writer.compare(0, 8, HostId()) != 0) return false;  // another machine's; it may be running
  const std::string pidText = writer.substr(18);
  if (pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9)
    return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(writer[9 + i]))) return false;
  // A boot that could not be read (either side's) tells nothing, nor does a process id then.
  if (BootId() == kUnknownBoot || writer.compare(9, 8, kUnknownBoot) == 0) return false;
  if (writer.compare(9, 8, BootId()) != 0) return true;  // written before this machine started
  const pid_t pid = static_cast<pid_t>(std::stol(pidText));
  if (pid <= 0) return false;
  // A process id taken again since is taken for the writer: the file stays, which is safe.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

int RemoveStaleTemporaryOutputs(int folderFd,
                                const std::function<bool(const std::string&)>& removeFolder) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return 0;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!TemporaryWriterIsGone(name)) continue;
    struct stat st {};
    // Only this user's: another user's file in a shared folder is not ours to remove.
    if (::fstatat(listFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
      continue;
    if (!(S_ISDIR(st.st_mode) && removeFolder) && !S_ISREG(st.st_mode)) continue;
    // Removed only while holding the writer's lock.
    const int held = LockLeftover(listFd, name, st);
    if (held < 0) continue;
    if (S_ISDIR(st.st_mode) ? removeFolder(name) : ::unlinkat(listFd, name.c_str(), 0) == 0)
      ++removed;
    ::close(held);
  }
  ::closedir(dir);
  return removed;
}
