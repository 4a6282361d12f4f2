/*
 * Sits between a PCM source and a file writer as a transform that copies no bytes. The base class
 * first settles the types, WAVEFORMATEX in and a wave stream out, then has DecideBufferSize size
 * the output buffer from the input's allocator, and calls Transform for each sample.
 */
#include "converter/decoding/cdummypcmwrite.h"

#include <new>

#include "platform/com/comptr.h"

const CLSID CLSID_DummyPCMWrite{
    0x0543DA41, 0x6248, 0x4956, {0xBD, 0xB8, 0xCD, 0x30, 0xF0, 0x82, 0x83, 0x22}};

CDummyPCMWrite::CDummyPCMWrite(IUnknown* pUnk)
    : CTransformFilter("PCMDummy", pUnk, CLSID_DummyPCMWrite) {}

CDummyPCMWrite::~CDummyPCMWrite() = default;

CDummyPCMWrite* CDummyPCMWrite::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  auto* filter = new (std::nothrow) CDummyPCMWrite(pUnk);
  if (filter == nullptr && phr != nullptr) {
    *phr = E_OUTOFMEMORY;
  }
  return filter;
}

HRESULT CDummyPCMWrite::Transform(IMediaSample*, IMediaSample* pOut) {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  // The File Writer takes the start time as a byte offset, so each write lands on the one before.
  pOut->SetTime(&start, &stop);
  return S_OK;
}

HRESULT CDummyPCMWrite::CheckInputType(const CMediaType* mtIn) {
  return *mtIn->FormatType() == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
}

HRESULT CDummyPCMWrite::CheckTransform(const CMediaType* mtIn, const CMediaType*) {
  const HRESULT hr = CheckInputType(mtIn);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CDummyPCMWrite::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  // The buffer size comes from the input pin's allocator, so the input must be connected first.
  if (!m_pInput->IsConnected()) {
    return E_UNEXPECTED;
  }
  if (pAlloc == nullptr || pProperties == nullptr) {
    return E_POINTER;
  }
  pProperties->cBuffers = 1;
  pProperties->cbAlign = 1;

  HRESULT hr = S_OK;
  {
    ComPtr<IMemAllocator> pInAlloc;
    hr = m_pInput->GetAllocator(pInAlloc.Put());
    if (SUCCEEDED(hr)) {
      ALLOCATOR_PROPERTIES inProps;
      hr = pInAlloc->GetProperties(&inProps);
      if (SUCCEEDED(hr)) {
        pProperties->cbBuffer = inProps.cbBuffer;
      }
    }
  }
  if (FAILED(hr)) {
    return hr;
  }

  ALLOCATOR_PROPERTIES actual;
  hr = pAlloc->SetProperties(pProperties, &actual);
  if (FAILED(hr)) {
    return hr;
  }
  // An allocator may grant something other than was asked. With 8192-byte input buffers the
  // request is 1 × 8192, and a grant of 1 × 4096 is refused.
  if (actual.cBuffers < pProperties->cBuffers || actual.cbBuffer < pProperties->cbBuffer) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CDummyPCMWrite::GetMediaType(int iPosition, CMediaType* pMediaType) {
  // Callers count up from 0 until this success code ends the list; there is one type.
  if (iPosition != 0) {
    return VFW_S_NO_MORE_ITEMS;
  }
  if (pMediaType == nullptr) {
    return E_POINTER;
  }
  pMediaType->SetType(&MEDIATYPE_Stream);
  pMediaType->SetSubtype(&MEDIASUBTYPE_WAVE);
  return S_OK;
}
