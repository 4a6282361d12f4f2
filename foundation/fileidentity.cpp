#include "foundation/fileidentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "foundation/mbstring.h"
#include "foundation/pathfunctions.h"

namespace {

// As many links as the system follows in one path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

void SplitInto(const std::string& path, std::deque<std::string>& parts, bool atFront) {
  std::deque<std::string> split;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") split.push_back(std::move(part));
    at = end + 1;
  }
  if (atFront)
    parts.insert(parts.begin(), split.begin(), split.end());
  else
    parts.insert(parts.end(), split.begin(), split.end());
}

std::string Join(const std::deque<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

std::string CurrentFolder() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();
}

}  // namespace

std::string NormalisedPath(const std::string& path) {
  if (path.empty()) return {};
  std::deque<std::string> todo;
  if (path[0] != '/') SplitInto(CurrentFolder(), todo, false);
  SplitInto(path, todo, false);

  std::deque<std::string> done;
  std::size_t real = 0;  // how many of done's parts are known to exist, links resolved
  int links = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      if (real > done.size()) real = done.size();
      continue;
    }
    done.push_back(std::move(part));
    if (real + 1 != done.size()) continue;  // below a part that does not exist
    const std::string here = Join(done);
    struct stat st {};
    if (::lstat(here.c_str(), &st) != 0) continue;
    if (!S_ISLNK(st.st_mode) || links >= kMaxLinks) {
      real = done.size();
      continue;
    }
    // The link's target takes the link's place and is resolved in its turn.
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
    const ssize_t n = ::readlink(here.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
      real = done.size();
      continue;
    }
    target.resize(static_cast<std::size_t>(n));
    ++links;
    done.pop_back();
    if (target[0] == '/') {
      done.clear();
      real = 0;
    }
    SplitInto(target, todo, true);
  }
  return Join(done);
}

FileIdentity IdentifyFile(const std::string& path) {
  FileIdentity id;
  id.path = NormalisedPath(path);
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  }
  return id;
}

bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.path.empty() || b.path.empty()) return false;
  if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
  return a.path == b.path;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return NormalisedPath(a) == NormalisedPath(b);
}

bool IsSameFileName(const FileIdentity& a, const FileIdentity& b) {
  return IsSameFile(a, b) || (!a.path.empty() && MbsICmp(a.path, b.path) == 0);
}

std::string ConvName(const std::string& path, int n) {
  // The job's own split, so that the name reads as the one it has always made; a path that split
  // cannot take (a part too long for it) is cut at its last dot after the last separator.
  std::string stem = GetPathWithoutExt(path);
  if (stem.empty() || path.compare(0, stem.size(), stem) != 0) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
               ? path.substr(0, dot)
               : path;
  }
  std::string out = stem + "_conv";
  if (n >= 2) out += std::to_string(n);
  return out + path.substr(stem.size());
}

std::string PickOutputName(const std::string& candidate, const std::vector<FileIdentity>& keep) {
  // keep holds a finite number of names, so one of the first keep.size() + 1 is free.
  for (int n = 0;; ++n) {
    std::string name = n == 0 ? candidate : ConvName(candidate, n);
    const FileIdentity id = IdentifyFile(name);
    bool taken = false;
    for (const FileIdentity& k : keep) {
      if (IsSameFileName(id, k)) {
        taken = true;
        break;
      }
    }
    if (!taken) return name;
  }
}

std::string PickOutputName(const std::string& candidate, const std::vector<std::string>& keep) {
  std::vector<FileIdentity> ids;
  ids.reserve(keep.size());
  for (const std::string& path : keep) ids.push_back(IdentifyFile(path));
  return PickOutputName(candidate, ids);
}
