#pragma once
// Writes the handle's rows as a comma-separated file: every field quoted, quotes doubled,
// fields joined by a comma, each line ended by "\r\n"; no header, no byte-order mark.

#include <string>

#include "common/cfiletry.h"
#include "viewer/ccsvhandle.h"

class CCSVWriteHandle : public CCSVHandle {
 public:
  CCSVWriteHandle() = default;
  ~CCSVWriteHandle() override;

  // Creates or truncates the file and writes every row; FALSE when it cannot be opened or a
  // write fails (the lines written before stay).
  virtual BOOL SaveFile(const std::string& path);
  virtual BOOL WriteRows();
  virtual void CloseFile();

  static std::string FormatLine(const CStringArrayData& row);

 private:
  CFileTry m_file;
};
