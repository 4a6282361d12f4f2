#pragma once
// The framework's file with a close that never throws and positioned operations that report
// failure by their result. The inherited operations still throw CFileException.

#include "platform/afxcore/cfile.h"

class CFileTry : public CFile {
 public:
  CFileTry() = default;
  // Closes an open file; a failing close is discarded.
  ~CFileTry() override;

  // Closes an open file; does nothing on a closed one. Never throws.
  void Close() override;

  // Writes the low byte at the current position; throws as Write does.
  virtual void WriteByte(int value);
  // The next byte (0 to 255), or 0 when nothing could be read; throws as Read does.
  virtual int ReadByte();
  virtual bool IsOpen() const;
  // 1 when a seek from the beginning lands exactly on position, else 0.
  virtual int SeekTo(ULONGLONG position);
  // Bytes read (0 past the end), or -1 when no file is open, the seek fails or reading fails.
  virtual int ReadAt(ULONGLONG position, void* buffer, UINT count);
  // 1 on success; 0 when no file is open, the seek fails or writing fails.
  virtual int WriteAt(ULONGLONG position, const void* buffer, UINT count);
  // 1 on success, 0 when the length cannot be set.
  virtual int SetSize(ULONGLONG length);
};
