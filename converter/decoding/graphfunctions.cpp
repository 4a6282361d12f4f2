#include "converter/decoding/graphfunctions.h"

HRESULT AddFilterByClassId(IGraphBuilder* pGraph, REFCLSID clsid, LPCWSTR wszName,
                           IBaseFilter** ppF) {
  if (pGraph == nullptr || ppF == nullptr) {
    return E_POINTER;
  }
  *ppF = nullptr;
  IBaseFilter* filter = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&filter));
  if (FAILED(hr)) {
    return hr;
  }
  hr = pGraph->AddFilter(filter, wszName);
  if (FAILED(hr)) {
    filter->Release();
    return hr;
  }
  *ppF = filter;
  return S_OK;
}

HRESULT FindUnconnectedPin(IBaseFilter* pFilter, PIN_DIRECTION PinDir, IPin** ppPin) {
  if (pFilter == nullptr || ppPin == nullptr) {
    return E_POINTER;
  }
  *ppPin = nullptr;
  IEnumPins* pins = nullptr;
  HRESULT hr = pFilter->EnumPins(&pins);
  if (FAILED(hr)) {
    return hr;
  }
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PinDir) {
      IPin* peer = nullptr;
      if (FAILED(pin->ConnectedTo(&peer))) {
        *ppPin = pin;
        pins->Release();
        return S_OK;
      }
      peer->Release();
    }
    pin->Release();
  }
  pins->Release();
  return E_FAIL;
}

HRESULT ConnectPinToFilter(IGraphBuilder* pGraph, IPin* pOut, IBaseFilter* pDest) {
  if (pGraph == nullptr || pOut == nullptr || pDest == nullptr) {
    return E_POINTER;
  }
  IPin* in = nullptr;
  HRESULT hr = FindUnconnectedPin(pDest, PINDIR_INPUT, &in);
  if (FAILED(hr)) {
    return hr;
  }
  hr = pGraph->Connect(pOut, in);
  in->Release();
  return hr;
}

HRESULT ConnectFilters(IGraphBuilder* pGraph, IBaseFilter* pSrc, IBaseFilter* pDest) {
  if (pGraph == nullptr || pSrc == nullptr || pDest == nullptr) {
    return E_POINTER;
  }
  IPin* out = nullptr;
  HRESULT hr = FindUnconnectedPin(pSrc, PINDIR_OUTPUT, &out);
  if (FAILED(hr)) {
    return hr;
  }
  hr = ConnectPinToFilter(pGraph, out, pDest);
  out->Release();
  return hr;
}

HRESULT FindNthPin(IBaseFilter* pFilter, PIN_DIRECTION PinDir, int n, IPin** ppPin) {
  if (pFilter == nullptr || ppPin == nullptr) {
    return E_POINTER;
  }
  *ppPin = nullptr;
  IEnumPins* pins = nullptr;
  HRESULT hr = pFilter->EnumPins(&pins);
  if (FAILED(hr)) {
    return hr;
  }
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PinDir && n-- == 0) {
      *ppPin = pin;
      pins->Release();
      return S_OK;
    }
    pin->Release();
  }
  pins->Release();
  return E_FAIL;
}

IPin* FindOutputPin(IBaseFilter* pFilter, int n) {
  IPin* pin = nullptr;
  return SUCCEEDED(FindNthPin(pFilter, PINDIR_OUTPUT, n, &pin)) ? pin : nullptr;
}
