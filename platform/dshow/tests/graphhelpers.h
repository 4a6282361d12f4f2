/*
 * Gives the graph tests an owner for one interface reference, a pin lookup, a callback object that
 * stores what it is handed, and a transform that turns audio into a positioned byte stream. The
 * transform writes byte offsets into the sample times, which is how a File Writer behind it learns
 * where each block belongs. Collector has no lock, so its vectors should be read after the graph
 * has stopped delivering.
 */
#pragma once
// Small helpers for driving graphs in tests.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dshow/dshow.h"
#include "platform/dshow/streams.h"

namespace wavro::test {

// Holds one reference, released at the end of the scope.
template <class T>
class Com {
 public:
  Com() = default;
  // Takes over a reference the caller already owns, without AddRef, which is what PinOf returns.
  explicit Com(T* p) : m_p(p) {}
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { Reset(); }
  void Reset() {
    if (m_p != nullptr) {
      m_p->Release();
      m_p = nullptr;
    }
  }
  T* operator->() const { return m_p; }
  T* get() const { return m_p; }
  // Drops the current reference first, so reusing a holder as an out parameter does not leak the
  // old object.
  T** put() {
    Reset();
    return &m_p;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }

 private:
  T* m_p = nullptr;
};

inline std::u16string Wide(const std::string& s) {
  std::u16string w;
  for (unsigned char c : s) {
    w += static_cast<char16_t>(c);  // test paths are ASCII
  }
  return w;
}

// The n-th pin of the direction, with a reference, or null.
inline IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION wanted, int n = 0) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) {
    return nullptr;
  }
  IPin* found = nullptr;
  IPin* pin = nullptr;
  while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    // The countdown runs just for pins of the wanted direction. With n = 1 the first match sees 1,
    // leaves 0 and is released; the second match is returned.
    if (dir == wanted && n-- == 0) {
      found = pin;
    } else {
      pin->Release();
    }
  }
  pins->Release();
  return found;
}

// Collects what a grabber hands out.
class Collector final : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the object belongs to its scope, so no Release may delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
  HRESULT BufferCB(double time, BYTE* buffer, LONG length) override {
    times.push_back(time);
    // Copied, because the buffer belongs to the sample and may be reused after the call.
    bytes.insert(bytes.end(), buffer, buffer + length);
    return S_OK;
  }

  std::vector<double> times;
  std::vector<uint8_t> bytes;
};

// A transform built on the filter base: copies each sample and stamps it with its byte offset,
// so a File Writer behind it writes the whole stream.
class ByteStamp final : public CTransformFilter {
 public:
  ByteStamp() : CTransformFilter("Byte stamp", nullptr, GUID_NULL) {}
  HRESULT CheckInputType(const CMediaType* mt) override {
    return *mt->FormatType() == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
  }
  HRESULT CheckTransform(const CMediaType*, const CMediaType* out) override {
    return *out->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position != 0) {
      return VFW_S_NO_MORE_ITEMS;
    }
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_WAVE);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    Com<IMemAllocator> in;
    ALLOCATOR_PROPERTIES inProps{};
    if (FAILED(m_pInput->GetAllocator(in.put())) || FAILED(in->GetProperties(&inProps))) {
      return E_FAIL;
    }
    props->cBuffers = 1;
    // As large as the upstream buffers, so a full input sample fits in one output sample.
    props->cbBuffer = inProps.cbBuffer;
    props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    return alloc->SetProperties(props, &actual);
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    const LONG length = in->GetActualDataLength();
    if (length > out->GetSize()) {
      return E_FAIL;
    }
    std::memcpy(dst, src, static_cast<size_t>(length));
    out->SetActualDataLength(length);
    // These are bytes, not time units: a first block of 4096 bytes gets 0 to 4096, and the next
    // starts at 4096.
    REFERENCE_TIME start = m_offset;
    REFERENCE_TIME end = m_offset + length;
    out->SetTime(&start, &end);
    m_offset += length;
    return S_OK;
  }
  HRESULT StartStreaming() override {
    // Each run starts at offset 0 again; otherwise a second run would write behind the end of the
    // first.
    m_offset = 0;
    return S_OK;
  }

 private:
  REFERENCE_TIME m_offset = 0;
};

}  // namespace wavro::test
