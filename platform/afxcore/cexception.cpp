/*
 * Turns operating-system error numbers into file exceptions and words them for the user.
 * ThrowOsError derives the cause from errno through OsErrorToException, while
 * AfxThrowFileException takes a cause the caller already knows; both throw by value. Each
 * exception carries a short technical text for what() and can build a full sentence with
 * GetErrorMessage.
 */
#include "platform/afxcore/cexception.h"

#include <cerrno>
#include <cstring>
#include <utility>

void AfxThrowInvalidArgException() {
  throw CInvalidArgException();
}

CFileException::CFileException(int cause, LONG osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {
  // Built here because what() is noexcept and returns a pointer into this string; later changes to
  // the public members do not reach it. Cause 2 with ENOENT and /a gives "file exception 2 (No
  // such file or directory): /a".
  m_strWhat = "file exception " + std::to_string(m_cause);
  // Both 0 and -1, the mark for an unknown error, add no system reason.
  if (m_lOsError > 0) m_strWhat += std::string(" (") + std::strerror(m_lOsError) + ")";
  if (!m_strFileName.empty()) m_strWhat += ": " + m_strFileName;
}

int CFileException::OsErrorToException(LONG osError) {
  switch (osError) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case ESPIPE:
    // Counted as a seek error because lseek reports a bad offset this way. Opening a file gives
    // EINVAL another meaning, so CFile::Open's mapping handles it before calling here.
    case EINVAL:
    case EOVERFLOW:
      return badSeek;
    case EIO:
      return hardIO;
    case EBUSY:
    case ETXTBSY:
      return sharingViolation;
    case ENOLCK:
      return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    default:
      return genericException;
  }
}

std::string CFileException::GetErrorMessage() const {
  // Without a name the cause and the system's reason are both left out.
  if (m_strFileName.empty()) return "A file error has occurred.";
  const std::string& f = m_strFileName;
  std::string text;
  switch (m_cause) {
    case fileNotFound:
      text = f + " was not found.";
      break;
    case badPath:
      text = f + " contains an incorrect path.";
      break;
    case tooManyOpenFiles:
      text = "Could not open " + f + " because there are too many open files.";
      break;
    case accessDenied:
      text = "Access to " + f + " was denied.";
      break;
    case invalidFile:
      text = "An incorrect file handle was associated with " + f + ".";
      break;
    case directoryFull:
      text = "Could not create " + f + " because the directory is full.";
      break;
    case badSeek:
      text = "Seek failed on " + f + ".";
      break;
    case hardIO:
      text = "A hardware I/O error was reported while accessing " + f + ".";
      break;
    case sharingViolation:
      text = "A sharing violation occurred while accessing " + f + ".";
      break;
    case lockViolation:
      text = "A locking violation occurred while accessing " + f + ".";
      break;
    case diskFull:
      text = "Disk full while accessing " + f + ".";
      break;
    case endOfFile:
      text = "An attempt was made to access " + f + " past its end.";
      break;
    // Also covers none, genericException and removeCurrentDir, which have no sentence of their
    // own.
    default:
      text = "An unexpected error occurred while accessing " + f + ".";
      break;
  }
  if (m_lOsError > 0) text += std::string("\n") + std::strerror(static_cast<int>(m_lOsError));
  return text;
}

void CFileException::ThrowOsError(LONG osError, const std::string& fileName) {
  throw CFileException(OsErrorToException(osError), osError, fileName);
}

void AfxThrowFileException(int cause, LONG osError, const std::string& fileName) {
  throw CFileException(cause, osError, fileName);
}
