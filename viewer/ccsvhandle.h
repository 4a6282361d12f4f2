#pragma once
// Rows read from a comma-separated file: lines end in "\r\n", fields may be quoted with doubled
// quotes inside; reading is lenient and stops at a NUL byte.

#include <string>

#include "common/cstringarraydata.h"
#include "platform/afxcore/carray.h"

class CCSVHandle : public CArray<CStringArrayData> {
 public:
  CCSVHandle() = default;
  ~CCSVHandle() override;

  // Replaces the rows by those of the file; stops once more than maxRows were read. FALSE when
  // the file cannot be read or is not a disk file.
  virtual BOOL LoadFile(const std::string& path, INT_PTR maxRows);
  // Appends the rows of a file's text, as LoadFile does with what it read.
  void ParseText(std::string text, INT_PTR maxRows);
  // Appends the row of one line (without its line end), or nothing for a malformed line.
  virtual void ParseLine(const std::string& line);

  // A regular file (or a link to one), not a pipe, a device or a folder.
  static bool IsDiskFile(const std::string& path);
};
