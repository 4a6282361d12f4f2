#include "foundation/pathfunctions.h"

#include <limits.h>
#include <sys/stat.h>

namespace {

// Buffer sizes of the split, terminating zero included. A file name holds at most 255 bytes here
// as on the platform the rule comes from, but folders are deeper: a UTF-8 folder part of a few
// hundred bytes is an ordinary music library path, and cutting it would send outputs elsewhere.
constexpr std::size_t kDriveBuffer = 3;
constexpr std::size_t kDirBuffer = PATH_MAX;
constexpr std::size_t kPartBuffer = 256;

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  std::string_view rest = path;
  // The drive is the first two characters when the second is a colon. In UTF-8 a ':' is never
  // part of a multibyte character, so this byte test is the character test.
  if (rest.size() >= 2 && rest[1] == ':') {
    parts.drive = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  std::size_t lastSeparator = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (IsSeparator(rest[i])) lastSeparator = i;
  }
  if (lastSeparator != std::string_view::npos) {
    parts.dir = std::string(rest.substr(0, lastSeparator + 1));
    rest.remove_prefix(lastSeparator + 1);
  }
  const std::size_t dot = rest.rfind('.');
  if (dot != std::string_view::npos) {
    parts.fname = std::string(rest.substr(0, dot));
    parts.ext = std::string(rest.substr(dot));
  } else {
    parts.fname = std::string(rest);
  }
  if (parts.drive.size() >= kDriveBuffer || parts.dir.size() >= kDirBuffer ||
      parts.fname.size() >= kPartBuffer || parts.ext.size() >= kPartBuffer) {
    return {};
  }
  return parts;
}

std::string GetPathDrive(std::string_view path) {
  return SplitPath(path).drive;
}
std::string GetPathDir(std::string_view path) {
  return SplitPath(path).dir;
}
std::string GetPathTitle(std::string_view path) {
  return SplitPath(path).fname;
}

std::string GetPathFolder(std::string_view path) {
  const PathParts parts = SplitPath(path);
  return parts.drive + parts.dir;
}

std::string GetPathWithoutExt(std::string_view path) {
  const PathParts parts = SplitPath(path);
  return parts.drive + parts.dir + parts.fname;
}

// A '\' byte never occurs inside a UTF-8 multibyte character, so cutting bytes cuts characters.
std::string TrimTrailingBackslash(std::string_view text) {
  const std::size_t last = text.find_last_not_of('\\');
  return std::string(last == std::string_view::npos ? std::string_view{}
                                                    : text.substr(0, last + 1));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
