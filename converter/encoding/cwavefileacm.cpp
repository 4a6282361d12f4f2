/*
 * Joins a RIFF file and a format converter into one WAVE reader and writer. When writing, PCM goes
 * through the converter, which hands its output to WriteToFile; when reading, ReadFromFile feeds
 * the converter, unless the file is plain PCM, which is read directly. m_nMode decides which calls
 * do work and how Close ends the file. Formats must be set before OpenWrite, and Close resets the
 * converter, which frees its records.
 */
#include "converter/encoding/cwavefileacm.h"

#include <cstring>

#include "foundation/errornumbers.h"

CWaveFileACM::CWaveFileACM() = default;

CWaveFileACM::~CWaveFileACM() {
  Close();
}

LONG CWaveFileACM::WriteToFile(const void* buffer, LONG bytes, void* context) {
  auto* self = static_cast<CWaveFileACM*>(context);
  if (bytes == 0) return 0;
  if (self->m_mmio.Write(buffer, bytes) == bytes) return bytes;
  // The flag outlives this call, so Close still reports the lost audio when the caller ignored the
  // -1.
  self->m_bShortWrite = true;
  return -1;
}

LONG CWaveFileACM::ReadFromFile(void* buffer, LONG bytes, void* context) {
  return static_cast<CMMio*>(context)->Read(buffer, bytes);
}

bool CWaveFileACM::OpenWrite(const std::string& path) {
  if (m_mmio.IsOpen()) return false;
  m_nMode = modeWrite;
  m_bShortWrite = false;
  if (!m_acm.PrepareWrite()) return false;
  const DWORD formatSize = m_acm.FormatSize();
  if (!m_mmio.CreateWave(path, formatSize)) return false;

  bool ok;
  if (!m_acm.TargetFormat()) {
    ok = m_mmio.Write(m_acm.PcmFormat(), 16) == 16;
  } else {
    ok = m_mmio.Write(m_acm.TargetFormat(), static_cast<LONG>(formatSize)) ==
             static_cast<LONG>(formatSize) &&
         m_acm.OpenWriteStreams();
  }
  ok = ok && m_mmio.BeginData(m_acm.BytesMoved());
  if (!ok) {
    Close();
    return false;
  }
  return true;
}

LONG CWaveFileACM::Write(const void* buffer, LONG bytes) {
  if (!m_mmio.IsOpen() || m_nMode != modeWrite) return 0;
  return m_acm.Convert(static_cast<const BYTE*>(buffer), bytes, &WriteToFile, this);
}

bool CWaveFileACM::OpenRead(const std::string& path) {
  if (m_mmio.IsOpen()) return false;
  m_nMode = modeRead;
  bool ok = m_mmio.OpenRead(path);
  WAVEFORMATEX* pcm = m_acm.MutablePcmFormat();
  if (ok) {
    std::memset(pcm, 0, sizeof *pcm);
    ok = m_mmio.Read(pcm, 16) == 16;
  }
  // The 16 bytes read so far end before cbSize: for PCM it is set to 0, for other formats it is
  // read next.
  if (ok && pcm->wFormatTag == WAVE_FORMAT_PCM) {
    pcm->cbSize = 0;
  } else if (ok) {
    WORD extra = 0;
    ok = m_mmio.Read(&extra, 2) == 2;
    WAVEFORMATEX* file = ok ? m_acm.AllocateFileFormat(extra) : nullptr;
    ok = file != nullptr;
    if (ok) {
      std::memcpy(file, pcm, 16);
      file->cbSize = extra;
      ok = extra == 0 ||
           m_mmio.Read(reinterpret_cast<BYTE*>(file) + sizeof(WAVEFORMATEX), extra) == extra;
    }
    ok = ok && m_acm.PrepareRead();
  }
  ok = ok && m_mmio.SeekData();
  if (!ok) {
    Close();
    return false;
  }
  m_acm.StartRead(static_cast<LONG>(m_mmio.DataSize()));
  return true;
}

LONG CWaveFileACM::Read(void* buffer, LONG bytes) {
  if (!m_mmio.IsOpen() || m_nMode != modeRead || bytes <= 0) return 0;
  if (m_acm.TargetFormat())
    return m_acm.ReadConverted(static_cast<BYTE*>(buffer), bytes, &ReadFromFile, &m_mmio);
  // Reading is capped at the data that is left, so with 100 bytes left a request for 4,096 reads
  // 100.
  const DWORD n = std::min<DWORD>(static_cast<DWORD>(bytes), m_acm.BytesLeft());
  if (n == 0) return 0;
  const LONG r = m_mmio.Read(buffer, static_cast<LONG>(n));
  m_acm.AddBytesRead(static_cast<DWORD>(r));
  return r;
}

int CWaveFileACM::Close() {
  int result = 0;
  if (m_mmio.IsOpen() && m_nMode == modeWrite) {
    // A failed drain leaves the sizes written at creation.
    const bool drained = m_acm.Drain(&WriteToFile, this);
    // The sample count is taken after the drain, so that it covers the last converted bytes too.
    const bool finished = drained && m_mmio.FinishWrite(m_acm.SampleCount());
    // The last buffered bytes reach the disk only here: a full disk shows up at the close.
    const MMRESULT closed = m_mmio.Close();
    // Lost audio is tested first: a failed drain also leaves finished false and would otherwise
    // get the other number.
    if (!drained || m_bShortWrite || m_mmio.Error() == MMIOERR_CANNOTEXPAND) {
      result = kErrorWriteFailed;
    } else if (!finished || closed != MMSYSERR_NOERROR) {
      result = kErrorCannotCreateOutput;
    }
  } else if (m_mmio.IsOpen() && m_nMode == modeRead) {
    m_mmio.FinishRead();
  }
  m_mmio.Close();
  m_acm.Reset();
  return result;
}
