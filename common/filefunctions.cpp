#include "common/filefunctions.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/pathfunctions.h"
#include "platform/afxcore/cfile.h"
#include "platform/win/winbase.h"

std::string GetModulePath() {
  char buffer[PATH_MAX] = {};
  const DWORD n = GetModuleFileNameA(nullptr, buffer, PATH_MAX);
  if (n == 0) return {};
  return TrimTrailingBackslash(std::string(buffer));
}

std::string GetModuleFolder() {
  return GetPathFolder(GetModulePath());
}

int DeleteFileForce(const std::string& path) {
  if (!FileExists(path)) return 0;
  // A symbolic link is deleted itself: clearing the attributes through it would make the file it
  // names writable, and that file is not the one being deleted.
  if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return ::unlink(path.c_str()) == 0 ? 0 : 1;
  try {
    CFileStatus status;
    if (!CFile::GetStatus(path, status)) return 1;
    status.m_attribute = CFile::archive;
    CFile::SetStatus(path, status);
    CFile::Remove(path);
  } catch (const CFileException&) {
    return 1;
  }
  return 0;
}
