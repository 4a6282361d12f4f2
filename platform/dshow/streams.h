#pragma once
// The filter class library: reference counting, media types, pins, allocators, the filter base and
// the transform filter base. Filters of this layer and of the program are built on it.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/cunknown.h"
#include "platform/dshow/dshow.h"

// A media type that owns its format block.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const AM_MEDIA_TYPE& other);  // NOLINT: a copy, like the platform's
  CMediaType(const CMediaType& other);
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  CMediaType& operator=(const CMediaType& other);
  ~CMediaType();

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* t) { majortype = *t; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* t) { subtype = *t; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* t) { formattype = *t; }
  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block with a copy of the bytes; false when out of memory.
  bool SetFormat(const BYTE* bytes, ULONG length);
  // The wave format record at the start of the format block, or null when the type carries none.
  const WAVEFORMATEX* WaveFormat() const;
  void Reset();
};

// Same major type, subtype, format type and format bytes.
bool SameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

class CBaseFilter;
class CMemAllocator;

// One buffer of an allocator. Its last Release hands it back to the allocator.
class CMediaSample final : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetPointer(BYTE** ppBuffer) override;
  LONG GetSize() override { return m_cbBuffer; }
  HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  LONG GetActualDataLength() override { return m_lActual; }
  HRESULT SetActualDataLength(LONG length) override;

 private:
  friend class CMemAllocator;
  CMemAllocator* m_pAllocator;
  BYTE* m_pBuffer;
  LONG m_cbBuffer;
  LONG m_lActual;
  bool m_bTimeValid = false;
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_End = 0;
  std::atomic<ULONG> m_cRef{0};
};

// A pool of equal buffers. GetBuffer waits for a free one; Decommit wakes every waiter.
class CMemAllocator final : public CUnknown, public IMemAllocator {
 public:
  CMemAllocator();
  ~CMemAllocator() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                    DWORD flags) override;

 private:
  friend class CMediaSample;
  void ReleaseBuffer(CMediaSample* sample);
  void FreeIfIdle();  // with m_lock held

  std::mutex m_lock;
  std::condition_variable m_freed;
  ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};
  bool m_bCommitted = false;
  bool m_bDecommitPending = false;
  std::vector<std::unique_ptr<BYTE[]>> m_buffers;
  std::vector<std::unique_ptr<CMediaSample>> m_samples;
  std::vector<CMediaSample*> m_free;
};

// ---- pins ---------------------------------------------------------------------------------------
class CBasePin : public IPin {
 public:
  CBasePin(const char* objectName, CBaseFilter* filter, const char16_t* name, PIN_DIRECTION dir);
  CBasePin(const CBasePin&) = delete;
  CBasePin& operator=(const CBasePin&) = delete;
  virtual ~CBasePin();

  // References count on the owning filter.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** ppPin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT QueryFilter(IBaseFilter** ppFilter) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetPreferredType(int index, AM_MEDIA_TYPE* pmt) override;
  HRESULT EndOfStream() override { return S_OK; }

  bool IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  PIN_DIRECTION Direction() const { return m_dir; }
  const std::u16string& Name() const { return m_name; }

  // S_OK when the type is acceptable on this pin.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // The pin's own types; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int position, CMediaType* pmt);
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  virtual HRESULT BreakConnect();
  // Streaming starts (Active) and stops (Inactive).
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }

 protected:
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT TryTypesOf(IPin* pReceivePin, IPin* pSource);

  const char* m_pObjectName;
  CBaseFilter* m_pFilter;
  std::u16string m_name;
  PIN_DIRECTION m_dir;
  IPin* m_Connected = nullptr;
  CMediaType m_mt;
};

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const char* objectName, CBaseFilter* filter, const char16_t* name);
  ~CBaseOutputPin() override;

  HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // Sizes the allocator the downstream pin will receive from.
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) = 0;

  HRESULT GetDeliveryBuffer(IMediaSample** ppSample);
  HRESULT Deliver(IMediaSample* pSample);
  HRESULT DeliverEndOfStream();
  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);

  IMemAllocator* m_pAllocator = nullptr;
  IMemInputPin* m_pInputPin = nullptr;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const char* objectName, CBaseFilter* filter, const char16_t* name);
  ~CBaseInputPin() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return CBasePin::AddRef(); }
  ULONG Release() override { return CBasePin::Release(); }

  HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
  HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  // Refuses samples while the filter is stopped; derived pins process them after calling this.
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT BreakConnect() override;

 protected:
  IMemAllocator* m_pAllocator = nullptr;
};

// ---- filters ------------------------------------------------------------------------------------
class CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  CBaseFilter(const char* objectName, const CLSID& clsid);
  ~CBaseFilter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT Stop() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
  HRESULT EnumPins(IEnumPins** ppEnum) override;
  HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;

  FILTER_STATE State() const { return m_State.load(); }
  bool IsStopped() const { return m_State.load() == State_Stopped; }
  // Queues an event in the graph the filter belongs to.
  HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

 protected:
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  CLSID m_clsid;
  IFilterGraph* m_pGraph = nullptr;
  std::u16string m_filterName;
};

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(const char* objectName, CTransformFilter* filter, const char16_t* name);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;

 private:
  CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(const char* objectName, CTransformFilter* filter, const char16_t* name);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) override;

 private:
  CTransformFilter* m_pTransformFilter;
};

// One input, one output; every input sample becomes one output sample from the output's
// allocator, filled by Transform.
class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const char* objectName, IUnknown* pUnkOuter, const CLSID& clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) = 0;
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();

 protected:
  std::unique_ptr<CTransformInputPin> m_pInput;
  std::unique_ptr<CTransformOutputPin> m_pOutput;
};
