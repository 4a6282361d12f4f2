/*
 * Adds sound to the video writer: PCM blocks get their times from the number of bytes written
 * before them, and passes are run for the audio input beside the video input. The base's Open
 * reaches SetupAudioInput and BeginPass here through virtual calls, so the caller uses one Open
 * for both streams. The byte count m_qwAudioBytes ties the methods together: setup zeroes it,
 * WriteAudio advances it, and EndPass compares it with the frame count and zeroes it after a first
 * pass.
 */
#include "converter/encoding/cencwmvwma.h"

#include <climits>
#include <cstring>
#include <vector>

#include "foundation/errornumbers.h"

namespace {

// WriteAudio reports this one failure as kErrorNeedsTwoPasses and other failures as
// kErrorStreamWriteFailed.
constexpr HRESULT kNeedsTwoPasses = MakeHResult(0xC00D0BD5u);

}  // namespace

// The base destructor's Close then finds no writer and skips EndWriting, so a file has to be ended
// through Close beforehand.
CEncWMVWMA::~CEncWMVWMA() {
  ReleaseAll();
}

HRESULT CEncWMVWMA::SetupAudioInput(DWORD samplesPerSec, WORD channels, WORD bitsPerSample) {
  m_wfxAudio = WAVEFORMATEX{};
  m_wfxAudio.wFormatTag = WAVE_FORMAT_PCM;
  m_wfxAudio.nChannels = channels;
  m_wfxAudio.nSamplesPerSec = samplesPerSec;
  // For 16-bit stereo 2 * 16 / 8 = 4 bytes per frame, which at 44100 Hz makes 176400 bytes per
  // second.
  m_wfxAudio.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  m_wfxAudio.nAvgBytesPerSec = samplesPerSec * m_wfxAudio.nBlockAlign;
  m_wfxAudio.wBitsPerSample = bitsPerSample;
  m_wfxAudio.cbSize = 0;
  m_qwAudioBytes = 0;
  // The format is stored even when the profile has no audio input.
  if (!m_pAudioProps) return S_OK;

  WAVEFORMATEX format = m_wfxAudio;
  wmf::WM_MEDIA_TYPE mt{};
  mt.majortype = wmf::MEDIATYPE_Audio;
  mt.subtype = wmf::WMMEDIASUBTYPE_PCM;
  mt.bFixedSizeSamples = TRUE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = samplesPerSec;
  mt.formattype = wmf::WMFORMAT_WaveFormatEx;
  mt.pUnk = nullptr;
  mt.cbFormat = sizeof format;
  mt.pbFormat = reinterpret_cast<BYTE*>(&format);
  HRESULT hr = m_pAudioProps->SetMediaType(&mt);
  if (FAILED(hr)) return hr;
  return m_pWriter->SetInputProps(m_dwAudioInput, m_pAudioProps.Get());
}

int CEncWMVWMA::BeginPass() {
  if (!IsTwoPass()) return 0;
  if (m_pVideoProps) {
    // The base handles the video input alone; the audio input has its own count of passes and its
    // own error code.
    const int result = CEncWMV::BeginPass();
    if (result != 0) return result;
  }
  if (m_pAudioProps) {
    DWORD passes = 0;
    if (FAILED(m_pPreprocess->GetMaxPreprocessingPasses(m_dwAudioInput, 0, &passes)) ||
        FAILED(m_pPreprocess->SetNumPreprocessingPasses(m_dwAudioInput, 0, passes)) ||
        FAILED(m_pPreprocess->BeginPreprocessingPass(m_dwAudioInput, 0))) {
      return kErrorVbrStartFailed;
    }
  }
  return 0;
}

int CEncWMVWMA::WriteAudio(const BYTE* buffer, int bytes) {
  if (bytes <= 0 || !m_pAudioProps) return 0;
  // 16-bit stereo at 44100 Hz gives 176400, so after 88200 bytes the next block starts at
  // 5,000,000 units of 100 ns, half a second.
  const QWORD bytesPerSecond =
      QWORD{m_wfxAudio.wBitsPerSample / 8u} * m_wfxAudio.nChannels * m_wfxAudio.nSamplesPerSec;
  // Guards the division below against a format with a zero field.
  if (bytesPerSecond == 0) return kErrorStreamWriteFailed;

  ComPtr<wmf::INSSBuffer> pSample;
  if (FAILED(m_pWriter->AllocateSample(static_cast<DWORD>(bytes), pSample.Put())))
    return kErrorStreamWriteFailed;
  BYTE* pData = nullptr;
  DWORD length = 0;
  HRESULT hr = pSample->GetBufferAndLength(&pData, &length);
  if (SUCCEEDED(hr)) {
    std::memcpy(pData, buffer, static_cast<size_t>(bytes));
    hr = pSample->SetLength(static_cast<DWORD>(bytes));
  }
  if (SUCCEEDED(hr)) {
    // The time of the first byte, from the bytes written before it in this pass.
    const QWORD time = m_qwAudioBytes * 10'000'000 / bytesPerSecond;
    hr = IsTwoPass() ? m_pPreprocess->PreprocessSample(m_dwAudioInput, time, 0, pSample.Get())
                     : m_pWriter->WriteSample(m_dwAudioInput, time, 0, pSample.Get());
  }
  pSample.Reset();
  m_qwAudioBytes += static_cast<QWORD>(bytes);
  if (FAILED(hr)) return hr == kNeedsTwoPasses ? kErrorNeedsTwoPasses : kErrorStreamWriteFailed;
  return 0;
}

int CEncWMVWMA::EndPass() {
  // With a video stream, silence brings the sound up to the length of the pictures.
  if (m_pAudioProps && m_pVideoProps && m_dwFrameRate != 0 && m_wfxAudio.nSamplesPerSec != 0 &&
      m_wfxAudio.nChannels != 0 && m_wfxAudio.wBitsPerSample >= 8) {
    const double rate = m_wfxAudio.nSamplesPerSec;
    const double bytesPerSample = m_wfxAudio.wBitsPerSample / 8;
    const double videoSeconds =
        static_cast<double>(m_qwVideoFrames) * kFrameRateScale / m_dwFrameRate;
    const double audioSeconds =
        static_cast<double>(m_qwAudioBytes) / rate / bytesPerSample / m_wfxAudio.nChannels;
    // Rounded to whole frames so that the channels stay aligned. With 10 s of pictures and 9.5 s
    // of 16-bit stereo at 44100 Hz, 22050 frames or 88200 bytes are missing. Sound that is already
    // longer gives no positive count and is left alone.
    const auto frames = static_cast<long long>((videoSeconds - audioSeconds) * rate + 0.5);
    const long long bytes = frames * static_cast<long long>(bytesPerSample) * m_wfxAudio.nChannels;
    if (bytes > 0 && bytes <= INT_MAX) {
      const std::vector<BYTE> silence(static_cast<size_t>(bytes), 0);
      // Has to come before the pass is ended below, since in a first pass the silence goes through
      // the preprocessor too.
      WriteAudio(silence.data(), static_cast<int>(bytes));
    }
  }
  if (IsTwoPass()) {
    if (m_pVideoProps && FAILED(m_pPreprocess->EndPreprocessingPass(m_dwVideoInput, 0))) {
      return kErrorVideoFirstPassFailed;
    }
    if (m_pAudioProps && FAILED(m_pPreprocess->EndPreprocessingPass(m_dwAudioInput, 0))) {
      return kErrorFirstPassFailed;
    }
    // The sound is fed again from its start in the next pass, so its times begin at zero once
    // more.
    m_qwAudioBytes = 0;
  }
  SetTwoPass(FALSE);
  return 0;
}
