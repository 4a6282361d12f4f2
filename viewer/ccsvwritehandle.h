#pragma once
// Writes the handle's rows as a comma-separated file: every field quoted, quotes doubled,
// fields joined by a comma, each line ended by "\r\n"; no header, no byte-order mark.
//
// The rows go to a new file beside the chosen one, through a buffer, and that file takes the
// chosen name only once everything is written: a full disk or another failure leaves the file
// that was there as it was. A name that is not a regular file (a pipe, a device) is refused.

#include <string>

#include "platform/afxcore/cexception.h"
#include "viewer/ccsvhandle.h"

class CCSVWriteHandle : public CCSVHandle {
 public:
  CCSVWriteHandle() = default;
  ~CCSVWriteHandle() override;

  // Writes every row to the file, replacing what it held; FALSE when that failed, with the
  // failure in LastError().
  virtual BOOL SaveFile(const std::string& path);
  virtual BOOL WriteRows();
  // Closes the output; a file that was not completed is removed.
  virtual void CloseFile();

  // What the last SaveFile failed on (cause none after a success).
  const CFileException& LastError() const { return m_error; }

  static std::string FormatLine(const CStringArrayData& row);

 private:
  BOOL Fail(int osError);
  bool Flush();

  int m_fd = -1;            // the new file being written
  std::string m_strTemp;    // its name
  std::string m_strTarget;  // the name it takes once complete
  std::string m_buffer;     // bytes not yet written
  CFileException m_error;
};
