#pragma once
// The capture end of the decoding graph: a transform filter that passes nothing on. Its output
// (a stream type the File Writer takes) only drains the graph; every output sample has time 0,
// so the throw-away file stays one buffer long.

#include "platform/dshow/streams.h"

extern const CLSID CLSID_DummyPCMWrite;

class CDummyPCMWrite : public CTransformFilter {
 public:
  // A new filter with no references yet (the caller takes one through QueryInterface), or null
  // with *phr = E_OUTOFMEMORY.
  static CDummyPCMWrite* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  ~CDummyPCMWrite() override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

 private:
  explicit CDummyPCMWrite(IUnknown* pUnk);
};
