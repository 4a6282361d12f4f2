/*
 * Wraps the framework's file so that closing, seeking, positioned reads and writes and resizing
 * turn a CFileException into a result value, with SeekTo as the common first step of ReadAt and
 * WriteAt.
 */
#include "common/cfiletry.h"

#include <climits>

CFileTry::~CFileTry() {
  Close();
}

void CFileTry::Close() {
  if (!IsOpen()) return;
  try {
    CFile::Close();
  } catch (const CFileException&) {
    // The handle is released either way; the caller has nothing left to do about it.
  }
}

void CFileTry::WriteByte(int value) {
  const BYTE b = static_cast<BYTE>(value & 0xFF);
  Write(&b, 1);
}

int CFileTry::ReadByte() {
  BYTE b = 0;
  if (Read(&b, 1) != 1) return 0;
  return b;
}

bool CFileTry::IsOpen() const {
  return m_hFile != hFileNull;
}

int CFileTry::SeekTo(ULONGLONG position) {
  // Seek takes a signed offset, so a larger position would turn negative in the cast.
  if (position > static_cast<ULONGLONG>(LLONG_MAX)) return 0;
  try {
    const ULONGLONG landed = Seek(static_cast<LONGLONG>(position), begin);
    const bool lowMatches = static_cast<DWORD>(landed) == static_cast<DWORD>(position);
    const bool highMatches = static_cast<DWORD>(landed >> 32) == static_cast<DWORD>(position >> 32);
    return lowMatches && highMatches ? 1 : 0;
  } catch (const CFileException&) {
    return 0;
  }
}

int CFileTry::ReadAt(ULONGLONG position, void* buffer, UINT count) {
  if (!IsOpen() || !SeekTo(position)) return -1;
  // The count read is returned as an int, with -1 kept for failure, so a larger request is cut to
  // INT_MAX and gives a short read.
  if (count > static_cast<UINT>(INT_MAX)) count = static_cast<UINT>(INT_MAX);
  try {
    return static_cast<int>(Read(buffer, count));
  } catch (const CFileException&) {
    return -1;
  }
}

int CFileTry::WriteAt(ULONGLONG position, const void* buffer, UINT count) {
  if (!IsOpen() || !SeekTo(position)) return 0;
  try {
    // The file position stays behind the written bytes, as it is not restored.
    Write(buffer, count);
    return 1;
  } catch (const CFileException&) {
    return 0;
  }
}

int CFileTry::SetSize(ULONGLONG length) {
  try {
    SetLength(length);
    return 1;
  } catch (const CFileException&) {
    return 0;
  }
}
