/*
 * Helpers for building a filter graph: they create and add filters, look up pins and connect
 * filters. ConnectFilters picks the source's first free output, ConnectPinToFilter the
 * destination's first free input; no other pin is tried if that connection fails. Pins and filters
 * handed out carry a reference that the caller must release.
 */
#include "converter/decoding/graphfunctions.h"

#include "platform/com/comptr.h"

HRESULT AddFilterByClassId(IGraphBuilder* pGraph, REFCLSID clsid, LPCWSTR wszName,
                           IBaseFilter** ppF) {
  if (pGraph == nullptr || ppF == nullptr) {
    return E_POINTER;
  }
  *ppF = nullptr;
  // Held locally so that a failed AddFilter releases it; Detach below passes the reference to the
  // caller.
  ComPtr<IBaseFilter> filter;
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
  if (FAILED(hr)) {
    return hr;
  }
  hr = pGraph->AddFilter(filter.Get(), wszName);
  if (FAILED(hr)) {
    return hr;
  }
  *ppF = filter.Detach();
  return S_OK;
}

namespace {

// The n-th pin of the direction that passes the test, with a reference; E_FAIL when none does.
template <class Test>
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION PinDir, int n, IPin** ppPin, Test test) {
  if (pFilter == nullptr || ppPin == nullptr) {
    return E_POINTER;
  }
  *ppPin = nullptr;
  ComPtr<IEnumPins> pins;
  const HRESULT hr = pFilter->EnumPins(pins.Put());
  if (FAILED(hr)) {
    return hr;
  }
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
    PIN_DIRECTION dir;
    // The countdown comes last, so only pins that pass the direction and the test are counted.
    // With n = 1 and outputs A and B, A lowers n to 0 and B is returned.
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PinDir && test(pin.Get()) && n-- == 0) {
      *ppPin = pin.Detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

}  // namespace

HRESULT FindUnconnectedPin(IBaseFilter* pFilter, PIN_DIRECTION PinDir, IPin** ppPin) {
  return FindPin(pFilter, PinDir, 0, ppPin, [](IPin* pin) {
    ComPtr<IPin> peer;
    // ConnectedTo fails on a pin without a peer, so failure here means the pin is free.
    return FAILED(pin->ConnectedTo(peer.Put()));
  });
}

HRESULT ConnectPinToFilter(IGraphBuilder* pGraph, IPin* pOut, IBaseFilter* pDest) {
  if (pGraph == nullptr || pOut == nullptr || pDest == nullptr) {
    return E_POINTER;
  }
  ComPtr<IPin> in;
  const HRESULT hr = FindUnconnectedPin(pDest, PINDIR_INPUT, in.Put());
  if (FAILED(hr)) {
    return hr;
  }
  // Connect may put further filters, such as a decoder, between the two pins when they do not fit
  // directly.
  return pGraph->Connect(pOut, in.Get());
}

HRESULT ConnectFilters(IGraphBuilder* pGraph, IBaseFilter* pSrc, IBaseFilter* pDest) {
  if (pGraph == nullptr || pSrc == nullptr || pDest == nullptr) {
    return E_POINTER;
  }
  ComPtr<IPin> out;
  const HRESULT hr = FindUnconnectedPin(pSrc, PINDIR_OUTPUT, out.Put());
  if (FAILED(hr)) {
    return hr;
  }
  return ConnectPinToFilter(pGraph, out.Get(), pDest);
}

HRESULT FindNthPin(IBaseFilter* pFilter, PIN_DIRECTION PinDir, int n, IPin** ppPin) {
  return FindPin(pFilter, PinDir, n, ppPin, [](IPin*) { return true; });
}

IPin* FindOutputPin(IBaseFilter* pFilter, int n) {
  IPin* pin = nullptr;
  return SUCCEEDED(FindNthPin(pFilter, PINDIR_OUTPUT, n, &pin)) ? pin : nullptr;
}
