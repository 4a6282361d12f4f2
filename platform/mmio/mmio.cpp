/*
 * Reads and writes RIFF files through a C stream held in an MmioFile, which mmioOpenA allocates
 * and mmioClose frees. The chunk calls parse or emit headers with ReadDword and WriteDword and
 * keep what they learn in the caller's MMCKINFO, the one record of an open chunk. To write a
 * chunk, call mmioCreateChunk, write its data, then call mmioAscend, inner chunks before outer
 * ones, because the stream position at that moment sets the size. A failed write leaves its reason
 * in errno, which WriteFailure turns into a result code.
 */
#include "platform/mmio/mmio.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/win/diaglog.h"

// The destructor does not close the stream, so fclose has to come before the struct is freed.
struct MmioFile {
  std::FILE* file = nullptr;
  bool writable = false;
  // A stream that switches between reading and writing must be repositioned in between.
  enum class Last { None, Read, Write } last = Last::None;
  // Null for an unbuffered file. The stream uses this memory until fclose, so it must live that
  // long.
  std::unique_ptr<char[]> buffer;
};

namespace {

// The platform's default buffer size for MMIO_ALLOCBUF.
constexpr std::size_t kBufferSize = 8192;

std::int64_t Tell(HMMIO h) {
  return static_cast<std::int64_t>(::ftello(h->file));
}

// Why a write (or the flush of the buffer that a seek or a close does) failed: the platform
// reports a disk that has no room left as "cannot expand".
// The error number says only "cannot write"; the log keeps the system's reason (a full disk, a
// file-size limit).
void LogWriteError() {
  if (errno != 0)
    wavro::diag::Error(std::string("writing the WAV file failed: ") + std::strerror(errno));
}

// Callers reach this with errno set to 0 before the operation, so that an old error is neither
// logged nor taken for a full disk. File-size and quota limits count as a full disk too.
MMRESULT WriteFailure(MMRESULT otherwise) {
  LogWriteError();
  return errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? MMIOERR_CANNOTEXPAND : otherwise;
}

// A negative position fails with errno at 0, so WriteFailure logs nothing for it. After a
// successful seek either direction may follow, hence the reset of last.
bool SeekTo(HMMIO h, std::int64_t pos) {
  errno = 0;
  if (pos < 0 || ::fseeko(h->file, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  h->last = MmioFile::Last::None;
  return true;
}

void PrepareFor(HMMIO h, MmioFile::Last op) {
  // A seek by zero bytes satisfies the C library without moving the position.
  if (h->last != MmioFile::Last::None && h->last != op) ::fseeko(h->file, 0, SEEK_CUR);
  h->last = op;
}

bool ReadExact(HMMIO h, void* data, std::size_t n) {
  PrepareFor(h, MmioFile::Last::Read);
  return std::fread(data, 1, n, h->file) == n;
}

bool WriteExact(HMMIO h, const void* data, std::size_t n) {
  errno = 0;
  // A read-only handle is refused before the stream is touched; EBADF gives LogWriteError a reason
  // to report.
  if (!h->writable) {
    errno = EBADF;
    return false;
  }
  PrepareFor(h, MmioFile::Last::Write);
  return std::fwrite(data, 1, n, h->file) == n;
}

// Builds the value from single bytes, so the host's byte order does not matter: 2C 01 00 00 gives
// 300. A short read leaves v as it was, but the bytes it did get are consumed.
bool ReadDword(HMMIO h, DWORD& v) {
  BYTE b[4];
  if (!ReadExact(h, b, 4)) return false;
  v = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) |
      (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[3]) << 24);
  return true;
}

bool WriteDword(HMMIO h, DWORD v) {
  const BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                     static_cast<BYTE>(v >> 24)};
  return WriteExact(h, b, 4);
}

bool HasFormType(FOURCC id) {
  return id == FOURCC_RIFF || id == FOURCC_LIST;
}

// Held in 64 bits, so that positions beyond a DWORD compare correctly instead of wrapping.
constexpr std::int64_t kMaxDword = std::numeric_limits<DWORD>::max();

}  // namespace

