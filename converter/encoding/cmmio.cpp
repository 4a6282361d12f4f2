/*
 * Lays out and walks WAVE files through the Windows multimedia file functions. To write, call
 * CreateWave, Write the format record, then BeginData, Write the samples, FinishWrite and Close;
 * to read, call OpenRead, Read the format, then SeekData, Read the samples and FinishRead. The
 * chunk records kept in the object carry position and size from one step to the next, so the steps
 * cannot be reordered. Failures while writing are collected in m_mmrError.
 */
#include "converter/encoding/cmmio.h"

namespace {

// Size, offset and flags start at zero; the multimedia functions fill them in when a chunk is
// created or entered.
MMCKINFO Chunk(FOURCC id, FOURCC type = 0) {
  return MMCKINFO{id, 0, type, 0, 0};
}

}  // namespace

CMMio::CMMio()
    : m_ckRiff(Chunk(FOURCC_RIFF, mmioFOURCC('W', 'A', 'V', 'E'))),
      m_ckFmt(Chunk(mmioFOURCC('f', 'm', 't', ' '))),
      m_ckData(Chunk(mmioFOURCC('d', 'a', 't', 'a'))),
      m_ckFact(Chunk(mmioFOURCC('f', 'a', 'c', 't'))) {}

CMMio::~CMMio() {
  Close();
}

// Later errors are often consequences of the first one and therefore do not replace it.
bool CMMio::Ok(MMRESULT r) {
  if (r != MMSYSERR_NOERROR && m_mmrError == MMSYSERR_NOERROR) m_mmrError = r;
  return r == MMSYSERR_NOERROR;
}

bool CMMio::CreateWave(const std::string& path, DWORD formatSize) {
  Close();
  m_strPath = path;
  m_mmrError = MMSYSERR_NOERROR;
  m_hmmio = mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
  if (m_hmmio == nullptr) return false;
  // The size is not known yet; leaving the chunk in FinishWrite puts the real one into the file.
  m_ckRiff.cksize = 0;
  m_ckFmt.cksize = formatSize;
  if (!Ok(mmioCreateChunk(m_hmmio, &m_ckRiff, MMIO_CREATERIFF)) ||
      !Ok(mmioCreateChunk(m_hmmio, &m_ckFmt, 0))) {
    Close();
    return false;
  }
  return true;
}

bool CMMio::BeginData(DWORD fact) {
  if (m_hmmio == nullptr) return false;
  // The fact chunk is a neighbour of the format chunk, not part of it, so the format chunk must be
  // left first.
  if (!Ok(mmioAscend(m_hmmio, &m_ckFmt, 0))) return false;
  m_ckFact.cksize = 4;
  if (!Ok(mmioCreateChunk(m_hmmio, &m_ckFact, 0))) return false;
  // This value holds the place; FinishWrite overwrites it once the final count is known.
  if (Write(&fact, 4) != 4) return false;
  if (!Ok(mmioAscend(m_hmmio, &m_ckFact, 0))) return false;
  m_ckData.cksize = 0;
  if (!Ok(mmioCreateChunk(m_hmmio, &m_ckData, 0))) return false;
  return Ok(mmioFlush(m_hmmio, MMIO_EMPTYBUF));
}

bool CMMio::FinishWrite(DWORD fact) {
  if (m_hmmio == nullptr) return false;
  // Inner chunk before outer: the RIFF size includes the data chunk. Leaving each one corrects its
  // size to what was written.
  if (!Ok(mmioAscend(m_hmmio, &m_ckData, 0))) return false;
  if (!Ok(mmioAscend(m_hmmio, &m_ckRiff, 0))) return false;
  // Back to the start, because the fact chunk lies in front of the samples and is found again by
  // searching from the RIFF header.
  if (mmioSeek(m_hmmio, 0, SEEK_SET) != 0) return Ok(MMIOERR_CANNOTSEEK);
  if (!Ok(mmioDescend(m_hmmio, &m_ckRiff, nullptr, MMIO_FINDRIFF))) return false;
  if (!Ok(mmioDescend(m_hmmio, &m_ckFact, &m_ckRiff, MMIO_FINDCHUNK))) return false;
  if (Write(&fact, 4) != 4) return false;
  // Marks the chunk as changed, so that leaving it checks its size as well.
  m_ckFact.dwFlags |= MMIO_DIRTY;
  if (!Ok(mmioAscend(m_hmmio, &m_ckFact, 0))) return false;
  return Ok(mmioAscend(m_hmmio, &m_ckRiff, 0));
}

bool CMMio::OpenRead(const std::string& path) {
  Close();
  m_strPath = path;
  m_mmrError = MMSYSERR_NOERROR;
  m_hmmio = mmioOpenA(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (m_hmmio == nullptr) return false;
  // A file of another kind is an ordinary answer here, so these failures are not recorded in
  // m_mmrError.
  if (mmioDescend(m_hmmio, &m_ckRiff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return false;
  if (mmioDescend(m_hmmio, &m_ckFmt, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
  // 16 bytes is the length of a plain PCM format record, the shortest one there is.
  return m_ckFmt.cksize >= 16;
}

bool CMMio::SeekData() {
  if (m_hmmio == nullptr) return false;
  if (mmioAscend(m_hmmio, &m_ckFmt, 0) != MMSYSERR_NOERROR) return false;
  // The search stays inside the RIFF chunk and passes over others on the way, such as a fact
  // chunk.
  return mmioDescend(m_hmmio, &m_ckData, &m_ckRiff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
}

bool CMMio::FinishRead() {
  if (m_hmmio == nullptr) return false;
  if (mmioAscend(m_hmmio, &m_ckData, 0) != MMSYSERR_NOERROR) return false;
  return mmioAscend(m_hmmio, &m_ckRiff, 0) == MMSYSERR_NOERROR;
}

// A short read answers 0 although the file position has moved on.
LONG CMMio::Read(void* buffer, LONG n) {
  if (m_hmmio == nullptr || n <= 0) return 0;
  return mmioRead(m_hmmio, static_cast<char*>(buffer), n) == n ? n : 0;
}

LONG CMMio::Write(const void* buffer, LONG n) {
  if (m_hmmio == nullptr || n <= 0) return 0;
  if (mmioWrite(m_hmmio, static_cast<const char*>(buffer), n) == n) return n;
  // Recorded only when no earlier failure is held.
  Ok(MMIOERR_CANNOTWRITE);
  return 0;
}

MMRESULT CMMio::Close() {
  if (m_hmmio == nullptr) return MMSYSERR_NOERROR;
  // Whatever is still buffered reaches the disk here.
  const MMRESULT r = mmioClose(m_hmmio, 0);
  m_hmmio = nullptr;
  // The final flush can fail as well, and its error then becomes visible through Error.
  Ok(r);
  return r;
}
