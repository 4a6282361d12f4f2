#pragma once
// The Sample Grabber's callback object: hands each buffer to a plain function. Embedded in its
// owner, so it counts no references.

#include "platform/dshow/dshow.h"

class CSampleGrabberCB : public ISampleGrabberCB {
 public:
  using Callback = int (*)(double sampleTime, BYTE* buffer, LONG length, void* user);

  CSampleGrabberCB() = default;
  CSampleGrabberCB(const CSampleGrabberCB&) = delete;
  CSampleGrabberCB& operator=(const CSampleGrabberCB&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double SampleTime, IMediaSample* pSample) override;
  HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) override;
  virtual ~CSampleGrabberCB() = default;

  Callback m_pCallback = nullptr;
  void* m_pUser = nullptr;
  double m_dLastSampleTime = 0;
};