HMMIO mmioOpenA(LPCSTR path, LPMMIOINFO info, DWORD flags) {
  auto fail = [info](MMRESULT why) -> HMMIO {
    if (info != nullptr) info->wErrorRet = why;
    return nullptr;
  };
  if (path == nullptr || *path == '\0') return fail(MMSYSERR_INVALPARAM);

  const DWORD access = flags & 0x3;
  const char* mode = nullptr;
  // MMIO_CREATE decides the mode whatever the access bits say. "r+" needs an existing file and
  // keeps its contents, and "e" closes the descriptor on exec.
  if (flags & MMIO_CREATE)
    mode = "w+be";
  else if (access == MMIO_READ)
    mode = "rbe";
  else
    mode = "r+be";

  auto h = std::make_unique<MmioFile>();
  h->file = std::fopen(path, mode);
  if (h->file == nullptr) return fail(errno == ENOENT ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN);
  h->writable = access == MMIO_WRITE || access == MMIO_READWRITE;
  // setvbuf has to come before the first read or write on the stream.
  if (flags & MMIO_ALLOCBUF) {
    h->buffer = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(h->file, h->buffer.get(), _IOFBF, kBufferSize);
  } else {
    std::setvbuf(h->file, nullptr, _IONBF, 0);
  }
  if (info != nullptr) info->wErrorRet = MMSYSERR_NOERROR;
  return h.release();
}

MMRESULT mmioClose(HMMIO h, UINT /*flags*/) {
  if (h == nullptr) return MMSYSERR_INVALHANDLE;
  // Takes the handle back so that it is freed on either result, but only after fclose has flushed
  // from its buffer.
  std::unique_ptr<MmioFile> owned(h);
  errno = 0;
  const int rc = std::fclose(owned->file);
  owned->file = nullptr;
  return rc == 0 ? MMSYSERR_NOERROR : WriteFailure(MMIOERR_CANNOTWRITE);
}

LONG mmioRead(HMMIO h, char* buffer, LONG count) {
  if (h == nullptr || count < 0 || (buffer == nullptr && count > 0)) return -1;
  if (count == 0) return 0;
  PrepareFor(h, MmioFile::Last::Read);
  const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), h->file);
  // Nothing read is the end of the file unless the stream reports an error. Bytes obtained before
  // an error are returned as a short count.
  if (n == 0 && std::ferror(h->file)) {
    std::clearerr(h->file);
    return -1;
  }
  return static_cast<LONG>(n);
}

LONG mmioWrite(HMMIO h, const char* buffer, LONG count) {
  if (h == nullptr || count < 0 || (buffer == nullptr && count > 0)) return -1;
  if (count == 0) return h->writable ? 0 : -1;
  // A partial write counts as a failure. The error flag is cleared because mmioRead would
  // otherwise take a later end of file for an error.
  if (!WriteExact(h, buffer, static_cast<std::size_t>(count))) {
    LogWriteError();
    std::clearerr(h->file);
    return -1;
  }
  return count;
}

LONG mmioSeek(HMMIO h, LONG offset, int origin) {
  if (h == nullptr || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)) return -1;
  if (::fseeko(h->file, static_cast<off_t>(offset), origin) != 0) return -1;
  h->last = MmioFile::Last::None;
  // A position too large for LONG also gives -1, although the stream has moved there by then.
  const std::int64_t pos = Tell(h);
  return pos < 0 || pos > std::numeric_limits<LONG>::max() ? -1 : static_cast<LONG>(pos);
}

MMRESULT mmioFlush(HMMIO h, UINT /*flags*/) {
  if (h == nullptr) return MMSYSERR_INVALHANDLE;
  // The stream's buffer is written out and emptied either way, so MMIO_EMPTYBUF needs nothing more.
  errno = 0;
  return std::fflush(h->file) == 0 ? MMSYSERR_NOERROR : WriteFailure(MMIOERR_CANNOTWRITE);
}

