#pragma once
// The RIFF WAVE file layer: writes "RIFF"/"WAVE" files with a format, a fact and a data chunk, and
// reads the format and data chunks of such files.

#include <string>

#include "platform/mmio/mmio.h"
#include "platform/win/wintypes.h"

class CMMio {
 public:
  CMMio();
  virtual ~CMMio();

  CMMio(const CMMio&) = delete;
  CMMio& operator=(const CMMio&) = delete;

  // Creates (or truncates) the file and opens the RIFF and format chunks. The caller then writes
  // exactly formatSize bytes of format record. False on any failure, with the handle closed.
  bool CreateWave(const std::string& path, DWORD formatSize);
  // Closes the format chunk, writes the fact chunk with fact, opens the data chunk and writes
  // the file buffer out.
  bool BeginData(DWORD fact);
  // Fixes the data and RIFF sizes and rewrites the fact value.
  bool FinishWrite(DWORD fact);

  // Opens an existing file and enters its format chunk; true only when the format chunk is at
  // least 16 bytes. On false the handle may stay open: Close it.
  bool OpenRead(const std::string& path);
  // Leaves the format chunk and enters the data chunk.
  bool SeekData();
  // Leaves the data chunk and the RIFF chunk.
  bool FinishRead();

  // n when exactly n bytes were read or written, else 0.
  LONG Read(void* buffer, LONG n);
  LONG Write(const void* buffer, LONG n);

  // Idempotent. MMSYSERR_NOERROR, or why the file could not be completed on the disk
  // (MMIOERR_CANNOTEXPAND: it is full).
  MMRESULT Close();
  // The first platform failure since the file was created or opened: MMIOERR_CANNOTEXPAND when
  // the disk was full, MMSYSERR_NOERROR when nothing failed.
  MMRESULT Error() const { return m_mmrError; }
  bool IsOpen() const { return m_hmmio != nullptr; }
  DWORD DataSize() const { return m_ckData.cksize; }
  DWORD FormatSize() const { return m_ckFmt.cksize; }
  const std::string& Path() const { return m_strPath; }

 private:
  // Keeps the first failure; true when r is success.
  bool Ok(MMRESULT r);

  std::string m_strPath;
  HMMIO m_hmmio = nullptr;
  MMRESULT m_mmrError = MMSYSERR_NOERROR;
  MMCKINFO m_ckRiff;
  MMCKINFO m_ckFmt;
  MMCKINFO m_ckData;
  MMCKINFO m_ckFact;
};
