#pragma once
// Multimedia file I/O: buffered files with RIFF chunk navigation, producing the same bytes as the
// platform's functions of the same names. Only what the converter calls is here.

#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END: the same values as the platform's

#include "platform/win/wintypes.h"

using FOURCC = DWORD;
using MMRESULT = UINT;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<BYTE>(a)) |
         (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) |
         (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

// ---- open flags ---------------------------------------------------------------------------------
inline constexpr DWORD MMIO_READ = 0x00000000;
inline constexpr DWORD MMIO_WRITE = 0x00000001;
inline constexpr DWORD MMIO_READWRITE = 0x00000002;
inline constexpr DWORD MMIO_CREATE = 0x00001000;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;

// ---- chunk flags --------------------------------------------------------------------------------
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_FINDRIFF = 0x0020;
inline constexpr UINT MMIO_FINDLIST = 0x0040;
inline constexpr UINT MMIO_CREATERIFF = 0x0020;
inline constexpr UINT MMIO_CREATELIST = 0x0040;
inline constexpr DWORD MMIO_DIRTY = 0x10000000;

// ---- flush flags --------------------------------------------------------------------------------
inline constexpr UINT MMIO_EMPTYBUF = 0x0010;

// ---- results ------------------------------------------------------------------------------------
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMIOERR_BASE = 256;
inline constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
inline constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
inline constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
inline constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
inline constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
inline constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;  // the disk is full
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;

// A chunk as the chunk functions see it. For "RIFF" and "LIST" chunks dwDataOffset is the offset
// of the form type, which counts as part of the chunk's data.
struct MMCKINFO {
  FOURCC ckid;
  DWORD cksize;
  FOURCC fccType;
  DWORD dwDataOffset;
  DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;

// Only the error field is used: mmioOpenA stores why it failed there.
struct MMIOINFO {
  DWORD dwFlags;
  UINT wErrorRet;
};
using LPMMIOINFO = MMIOINFO*;

struct MmioFile;
using HMMIO = MmioFile*;

// Opens or creates a file. MMIO_CREATE truncates an existing file. Without MMIO_ALLOCBUF the file
// is unbuffered. Null on failure (the reason in info->wErrorRet when info is given).
HMMIO mmioOpenA(LPCSTR path, LPMMIOINFO info, DWORD flags);
// Flushes and closes; the handle is gone whatever the result. A buffer that does not fit on the
// disk any more gives MMIOERR_CANNOTEXPAND, as every write, seek and flush that finds it full.
MMRESULT mmioClose(HMMIO h, UINT flags);
// Bytes read (0 at the end of the file), -1 on an error.
LONG mmioRead(HMMIO h, char* buffer, LONG count);
// Bytes written, -1 on an error (also when the file is open for reading only).
LONG mmioWrite(HMMIO h, const char* buffer, LONG count);
// The new position, -1 on an error. origin: SEEK_SET, SEEK_CUR or SEEK_END.
LONG mmioSeek(HMMIO h, LONG offset, int origin);
MMRESULT mmioFlush(HMMIO h, UINT flags);

// Writes a chunk header (and the form type for MMIO_CREATERIFF / MMIO_CREATELIST) at the current
// position with ck->cksize as its size; marks the chunk MMIO_DIRTY so mmioAscend fixes the size.
MMRESULT mmioCreateChunk(HMMIO h, LPMMCKINFO ck, UINT flags);
// Enters the chunk at the current position, or with a FIND flag the first matching chunk from
// here to the end of the parent (or of the file). The position ends at the chunk's data (after
// the form type for RIFF and LIST).
MMRESULT mmioDescend(HMMIO h, LPMMCKINFO ck, const MMCKINFO* parent, UINT flags);
// Leaves a chunk. A dirty chunk ends at the current position: its size is rewritten when it
// changed and a zero pad byte is written when it is odd. The position ends after the chunk and
// its pad byte.
MMRESULT mmioAscend(HMMIO h, LPMMCKINFO ck, UINT flags);
