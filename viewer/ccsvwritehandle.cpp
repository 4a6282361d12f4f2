#include "viewer/ccsvwritehandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "foundation/posixio.h"

namespace {

// About one write per this many bytes.
constexpr std::size_t kBufferBytes = 64 * 1024;

mode_t NewFileMode() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

// A line break inside a text would end the row early, since a line ends at "\r\n": the writer
// puts one backslash more between such a CR and its LF (CR, k backslashes, LF gets k + 1), and
// the reader takes one away, so every text comes back as it was.
void AppendField(std::string& line, const std::string& field) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '"') {
      line += "\"\"";
      continue;
    }
    line += c;
    if (c == '\r') {
      std::size_t j = i + 1;
      while (j < field.size() && field[j] == '\\') ++j;
      if (j < field.size() && field[j] == '\n') line += '\\';
    }
  }
}

}  // namespace

CCSVWriteHandle::~CCSVWriteHandle() {
  CloseFile();
}

BOOL CCSVWriteHandle::Fail(int osError) {
  m_error = CFileException(CFileException::OsErrorToException(osError), osError, m_strTarget);
  CloseFile();
  return FALSE;
}

BOOL CCSVWriteHandle::SaveFile(const std::string& path) {
  CloseFile();
  m_strTarget = path;
  m_error = CFileException();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  // Opening a pipe would wait for a reader for ever, and a device is no file to keep.
  if (exists && !S_ISREG(st.st_mode)) {
    m_error = CFileException(CFileException::accessDenied, S_ISDIR(st.st_mode) ? EISDIR : -1, path);
    return FALSE;
  }
  // Through a link the file it names is replaced, not the link.
  std::string target = path;
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const std::filesystem::path p(target);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  // The new file's name carries the chosen one, cut on a character's boundary so that with the
  // 8 bytes around it it stays within a name's limit.
  std::string stem = p.filename().string();
  if (stem.size() > 200) {
    std::size_t n = 200;
    while (n > 0 && (static_cast<unsigned char>(stem[n]) & 0xC0) == 0x80) --n;
    stem.resize(n);
  }
  m_strTemp = folder + "/." + stem + ".XXXXXX";
  m_fd = ::mkostemp(m_strTemp.data(), O_CLOEXEC);
  if (m_fd < 0) {
    const int error = errno;
    m_strTemp.clear();
    return Fail(error);
  }
  ::fchmod(m_fd, exists ? (st.st_mode & 0777) : NewFileMode());
  m_strTarget = target;
  const BOOL written = WriteRows();
  m_strTarget = path;
  if (!written) m_error.m_strFileName = path;
  return written;
}

bool CCSVWriteHandle::Flush() {
  if (!WriteAll(m_fd, m_buffer)) return false;
  m_buffer.clear();
  return true;
}

BOOL CCSVWriteHandle::WriteRows() {
  if (m_fd < 0) return Fail(EBADF);
  m_buffer.clear();
  m_buffer.reserve(kBufferBytes + 4096);
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    m_buffer += FormatLine(GetAt(i));
    m_buffer += "\r\n";
    if (m_buffer.size() >= kBufferBytes && !Flush()) return Fail(errno);
  }
  if (!Flush()) return Fail(errno);
  // On the disk before it takes the name, so a crash leaves the old file or the whole new one.
  if (::fsync(m_fd) != 0 && errno != EINVAL) return Fail(errno);
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) return Fail(errno);
  if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) return Fail(errno);
  m_strTemp.clear();
  return TRUE;
}

void CCSVWriteHandle::CloseFile() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_strTemp.empty()) ::unlink(m_strTemp.c_str());
  m_strTemp.clear();
  m_buffer.clear();
}

std::string CCSVWriteHandle::FormatLine(const CStringArrayData& row) {
  std::string line;
  for (INT_PTR i = 0; i < row.GetSize(); ++i) {
    line += i == 0 ? "\"" : ",\"";
    AppendField(line, row.GetAt(i));
    line += '"';
  }
  return line;
}
