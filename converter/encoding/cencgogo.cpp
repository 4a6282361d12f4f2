#include "converter/encoding/cencgogo.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/errornumbers.h"
#include "platform/afxcore/cexception.h"
#include "platform/win/diaglog.h"

namespace {

// The library passes its callbacks no context.
CEncGOGO* g_pEncoder = nullptr;

MPGE_PARAM Param(int value) {
  return static_cast<MPGE_PARAM>(static_cast<std::uint32_t>(value));
}

}  // namespace

CEncGOGO::CEncGOGO() {
  g_pEncoder = this;
}

CEncGOGO::~CEncGOGO() {
  CloseOutput();
  m_gogo.End();
  if (g_pEncoder == this) g_pEncoder = nullptr;
}

int CEncGOGO::StartWith(const WAVEFORMATEX& format, const std::string& path, int wav,
                        const CGoGoSettings& info, CEncoderUI& ui) {
  m_nPending = 0;
  m_bStarted = false;
  m_nWav = wav;
  m_info = info;
  if (m_gogo.Load(ui) != 0) return kErrorMp3LibraryUnavailable;

  m_input = MPGE_INPUTDESC{&CEncGOGO::InputFunc, 0xFFFFFFFFu, format.wBitsPerSample,
                           static_cast<std::int32_t>(format.nSamplesPerSec), format.nChannels};
  // The library reports bad settings through MPGE_detectConfigure; these results say nothing more.
  m_gogo.SetConfigure(MPGE_CFG_INPUT, MPGE_INPUT_USERFUNC, reinterpret_cast<MPGE_PARAM>(&m_input));
  m_gogo.SetConfigure(MPGE_CFG_CHANNELMODE, Param(m_info.EncType), 0);
  if (m_info.vbr) {
    m_gogo.SetConfigure(MPGE_CFG_VBR, Param(m_info.Qual), 0);
    m_gogo.SetConfigure(MPGE_CFG_BITRATE, Param(m_info.vbr_bps), 0);
    if (m_bVbrRange) m_gogo.SetConfigure(MPGE_CFG_VBRRANGE, Param(m_info.vbr_bps), 160);
  } else {
    m_gogo.SetConfigure(MPGE_CFG_BITRATE, Param(m_info.cbr_bps), 0);
  }
  if (m_nWav) m_gogo.SetConfigure(MPGE_CFG_RIFFWAVE, 1, 0);

  if (const int r = OpenOutput(path); r != 0) return r;
  m_gogo.SetConfigure(MPGE_CFG_OUTPUT, MPGE_OUTPUT_USERFUNC,
                      reinterpret_cast<MPGE_PARAM>(&CEncGOGO::OutputFunc));
  const int detect = m_gogo.DetectConfigure();
  if (detect == MPGE_ERR_BADINPUT) return kErrorCannotOpenInput;
  if (detect != 0) return kErrorUnsupportedFormat;

  m_queue.Resize(kQueueBytes);
  if (m_queue.Get() == nullptr) return kErrorOutOfMemory;
  m_pBase = m_pRead = m_queue.Get();
  m_nPending = 0;
  m_bStarted = true;
  return 0;
}

int CEncGOGO::Write(const void* buffer, int bytes) {
  if (bytes <= 0) return 0;
  if (m_pBase == nullptr) return -1;
  // A block must fit behind the pending data; moving that to the front makes the most room.
  BYTE* const end = m_pBase + kQueueBytes;
  if (bytes > end - (m_pRead + m_nPending)) {
    std::memmove(m_pBase, m_pRead, static_cast<std::size_t>(m_nPending));
    m_pRead = m_pBase;
    if (bytes > kQueueBytes - m_nPending) return -1;
  }
  std::memcpy(m_pRead + m_nPending, buffer, static_cast<std::size_t>(bytes));
  m_nPending += bytes;

  int result = 0;
  while (m_nPending > kEncodeAbove) {
    result = m_gogo.ProcessFrame();
    if (result != 0) break;
  }
  return result == 0 || result == MPGE_ENDOFSTREAM ? 0 : result;
}

int CEncGOGO::Finish() {
  // The library encodes the end of the input as it is instead of a whole frame padded with
  // silence, so the MP3 decodes to the input's own number of samples.
  if (m_pBase != nullptr) m_gogo.SetConfigure(MPGE_CFG_INPUTLEFT, Param(m_nPending), 0);
  int result = 0;
  while (m_nPending > 0) {
    const int frame = m_gogo.ProcessFrame();
    if (frame != 0) {
      if (frame != MPGE_ENDOFSTREAM) result = frame;
      break;
    }
  }
  // The coder writes its last frames (and the length information) here. A library without
  // MPGE_closeCoder is allowed.
  const int closed = m_gogo.CloseCoder();
  if (result == 0 && closed != 0 && closed != CGoGoStab::kMissing) result = closed;
  if (m_file.IsOpen()) {
    try {
      m_file.CFile::Close();  // unlike CFileTry's own, reports a failing close
    } catch (const CFileException&) {
      if (result == 0) result = MPGE_ERR_OUTPUT;
    }
  }
  CloseOutput();
  // After a failed or no Start there is no stream to end.
  const bool started = m_bStarted;
  m_bStarted = false;
  return started ? result : 0;
}

int CEncGOGO::OpenOutput(const std::string& path) {
  CloseOutput();
  if (!m_file.Open(path, CFile::modeCreate | CFile::modeWrite)) return kErrorCannotOpenOutput;
  return 0;
}

void CEncGOGO::CloseOutput() {
  m_file.Close();
  m_queue.Free();
  m_pBase = m_pRead = nullptr;
  m_nPending = 0;
}

std::int32_t CEncGOGO::InputFunc(void* buffer, std::uint32_t length) {
  if (g_pEncoder == nullptr) return 1;
  return g_pEncoder->Input(static_cast<BYTE*>(buffer), length);
}

std::int32_t CEncGOGO::OutputFunc(void* buffer, std::uint32_t length) {
  if (g_pEncoder == nullptr) return MPGE_ERR_OUTPUT;
  return g_pEncoder->Output(buffer, length);
}

std::int32_t CEncGOGO::Input(BYTE* buffer, std::uint32_t length) {
  // A short last frame is completed with silence.
  std::memset(buffer, 0, length);
  if (m_pRead == nullptr) return 1;
  const int n =
      static_cast<int>(std::min<std::uint32_t>(length, static_cast<std::uint32_t>(m_nPending)));
  std::memcpy(buffer, m_pRead, static_cast<std::size_t>(n));
  m_pRead += n;
  m_nPending -= n;
  if ((m_pRead - m_pBase) + m_nPending > kCompactAbove) {
    std::memmove(m_pBase, m_pRead, static_cast<std::size_t>(m_nPending));
    m_pRead = m_pBase;
  }
  return m_nPending == 0 ? 1 : 0;
}

std::int32_t CEncGOGO::Output(const void* buffer, std::uint32_t length) {
  try {
    if (buffer != nullptr) {
      m_file.Write(buffer, length);
      return 0;
    }
    m_file.Seek(0, CFile::begin);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_file.GetLength()));
  } catch (const CFileException& e) {
    // The library's code says only "output"; the log keeps the system's reason.
    if (e.m_lOsError > 0)
      wavro::diag::Error(std::string("writing the MP3 file failed: ") +
                         std::strerror(static_cast<int>(e.m_lOsError)));
    return MPGE_ERR_OUTPUT;
  }
}
