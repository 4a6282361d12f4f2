#pragma once
// The framework's exceptions. They are thrown by value; catch them by const reference.

#include <exception>
#include <string>

#include "platform/afxcore/afxdefs.h"

class CException : public std::exception {
 public:
  const char* what() const noexcept override { return "framework exception"; }
};

// Raised by a bounds-checked array access with a bad index, and by other bad arguments.
class CInvalidArgException : public CException {
 public:
  const char* what() const noexcept override { return "invalid argument"; }
};

[[noreturn]] void AfxThrowInvalidArgException();

class CFileException : public CException {
 public:
  // The framework's cause codes.
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
    generic = genericException,
  };

  explicit CFileException(int cause = none, LONG osError = -1, std::string fileName = {});

  // The cause code for an operating-system error number (errno).
  static int OsErrorToException(LONG osError);
  // Throws a file exception for the error number, with the cause it maps to.
  [[noreturn]] static void ThrowOsError(LONG osError, const std::string& fileName = {});

  const char* what() const noexcept override { return m_strWhat.c_str(); }
  // The framework's text for the cause, naming the file, with the system's reason after it when
  // it is known: what the file error box shows.
  std::string GetErrorMessage() const;

  int m_cause;
  LONG m_lOsError;  // errno, or -1 when not known
  std::string m_strFileName;

 private:
  std::string m_strWhat;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1,
                                        const std::string& fileName = {});
