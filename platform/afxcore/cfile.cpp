/*
 * Implements the framework's file class directly on POSIX descriptors, without a buffer of its
 * own. Open sets the descriptor and the absolute name together, and Close and Abort reset both, so
 * hFileNull marks a closed object. Open and GetStatus report failure by returning FALSE, Abort
 * ignores it, and the other file operations throw a CFileException. The static functions work on a
 * path and need no open file.
 */
#include "platform/afxcore/cfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <filesystem>

#include "foundation/posixio.h"

namespace {

std::string FullPath(const std::string& fileName) {
  // The file need not exist, and links are not resolved. If no absolute path can be formed, the
  // name is used as given.
  std::error_code ec;
  const auto full = std::filesystem::absolute(fileName, ec);
  return ec ? fileName : full.string();
}

// A missing file and a missing folder are told apart, as the platform does.
int CauseOfOpenError(int error, const std::string& fullName) {
  // ENOENT covers both cases, so the parent decides: for /a/b.txt the cause is badPath without a
  // folder /a, and fileNotFound with it.
  if (error == ENOENT) {
    const auto parent = std::filesystem::path(fullName).parent_path();
    std::error_code ec;
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
      return CFileException::badPath;
    return CFileException::fileNotFound;
  }
  // The general mapping would call this a bad seek, which makes no sense for an open.
  if (error == EINVAL) return CFileException::genericException;
  return CFileException::OsErrorToException(error);
}

std::timespec ToTimespec(const struct timespec& t) {
  std::timespec r{};
  r.tv_sec = t.tv_sec;
  r.tv_nsec = t.tv_nsec;
  return r;
}

void FillStatus(const struct stat& st, const std::string& fullName, CFileStatus& status) {
  status.m_ctime = ToTimespec(st.st_ctim);
  status.m_mtime = ToTimespec(st.st_mtim);
  status.m_atime = ToTimespec(st.st_atim);
  status.m_size = static_cast<ULONGLONG>(st.st_size);
  BYTE attribute = 0;
  if (S_ISDIR(st.st_mode)) {
    attribute |= CFile::directory;
  } else {
    attribute |= CFile::archive;
  }
  // Judged by the owner's write bit alone, not by whether this process may write.
  if ((st.st_mode & S_IWUSR) == 0) attribute |= CFile::readOnly;
  const std::string name = std::filesystem::path(fullName).filename().string();
  if (!name.empty() && name[0] == '.') attribute |= CFile::hidden;
  status.m_attribute = attribute;
  status.m_szFullName = fullName;
}

}  // namespace

CFile::CFile(const std::string& fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

CFile::~CFile() {
  // Close can throw, which a destructor must not do. Call Close first where a failure at closing
  // matters.
  if (m_hFile != hFileNull) Abort();
}

BOOL CFile::Open(const std::string& fileName, UINT openFlags, CFileException* pError) {
  // An earlier file is given up even if the new open then fails.
  if (m_hFile != hFileNull) Abort();
  const std::string fullName = FullPath(fileName);
  auto fail = [&](int cause, int error) {
    if (pError) *pError = CFileException(cause, error, fullName);
    return FALSE;
  };

  int flags = O_CLOEXEC;
  switch (openFlags & 3) {
    case modeRead:
      flags |= O_RDONLY;
      break;
    case modeWrite:
      flags |= O_WRONLY;
      break;
    case modeReadWrite:
      flags |= O_RDWR;
      break;
    default:
      return fail(CFileException::genericException, EINVAL);
  }
  // modeNoTruncate has an effect only together with modeCreate; without modeCreate an existing
  // file is never truncated here.
  if (openFlags & modeCreate) {
    flags |= O_CREAT;
    if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
  }

  const int fd = RetryOnInterrupt([&] { return ::open(fileName.c_str(), flags, 0666); });
  if (fd < 0) {
    // Saved first, because looking up the parent folder can change errno.
    const int error = errno;
    return fail(CauseOfOpenError(error, fullName), error);
  }
  // The platform cannot open a folder as a file.
  struct stat st {};
  // A read-only open of a folder succeeds on POSIX, so it is refused here, with the same cause
  // that EISDIR gives for a write.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(CFileException::accessDenied, EISDIR);
  }
  // Set only once all checks have passed, so a failed Open leaves the object closed.
  m_hFile = fd;
  m_strFileName = fullName;
  return TRUE;
}

void CFile::ThrowErrno(int error) const {
  CFileException::ThrowOsError(error, m_strFileName);
}

UINT CFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  // May deliver fewer bytes than asked for; 0 for a nonzero count means the end of the file.
  const ssize_t r = RetryOnInterrupt([&] { return ::read(m_hFile, buffer, count); });
  if (r < 0) ThrowErrno(errno);
  return static_cast<UINT>(r);
}

