// The Sample Grabber: shows every sample to a callback and passes the same sample on unchanged.

#include "platform/dshow/filters.h"

namespace dshow {
namespace {

// A filter with one input and one output that shows each sample to a callback and then delivers
// the same sample downstream. The pins hold little logic: they ask the filter, which keeps the
// accepted type, the callback and the one-shot flags. The input pin must be connected first,
// because the output pin offers and accepts nothing but the input's current type. In one-shot mode
// the first sample is followed at once by the end of the stream, and later samples are refused
// until Run is called again.
class CSampleGrabber;

class CGrabberInputPin final : public CBaseInputPin {
 public:
  CGrabberInputPin(CSampleGrabber* grabber, CBaseFilter* filter);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;

 private:
  CSampleGrabber* m_pGrabber;
};

class CGrabberOutputPin final : public CBaseOutputPin {
 public:
  // The filter comes in twice because CSampleGrabber is still incomplete here, so its pointer
  // can't yet be converted to CBaseFilter.
  CGrabberOutputPin(CSampleGrabber* grabber, CBaseFilter* filter)
      : CBaseOutputPin("Sample grabber output pin", filter, u"Output"), m_pGrabber(grabber) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) override;

 private:
  CSampleGrabber* m_pGrabber;
};

class CSampleGrabber final : public CBaseFilter, public ISampleGrabber {
 public:
  CSampleGrabber()
      : CBaseFilter("Sample grabber", CLSID_SampleGrabber),
        m_input(this, this),
        m_output(this, this) {}
  // Gives back the reference that SetCallback took.
  ~CSampleGrabber() override {
    if (m_pCallback != nullptr) {
      m_pCallback->Release();
    }
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv != nullptr && riid == IID_ISampleGrabber) {
      return GetInterface(static_cast<ISampleGrabber*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override {
    // The cast gives the conditional a common type, as the two pins are of different classes. Any
    // index but 0 and 1 yields null.
    return n == 0 ? static_cast<CBasePin*>(&m_input) : n == 1 ? &m_output : nullptr;
  }

  HRESULT SetOneShot(BOOL OneShot) override {
    m_bOneShot = OneShot != FALSE;
    return S_OK;
  }
  HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) override {
    if (pType == nullptr) {
      return E_POINTER;
    }
    // Just stored: Accepts reads it at the next type check, and a connection already made is not
    // checked again.
    m_accept = *pType;
    return S_OK;
  }
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) override {
    if (pType == nullptr) {
      return E_POINTER;
    }
    return m_input.ConnectionMediaType(pType);
  }
  HRESULT SetBufferSamples(BOOL) override { return S_OK; }
  HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) override {
    if (WhichMethodToCallback != 0 && WhichMethodToCallback != 1) {
      return E_INVALIDARG;
    }
    // The callback can change only while stopped, since OnReceive uses the pointer without a lock.
    if (!IsStopped()) {
      return VFW_E_NOT_STOPPED;
    }
    // The new callback is referenced before the old one is released, so setting the same object
    // again can't destroy it in between. A null callback just clears the old one.
    if (pCallback != nullptr) {
      pCallback->AddRef();
    }
    if (m_pCallback != nullptr) {
      m_pCallback->Release();
    }
    m_pCallback = pCallback;
    m_whichCallback = WhichMethodToCallback;
    return S_OK;
  }

  HRESULT Run(REFERENCE_TIME tStart) override {
    // Cleared before the base class starts running, so that the first sample of the new run isn't
    // taken for a second shot.
    m_bShotTaken = false;
    return CBaseFilter::Run(tStart);
  }

  bool Accepts(const CMediaType& mt) const {
    if (m_accept.majortype != GUID_NULL && mt.majortype != m_accept.majortype) {
      return false;
    }
    if (m_accept.subtype != GUID_NULL && mt.subtype != m_accept.subtype) {
      return false;
    }
    if (m_accept.formattype != GUID_NULL && mt.formattype != m_accept.formattype) {
      return false;
    }
    // Asked for audio of any subtype, the caller takes the source's own PCM or floating point.
    if (m_accept.majortype == MEDIATYPE_Audio && m_accept.subtype == GUID_NULL) {
      AudioLayout layout;
      return ReadAudioType(mt, &layout);
    }
    // Otherwise PCM audio reaches the caller only as 16-bit samples of one or two channels, the
    // form the callers describe their records with; the graph converts everything else on the
    // way.
    if (mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_PCM) {
      return IsPcm16UpToStereo(mt);
    }
    return true;
  }

