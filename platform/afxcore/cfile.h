#pragma once
// The framework's unbuffered binary file over a POSIX descriptor. Failures raise CFileException,
// except Open with an exception object, which reports through it and returns FALSE.

#include <ctime>
#include <string>

#include "platform/afxcore/cexception.h"

struct CFileStatus {
  std::timespec m_ctime{};  // status change time (the platform's creation time has no match)
  std::timespec m_mtime{};
  std::timespec m_atime{};
  ULONGLONG m_size = 0;
  BYTE m_attribute = 0;  // CFile::Attribute bits
  std::string m_szFullName;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    // Sharing modes are accepted for the framework's sake; this platform does not enforce them.
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };

  enum Attribute : BYTE {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20,
  };

  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  static constexpr int hFileNull = -1;

  CFile() = default;
  // Opens the file or throws CFileException.
  CFile(const std::string& fileName, UINT openFlags);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  // Closes an open file; a failing close is not reported.
  virtual ~CFile();

  // TRUE when opened. On failure FALSE, and pError (when given) receives the cause.
  virtual BOOL Open(const std::string& fileName, UINT openFlags, CFileException* pError = nullptr);

  // Bytes read: fewer than count only at the end of the file, 0 at the end.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  // The new position from the beginning.
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG newLength);
  virtual void Flush();
  // Closing a closed file does nothing.
  virtual void Close();
  // Closes without reporting failures.
  virtual void Abort();

  BOOL GetStatus(CFileStatus& status) const;
  // FALSE when the path cannot be examined.
  static BOOL GetStatus(const std::string& fileName, CFileStatus& status);
  // Applies the read-only bit of m_attribute and, when m_mtime is set, the times.
  static void SetStatus(const std::string& fileName, const CFileStatus& status);
  static void Remove(const std::string& fileName);
  static void Rename(const std::string& oldName, const std::string& newName);

  // Full path of the open file (empty when closed), its name, and its name without extension.
  virtual std::string GetFilePath() const { return m_strFileName; }
  virtual std::string GetFileName() const;
  virtual std::string GetFileTitle() const;

  int m_hFile = hFileNull;

 protected:
  [[noreturn]] void ThrowErrno(int error) const;

  std::string m_strFileName;
};
