/*
 * Hands decoded samples from the graph's streaming thread to a reader, one at a time. The first
 * Read starts the graph; OnSample stores a sample, marks it ready and then holds the streaming
 * thread until the next Read lets it go, so the block just returned stays put. Graph events record
 * how the stream ended and wake the same wait. StopGraph comes before the graph is released, so
 * that no thread is left held in OnSample.
 */
#include "converter/decoding/cdecdshowaudio.h"

int CDecDShowAudio::SampleCallback(double sampleTime, BYTE* buffer, LONG length, void* user) {
  return static_cast<CDecDShowAudio*>(user)->OnSample(sampleTime, buffer, length);
}

void CDecDShowAudio::GraphEventCallback(void* user) {
  auto* self = static_cast<CDecDShowAudio*>(user);
  LONG code = 0;
  LONG_PTR p1 = 0;
  LONG_PTR p2 = 0;
  bool ended = false;
  while (self->m_pMediaEvent->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    self->m_pMediaEvent->FreeEventParams(code, p1, p2);
    if (code == EC_COMPLETE) {
      self->m_nStreamEnd = READ_END;
      ended = true;
    } else if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED || code == EC_USERABORT) {
      self->m_nStreamEnd = READ_FAILED;
      ended = true;
    }
  }
  if (ended) {
    SetEvent(self->m_hDataReady);
  }
}

CDecDShowAudio::CDecDShowAudio(DWORD sampleTimeoutMs) : m_dwSampleTimeout(sampleTimeoutMs) {
  CoInitialize(nullptr);
  m_hContinue = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  m_hDataReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  m_SampleGrabberCB.m_pCallback = &SampleCallback;
  m_SampleGrabberCB.m_pUser = this;
}

CDecDShowAudio::~CDecDShowAudio() {
  // The derived destructor has closed already (its Close removes what it added); closing again
  // here is harmless.
  CDecDShowAudio::Close();
  CoUninitialize();
  CloseHandle(m_hContinue);
  CloseHandle(m_hDataReady);
}

void CDecDShowAudio::StopGraph() {
  // Pacing goes off before the signal: if StoreSample's reset swallows the signal, OnSample then
  // reads 0 and does not wait. The other order could leave it held while Stop runs.
  m_nPacing = 0;
  SetEvent(m_hContinue);
  if (m_pMediaControl) {
    m_pMediaControl->Stop();
  }
}

void CDecDShowAudio::WatchGraphEvents() {
  if (m_pMediaEvent) {
    m_pMediaEvent->SetNotifyCallback(nullptr, nullptr);
    m_pMediaEvent.Reset();
  }
  // Cleared before the new callback is set, so an end reported from then on is not wiped out.
  m_nStreamEnd = 0;
  m_bSampleReady = false;
  if (m_pGraph && SUCCEEDED(m_pGraph.As(IID_IMediaEventEx, &m_pMediaEvent))) {
    m_pMediaEvent->SetNotifyCallback(&GraphEventCallback, this);
  }
}

void CDecDShowAudio::Close() {
  StopGraph();
  m_pMediaControl.Reset();
  if (m_pMediaEvent) {
    // No more calls from the streaming thread before the interface goes.
    m_pMediaEvent->SetNotifyCallback(nullptr, nullptr);
    m_pMediaEvent.Reset();
  }
  m_SampleGrabberCB.Release();
  m_pGraph.Reset();
  m_dPosition = 0;
  m_bSampleReady = false;
  m_nStreamEnd = 0;
}

int CDecDShowAudio::Read(unsigned char** block, int) {
  int first = 0;
  if (!m_pMediaControl) {
    StopGraph();
    if (Start(0.0) != 0) {
      return READ_FAILED;
    }
    first = 1;
  }
  const int waited = WaitForData(first);
  if (waited != 0) {
    return waited;
  }
  *block = m_SampleBuff.Get();
  return m_nSampleLen;
}

int CDecDShowAudio::WaitForData(int first) {
  if (first == 0) {
    SetEvent(m_hContinue);
  }
  for (;;) {
    // One wake-up may stand for both a sample and the end, so the flags decide, the sample first:
    // the last block is returned before the end is reported.
    if (m_bSampleReady.exchange(false)) {
      return 0;
    }
    // The stream is over once the graph said so and no sample is left.
    if (const int end = m_nStreamEnd.load(); end != 0) {
      return end;
    }
    if (WaitForSingleObject(m_hDataReady, m_dwSampleTimeout) == WAIT_TIMEOUT) {
      if (m_bSampleReady.exchange(false)) return 0;
      // An end that came just as the wait ran out is still the end.
      if (const int end = m_nStreamEnd.load(); end != 0) return end;
      return READ_FAILED;  // the graph stalled
    }
  }
}

int CDecDShowAudio::OnSample(double sampleTime, BYTE* bytes, int length) {
  m_dPosition = sampleTime;
  m_nSampleLen = length;
  StoreSample(sampleTime, bytes, length);
  if (m_nPacing == 1) {
    return static_cast<int>(WaitForSingleObject(m_hContinue, INFINITE));
  }
  return 0;
}

void CDecDShowAudio::StoreSample(double sampleTime, BYTE* bytes, int length) {
  // Drops a signal left by StopGraph in the first Read, which would let the first sample go
  // unheld. It must precede the ready mark: once that is set, the reader may already ask for the
  // next block, and its signal has to last until OnSample waits.
  ResetEvent(m_hContinue);
  m_dPosition = sampleTime;
  m_SampleBuff.Resize(length);
  if (length > 0 && (m_SampleBuff.Get() == nullptr || !m_SampleBuff.CopyIn(bytes, length))) {
    // No room for the block: the input cannot be read on.
    m_nSampleLen = 0;
    m_nStreamEnd = READ_FAILED;
    SetEvent(m_hDataReady);
    return;
  }
  m_nSampleLen = length;
  m_bSampleReady = true;
  SetEvent(m_hDataReady);
}

WAVEFORMATEX* CDecDShowAudio::GetFormat() {
  if (m_bNative) {
    return &m_wfxNative.Format;
  }
  // Six channels at 48000 Hz become two, with 4 bytes a frame and 192000 bytes a second. A second
  // call finds nothing left to change.
  if (m_wfx.nChannels > 2) {
    m_wfx.nChannels = 2;
  }
  m_wfx.nBlockAlign = static_cast<WORD>(m_wfx.nChannels * 2);
  m_wfx.wFormatTag = WAVE_FORMAT_PCM;
  m_wfx.wBitsPerSample = 16;
  m_wfx.nAvgBytesPerSec = m_wfx.nBlockAlign * m_wfx.nSamplesPerSec;
  m_wfx.cbSize = 0;
  return &m_wfx;
}

int CDecDShowAudio::GetProgress() {
  if (m_dDuration <= 0) {
    return 0;  // unknown length
  }
  return static_cast<int>(m_dPosition.load() * 100.0 / m_dDuration);
}