  HRESULT OnReceive(IMediaSample* pSample) {
    // Refused before the callback, so a one-shot run shows it one sample at most.
    if (m_bOneShot && m_bShotTaken) {
      return S_FALSE;
    }
    if (m_pCallback != nullptr) {
      REFERENCE_TIME start = 0;
      REFERENCE_TIME end = 0;
      pSample->GetTime(&start, &end);
      // Reference time counts units of 100 nanoseconds and the callback gets seconds: 5000000
      // becomes 0.5.
      const double time = static_cast<double>(start) / 10000000.0;
      if (m_whichCallback == 1) {
        BYTE* data = nullptr;
        pSample->GetPointer(&data);
        // The callback sees the sample's own buffer, not a copy, so bytes it changes are changed
        // for the downstream pin too.
        m_pCallback->BufferCB(time, data, pSample->GetActualDataLength());
      } else {
        m_pCallback->SampleCB(time, pSample);
      }
    }
    HRESULT hr = m_output.IsConnected() ? m_output.Deliver(pSample) : S_OK;
    if (m_bOneShot) {
      m_bShotTaken = true;
      if (m_output.IsConnected()) {
        m_output.DeliverEndOfStream();
      }
      // S_FALSE tells the upstream pin to send no more samples.
      hr = S_FALSE;
    }
    return hr;
  }

  // After a one-shot sample, OnReceive has already sent the end downstream, so it isn't sent
  // twice. If no sample came before the end, it is passed on as usual.
  HRESULT OnEndOfStream() {
    if (m_bOneShot && m_bShotTaken) {
      return S_OK;  // already ended after the one sample
    }
    return m_output.IsConnected() ? m_output.DeliverEndOfStream() : S_OK;
  }

  CGrabberInputPin& Input() { return m_input; }

 private:
  CGrabberInputPin m_input;
  CGrabberOutputPin m_output;
  CMediaType m_accept;
  ISampleGrabberCB* m_pCallback = nullptr;
  LONG m_whichCallback = 0;
  bool m_bOneShot = false;
  bool m_bShotTaken = false;
};

CGrabberInputPin::CGrabberInputPin(CSampleGrabber* grabber, CBaseFilter* filter)
    : CBaseInputPin("Sample grabber input pin", filter, u"Input"), m_pGrabber(grabber) {}

HRESULT CGrabberInputPin::CheckMediaType(const CMediaType* pmt) {
  return m_pGrabber->Accepts(*pmt) ? S_OK : S_FALSE;
}

HRESULT CGrabberInputPin::Receive(IMediaSample* pSample) {
  const HRESULT hr = CBaseInputPin::Receive(pSample);
  // The base pin's verdict comes first; a sample it turns down reaches neither the callback nor
  // the output.
  return hr != S_OK ? hr : m_pGrabber->OnReceive(pSample);
}

HRESULT CGrabberInputPin::EndOfStream() {
  return m_pGrabber->OnEndOfStream();
}

HRESULT CGrabberOutputPin::CheckMediaType(const CMediaType* pmt) {
  const CBasePin& in = m_pGrabber->Input();
  // The sample goes on unconverted, so the type must equal the input's. The connection is tested
  // first because without one there is no current type to compare.
  return in.IsConnected() && SameMediaType(*pmt, in.CurrentMediaType()) ? S_OK : S_FALSE;
}

HRESULT CGrabberOutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (!m_pGrabber->Input().IsConnected()) {
    return E_UNEXPECTED;
  }
  // Position 0 is the sole offer, a copy of the input's type.
  if (position != 0) {
    return VFW_S_NO_MORE_ITEMS;
  }
  *pmt = m_pGrabber->Input().CurrentMediaType();
  return S_OK;
}

HRESULT CGrabberOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) {
  // Samples pass through as they are; the downstream allocator is sized like the upstream one
  // for filters that copy.
  ALLOCATOR_PROPERTIES upstream{1, 1, 1, 0};
  IMemAllocator* in = nullptr;
  if (SUCCEEDED(m_pGrabber->Input().GetAllocator(&in))) {
    ALLOCATOR_PROPERTIES got;
    if (SUCCEEDED(in->GetProperties(&got)) && got.cbBuffer > 0) {
      // Only the buffer size is taken over; the count and alignment stay at 1. An upstream
      // allocator of 4 buffers of 8192 bytes leads to a request for one buffer of 8192. Without a
      // usable upstream size the request stays at one byte.
      upstream.cbBuffer = got.cbBuffer;
    }
    // GetAllocator handed out a reference, which is returned here whether or not the properties
    // could be read.
    in->Release();
  }
  *pprop = upstream;
  ALLOCATOR_PROPERTIES actual;
  return pAlloc->SetProperties(pprop, &actual);
}

}  // namespace

HRESULT CreateSampleGrabber(REFIID riid, void** ppv) {
  auto* grabber = new (std::nothrow) CSampleGrabber;
  if (grabber == nullptr) {
    return E_OUTOFMEMORY;
  }
  // Held across the query so that the grabber can't vanish during it; on success the caller is
  // left with the reference the query added.
  grabber->NonDelegatingAddRef();
  const HRESULT hr = grabber->NonDelegatingQueryInterface(riid, ppv);
  grabber->NonDelegatingRelease();
  return hr;
}

}  // namespace dshow
