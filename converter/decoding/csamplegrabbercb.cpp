/*
 * Forwards each buffer to m_pCallback on the calling thread, so a callback that waits holds up the
 * graph.
 */
#include "converter/decoding/csamplegrabbercb.h"

HRESULT CSampleGrabberCB::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) {
    return E_POINTER;
  }
  if (riid == IID_ISampleGrabberCB || riid == IID_IUnknown) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Not used by the decoder, which registers with SetCallback mode 1 and so gets BufferCB.
HRESULT CSampleGrabberCB::SampleCB(double, IMediaSample*) {
  return S_OK;
}

HRESULT CSampleGrabberCB::BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) {
  if (m_pCallback != nullptr) {
    m_pCallback(SampleTime, pBuffer, BufferLen, m_pUser);
  }
  m_dLastSampleTime = SampleTime;
  return S_OK;
}
