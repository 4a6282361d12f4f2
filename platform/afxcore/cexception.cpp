/*
 * Builds the framework's file exceptions and throws them for other code. ThrowOsError reduces an
 * errno value to a broad cause code through one switch, and the exception keeps both, so a handler
 * can test the cause and still read the exact error. AfxThrowFileException takes a cause the
 * caller has already chosen.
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
  // The text is composed here because what() is noexcept and only returns a pointer to it;
  // changing m_cause later does not alter it.
  m_strWhat = "file exception " + std::to_string(m_cause);
  // Neither -1 (not known) nor 0 (no error) adds a system message.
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

void CFileException::ThrowOsError(LONG osError, const std::string& fileName) {
  throw CFileException(OsErrorToException(osError), osError, fileName);
}

void AfxThrowFileException(int cause, LONG osError, const std::string& fileName) {
  throw CFileException(cause, osError, fileName);
}
