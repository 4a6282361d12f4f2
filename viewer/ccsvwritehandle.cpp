/*
 * Writes rows as comma-separated text with each field in quotes. SaveFile opens the file, then
 * WriteRows passes each row through FormatLine, ends it with "\r\n" and closes the file. After a
 * failed write the file stays open until the next SaveFile or the destructor closes it.
 */
#include "viewer/ccsvwritehandle.h"

#include <exception>

CCSVWriteHandle::~CCSVWriteHandle() {
  CloseFile();
}

BOOL CCSVWriteHandle::SaveFile(const std::string& path) {
  CloseFile();
  if (!m_file.Open(path, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  return WriteRows();
}

BOOL CCSVWriteHandle::WriteRows() {
  try {
    for (INT_PTR i = 0; i < GetSize(); ++i) {
      const std::string line = FormatLine(GetAt(i));
      m_file.Write(line.data(), static_cast<UINT>(line.size()));
      m_file.Write("\r\n", 2);
    }
  } catch (const std::exception&) {
    return FALSE;  // the file stays open until CloseFile
  }
  CloseFile();
  return TRUE;
}

void CCSVWriteHandle::CloseFile() {
  m_file.Close();
}

// Quotes inside a field are doubled: the fields a and b"c give "a","b""c". A row without fields
// gives an empty line.
std::string CCSVWriteHandle::FormatLine(const CStringArrayData& row) {
  std::string line;
  for (INT_PTR i = 0; i < row.GetSize(); ++i) {
    line += i == 0 ? "\"" : ",\"";
    const std::string& field = row.GetAt(i);
    std::size_t start = 0;
    for (std::size_t quote; (quote = field.find('"', start)) != std::string::npos;
         start = quote + 1) {
      line.append(field, start, quote - start);
      line += "\"\"";
    }
    line.append(field, start, std::string::npos);
    line += '"';
  }
  return line;
}
