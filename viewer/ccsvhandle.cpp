#include "viewer/ccsvhandle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/afxcore/cfile.h"

// The searches below look for ASCII bytes only; in UTF-8 no byte of a multibyte character is
// below 0x80, so a byte search never stops inside a character.

namespace {

// The writer's form of a line break inside a text: CR, k + 1 backslashes, LF stands for CR, k
// backslashes, LF.
std::string RestoreBreaks(std::string field) {
  for (std::size_t cr = field.find('\r'); cr != std::string::npos; cr = field.find('\r', cr + 1)) {
    std::size_t j = cr + 1;
    while (j < field.size() && field[j] == '\\') ++j;
    if (j > cr + 1 && j < field.size() && field[j] == '\n') field.erase(cr + 1, 1);
  }
  return field;
}

}  // namespace

CCSVHandle::~CCSVHandle() {
  RemoveAll();
}

bool CCSVHandle::IsDiskFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

BOOL CCSVHandle::LoadFile(const std::string& path, INT_PTR maxRows) {
  RemoveAll();
  // A pipe or a device would keep the window waiting for data that may never come.
  if (!IsDiskFile(path)) return FALSE;
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return FALSE;
  std::string text;
  try {
    const ULONGLONG length = file.GetLength();
    text.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < text.size()) {
      const UINT chunk = static_cast<UINT>(std::min<std::size_t>(text.size() - done, 1u << 30));
      const UINT got = file.Read(text.data() + done, chunk);
      if (got == 0) break;
      done += got;
    }
    text.resize(done);
    file.Close();
  } catch (const CFileException&) {
    return FALSE;
  }
  ParseText(text, maxRows);
  return TRUE;
}

void CCSVHandle::ParseText(std::string text, INT_PTR maxRows) {
  // A NUL ends the readable text.
  text.resize(std::strlen(text.c_str()));

  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t end = text.find("\r\n", position);
    if (end == std::string::npos) break;  // a last line without its line end is not read
    ParseLine(text.substr(position, end - position));
    if (GetSize() > maxRows) break;
    position = end + 2;
  }
}

void CCSVHandle::ParseLine(const std::string& line) {
  CStringArrayData row;
  std::size_t p = 0;
  for (;;) {
    if (p >= line.size()) {
      Add(row);
      return;
    }
    if (line[p] != '"') {
      const std::size_t comma = line.find(',', p);
      if (comma == std::string::npos) {
        row.Add(line.substr(p));
        Add(row);
        return;
      }
      row.Add(line.substr(p, comma - p));
      p = comma + 1;
      continue;
    }
    std::string field;
    std::size_t q = p;
    for (;;) {
      const std::size_t close = line.find('"', q + 1);
      if (close == std::string::npos) return;  // unterminated: the whole line is dropped
      field.append(line, q + 1, close - q - 1);
      if (close + 1 < line.size() && line[close + 1] == '"') {
        field += '"';
        q = close + 1;
        continue;
      }
      p = close + 1;
      break;
    }
    field = RestoreBreaks(std::move(field));
    if (p >= line.size()) {
      row.Add(field);
      Add(row);
      return;
    }
    if (line[p] == ',') {
      row.Add(field);
      ++p;
      continue;
    }
    Add(row);  // a stray character after the closing quote ends the row without this field
    return;
  }
}