void CFile::Write(const void* buffer, UINT count) {
  if (!WriteAll(m_hFile, std::string_view(static_cast<const char*>(buffer), count)))
    ThrowErrno(errno);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  int whence;
  switch (from) {
    case begin:
      whence = SEEK_SET;
      break;
    case current:
      whence = SEEK_CUR;
      break;
    case end:
      whence = SEEK_END;
      break;
    default:
      ThrowErrno(EINVAL);
  }
  // A position past the end is allowed; the file grows only when something is written there.
  const off_t r = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
  if (r < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetPosition() const {
  const off_t r = ::lseek(m_hFile, 0, SEEK_CUR);
  if (r < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetLength() const {
  struct stat st {};
  if (::fstat(m_hFile, &st) != 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG newLength) {
  // off_t is signed, so a larger value would turn negative in the cast below.
  if (newLength > static_cast<ULONGLONG>(LLONG_MAX)) ThrowErrno(EINVAL);
  const int r =
      RetryOnInterrupt([&] { return ::ftruncate(m_hFile, static_cast<off_t>(newLength)); });
  if (r != 0) ThrowErrno(errno);
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  // EINVAL and EROFS mean that the descriptor does not support syncing, as with a pipe, and are
  // not treated as failures.
  if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno);
}

void CFile::Close() {
  if (m_hFile == hFileNull) return;
  // The object is reset before close, so it counts as closed even if this throws, and the
  // destructor does not close the descriptor again. The copied name is for the error.
  const int fd = m_hFile;
  const std::string name = m_strFileName;
  m_hFile = hFileNull;
  m_strFileName.clear();
  // The descriptor is gone after close whatever it returns; EINTR is no failure.
  if (::close(fd) != 0 && errno != EINTR) CFileException::ThrowOsError(errno, name);
}

void CFile::Abort() {
  if (m_hFile == hFileNull) return;
  ::close(m_hFile);
  m_hFile = hFileNull;
  m_strFileName.clear();
}

BOOL CFile::GetStatus(CFileStatus& status) const {
  struct stat st {};
  if (m_hFile == hFileNull || ::fstat(m_hFile, &st) != 0) return FALSE;
  FillStatus(st, m_strFileName, status);
  return TRUE;
}

BOOL CFile::GetStatus(const std::string& fileName, CFileStatus& status) {
  struct stat st {};
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) return FALSE;
  FillStatus(st, FullPath(fileName), status);
  return TRUE;
}

// Applies only the read-only attribute and the access and modification times; the other fields are
// ignored. A folder keeps its mode but can get new times.
void CFile::SetStatus(const std::string& fileName, const CFileStatus& status) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) CFileException::ThrowOsError(errno, fileName);
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    if (status.m_attribute & readOnly) {
      // Removes write permission for everyone, while the other branch restores it for the owner
      // only: 0664 becomes 0444 and then 0644.
      mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
      mode |= S_IWUSR;
    }
    if (mode != (st.st_mode & 07777) && ::chmod(fileName.c_str(), mode) != 0)
      CFileException::ThrowOsError(errno, fileName);
  }
  // A zero modification time leaves both times alone. If only the access time is zero, the
  // modification time is used for both.
  if (status.m_mtime.tv_sec != 0 || status.m_mtime.tv_nsec != 0) {
    struct timespec times[2];
    const bool noAccess = status.m_atime.tv_sec == 0 && status.m_atime.tv_nsec == 0;
    const std::timespec& access = noAccess ? status.m_mtime : status.m_atime;
    times[0].tv_sec = access.tv_sec;
    times[0].tv_nsec = access.tv_nsec;
    times[1].tv_sec = status.m_mtime.tv_sec;
    times[1].tv_nsec = status.m_mtime.tv_nsec;
    if (::utimensat(AT_FDCWD, fileName.c_str(), times, 0) != 0)
      CFileException::ThrowOsError(errno, fileName);
  }
}

void CFile::Remove(const std::string& fileName) {
  if (::unlink(fileName.c_str()) != 0) CFileException::ThrowOsError(errno, fileName);
}

void CFile::Rename(const std::string& oldName, const std::string& newName) {
  // An existing file under the new name is replaced. The exception names the old file.
  if (::rename(oldName.c_str(), newName.c_str()) != 0) CFileException::ThrowOsError(errno, oldName);
}

std::string CFile::GetFileName() const {
  return std::filesystem::path(m_strFileName).filename().string();
}

std::string CFile::GetFileTitle() const {
  // Only the last extension is removed: a.tar.gz gives a.tar.
  return std::filesystem::path(m_strFileName).stem().string();
}