MMRESULT mmioCreateChunk(HMMIO h, LPMMCKINFO ck, UINT flags) {
  if (h == nullptr) return MMSYSERR_INVALHANDLE;
  if (ck == nullptr) return MMSYSERR_INVALPARAM;
  if (flags & MMIO_CREATERIFF)
    ck->ckid = FOURCC_RIFF;
  else if (flags & MMIO_CREATELIST)
    ck->ckid = FOURCC_LIST;

  const std::int64_t pos = Tell(h);
  if (pos < 0) return MMIOERR_CANNOTSEEK;
  // dwDataOffset is a DWORD, so a chunk whose data would start beyond its range is refused before
  // anything is written.
  if (pos + 8 > kMaxDword) return MMIOERR_CANNOTEXPAND;
  if (!WriteDword(h, ck->ckid) || !WriteDword(h, ck->cksize)) {
    return WriteFailure(MMIOERR_CANNOTWRITE);
  }
  if (HasFormType(ck->ckid) && !WriteDword(h, ck->fccType)) {
    return WriteFailure(MMIOERR_CANNOTWRITE);
  }
  // A LIST created at 12 gets data offset 20, while the stream stands at 24, behind the form type.
  ck->dwDataOffset = static_cast<DWORD>(pos + 8);
  ck->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

// Walks from header to header among sibling chunks and does not look inside those it passes. To
// search within a RIFF chunk, descend into it first and then pass it as parent.
MMRESULT mmioDescend(HMMIO h, LPMMCKINFO ck, const MMCKINFO* parent, UINT flags) {
  if (h == nullptr) return MMSYSERR_INVALHANDLE;
  if (ck == nullptr) return MMSYSERR_INVALPARAM;
  const FOURCC wantId = ck->ckid;
  const FOURCC wantType = ck->fccType;
  // With a data offset of 8 and a size of 100 the parent ends at 108; a header that would cross
  // that point ends the search.
  const std::int64_t limit = parent != nullptr
                                 ? static_cast<std::int64_t>(parent->dwDataOffset) + parent->cksize
                                 : std::numeric_limits<std::int64_t>::max();
  const std::int64_t start = Tell(h);
  if (start < 0) return MMIOERR_CANNOTSEEK;

  std::int64_t pos = start;
  for (;;) {
    if (pos + 8 > limit) break;
    DWORD id = 0;
    DWORD size = 0;
    DWORD type = 0;
    if (!ReadDword(h, id) || !ReadDword(h, size)) break;
    const bool typed = HasFormType(id);
    if (typed && !ReadDword(h, type)) break;

    bool match = false;
    if (flags & MMIO_FINDCHUNK)
      match = id == wantId;
    else if (flags & MMIO_FINDRIFF)
      match = id == FOURCC_RIFF && type == wantType;
    else if (flags & MMIO_FINDLIST)
      match = id == FOURCC_LIST && type == wantType;
    else
      match = true;

    if (match) {
      if (pos + 8 > kMaxDword) break;
      ck->ckid = id;
      ck->cksize = size;
      if (typed) ck->fccType = type;
      ck->dwDataOffset = static_cast<DWORD>(pos + 8);
      ck->dwFlags = 0;
      return MMSYSERR_NOERROR;
    }
    // Chunks are word-aligned: an odd chunk is followed by a pad byte.
    pos += 8 + static_cast<std::int64_t>(size) + (size & 1);
    // The next header is reached from pos, not from where reading stopped, which differs for
    // chunks with a form type. A 5-byte chunk at 12 leads to 12 + 8 + 5 + 1 = 26.
    if (!SeekTo(h, pos)) break;
  }
  // The position is restored so that the caller can look for another chunk from the same place.
  SeekTo(h, start);
  return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO h, LPMMCKINFO ck, UINT /*flags*/) {
  if (h == nullptr) return MMSYSERR_INVALHANDLE;
  if (ck == nullptr) return MMSYSERR_INVALPARAM;

  if (ck->dwFlags & MMIO_DIRTY) {
    const std::int64_t end = Tell(h);
    // Also catches the -1 of a failed Tell.
    if (end < ck->dwDataOffset) return MMIOERR_CANNOTSEEK;
    const std::int64_t size = end - ck->dwDataOffset;
    if (size > kMaxDword) return MMIOERR_CANNOTWRITE;
    // A seek writes out the buffer first, so it too can find the disk full.
    if (size != ck->cksize) {
      // The size field is the 4 bytes before the data. With data at 20 and the stream at 25, a
      // size of 5 goes to offset 16, and the stream returns to 25 for the pad byte.
      if (!SeekTo(h, static_cast<std::int64_t>(ck->dwDataOffset) - 4)) {
        return WriteFailure(MMIOERR_CANNOTSEEK);
      }
      if (!WriteDword(h, static_cast<DWORD>(size))) return WriteFailure(MMIOERR_CANNOTWRITE);
      ck->cksize = static_cast<DWORD>(size);
      if (!SeekTo(h, end)) return WriteFailure(MMIOERR_CANNOTSEEK);
    }
    if (size & 1) {
      const BYTE pad = 0;
      if (!WriteExact(h, &pad, 1)) return WriteFailure(MMIOERR_CANNOTWRITE);
    }
    // Cleared so that ascending again does not measure the chunk anew from a later position.
    ck->dwFlags &= ~MMIO_DIRTY;
  }
  // For a chunk entered with mmioDescend this skips whatever was left unread.
  const std::int64_t next =
      static_cast<std::int64_t>(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1);
  return SeekTo(h, next) ? MMSYSERR_NOERROR : WriteFailure(MMIOERR_CANNOTSEEK);
}
