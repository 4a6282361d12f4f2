#include "platform/dshow/streams.h"

#include <algorithm>
#include <cstring>

// ---- media types --------------------------------------------------------------------------------
void FreeMediaType(AM_MEDIA_TYPE& mt) {
  // Either field alone leads to the free, because SetFormat with a length of 0 can leave cbFormat
  // at 0 beside a live pointer. Clearing both fields and pUnk makes a second call on the same type
  // harmless.
  if (mt.cbFormat != 0 || mt.pbFormat != nullptr) {
    CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
  }
  if (mt.pUnk != nullptr) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt != nullptr) {
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
  }
}

// The target is overwritten without being freed first, so it must not hold a format block or a
// pUnk of its own. On success the caller owns a new block and a reference on pUnk, both given back
// through FreeMediaType.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  *target = *source;
  if (source->cbFormat != 0 && source->pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    // The struct assignment above has already copied the source's pointers. No reference was taken
    // on pUnk yet, so it is dropped here; otherwise freeing the target later would release a
    // reference that belongs to the source.
    if (target->pbFormat == nullptr) {
      target->cbFormat = 0;
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    // A length without a block, or a block without a length, is copied as neither, so the two
    // fields of a copy always agree.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
  }
  if (target->pUnk != nullptr) {
    target->pUnk->AddRef();
  }
  return S_OK;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE{} {
  // Running out of memory is not reported to the caller here or in operator=. It shows only as an
  // all-zero type.
  if (FAILED(CopyMediaType(this, &other))) {
    Reset();
  }
}

CMediaType::CMediaType(const CMediaType& other)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
  // Self-assignment would free the very block that is about to be copied.
  if (&other != this) {
    FreeMediaType(*this);
    if (FAILED(CopyMediaType(this, &other))) {
      Reset();
    }
  }
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
  return *this = static_cast<const AM_MEDIA_TYPE&>(other);
}

CMediaType::~CMediaType() {
  FreeMediaType(*this);
}

bool CMediaType::SetFormat(const BYTE* bytes, ULONG length) {
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (block == nullptr) {
    return false;
  }
  // The new block is filled before the old one is freed, so bytes may point into the current
  // format block. A failed allocation returns earlier and leaves the type as it was.
  std::memcpy(block, bytes, length);
  CoTaskMemFree(pbFormat);
  pbFormat = block;
  cbFormat = length;
  return true;
}

// The pointer leads into this object's own block and dies with the next SetFormat, assignment or
// Reset. Only the fixed record is checked against cbFormat; a caller that reads extra bytes behind
// it has to compare their extent with FormatLength itself.
const WAVEFORMATEX* CMediaType::WaveFormat() const {
  if (formattype != FORMAT_WaveFormatEx || cbFormat < sizeof(WAVEFORMATEX) || pbFormat == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<const WAVEFORMATEX*>(pbFormat);
}

void CMediaType::Reset() {
  FreeMediaType(*this);
  static_cast<AM_MEDIA_TYPE&>(*this) = AM_MEDIA_TYPE{};
}

bool SameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  // The lengths are compared before the bytes, so memcmp stays within both blocks. Sample size and
  // the fixed-size and compression flags take no part, so types that differ only there count as
  // the same.
  return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
         a.cbFormat == b.cbFormat &&
         (a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

// ---- samples and allocator ----------------------------------------------------------------------
CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : m_pAllocator(allocator), m_pBuffer(buffer), m_cbBuffer(size), m_lActual(size) {}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  return AnswerQueryInterface(riid, ppv, {{{IID_IUnknown, IID_IMediaSample}, this}});
}

ULONG CMediaSample::AddRef() {
  return ++m_cRef;
}

ULONG CMediaSample::Release() {
  // The count is kept in a local because no member may be touched after ReleaseBuffer. With a
  // decommit pending, the last sample to come back is destroyed inside that call, and the
  // allocator may go with it.
  const ULONG left = --m_cRef;
  if (left == 0) {
    m_pAllocator->ReleaseBuffer(this);
  }
  return left;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (ppBuffer == nullptr) {
    return E_POINTER;
  }
  *ppBuffer = m_pBuffer;
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart == nullptr || pTimeEnd == nullptr) {
    return E_POINTER;
  }
  if (!m_bTimeValid) {
    return VFW_E_SAMPLE_TIME_NOT_SET;
  }
  *pTimeStart = m_Start;
  *pTimeEnd = m_End;
  return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  // A null start removes the time stamp, whatever pTimeEnd holds. A start without an end gives a
  // span of zero length: a start of 500 alone is stored as 500 to 500.
  if (pTimeStart == nullptr) {
    m_bTimeValid = false;
    return S_OK;
  }
  m_bTimeValid = true;
  m_Start = *pTimeStart;
  m_End = pTimeEnd != nullptr ? *pTimeEnd : *pTimeStart;
  return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
  // Zero and the full size are both allowed: with a 4096-byte buffer, 0 to 4096 pass, while 4097
  // is refused and the previous length stays.
  if (length < 0 || length > m_cbBuffer) {
    return VFW_E_BUFFER_OVERFLOW;
  }
  m_lActual = length;
  return S_OK;
}

CMemAllocator::CMemAllocator() : CUnknown("CMemAllocator") {}

CMemAllocator::~CMemAllocator() = default;

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  return AnswerQueryInterface(
      riid, ppv, {{{IID_IUnknown, IID_IMemAllocator}, static_cast<IMemAllocator*>(this)}});
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                     ALLOCATOR_PROPERTIES* pActual) {
  if (pRequest == nullptr || pActual == nullptr) {
    return E_POINTER;
  }
  std::lock_guard lock(m_lock);
  if (m_bCommitted) {
    return VFW_E_ALREADY_COMMITTED;
  }
  // After a Decommit with samples still out, the old buffers remain in m_samples and the next
  // Commit would take them back into use at their old size. New properties are therefore refused
  // until the last sample has returned.
  if (!m_samples.empty() && m_free.size() != m_samples.size()) {
    return VFW_E_BUFFERS_OUTSTANDING;
  }
  if (pRequest->cbAlign <= 0 || pRequest->cbBuffer < 0 || pRequest->cBuffers < 0 ||
      pRequest->cbPrefix < 0) {
    return VFW_E_BADALIGN;
  }
  m_props = *pRequest;
  m_props.cbPrefix = 0;  // no buffer here carries a prefix
  *pActual = m_props;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (pProps == nullptr) {
    return E_POINTER;
  }
  std::lock_guard lock(m_lock);
  *pProps = m_props;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard lock(m_lock);
  // Committing cancels a pending decommit. If samples are still out, the old pool still exists and
  // goes back into use below without a new allocation.
  m_bDecommitPending = false;
  if (m_bCommitted) {
    return S_OK;
  }
  if (m_props.cBuffers <= 0 || m_props.cbBuffer <= 0) {
    return VFW_E_SIZENOTSET;
  }
  if (m_samples.empty()) {
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
      std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[m_props.cbBuffer]());
      // The pool is built whole or not at all. A partial one would leave m_samples non-empty, and
      // the next Commit would accept it as complete.
      if (!buffer) {
        m_samples.clear();
        m_buffers.clear();
        m_free.clear();
        return E_OUTOFMEMORY;
      }
      // The sample keeps a raw pointer to the bytes, while m_buffers owns them. Moving the
      // unique_ptr afterwards does not move the bytes, so the pointer stays valid.
      m_samples.push_back(std::make_unique<CMediaSample>(this, buffer.get(), m_props.cbBuffer));
      m_free.push_back(m_samples.back().get());
      m_buffers.push_back(std::move(buffer));
    }
  }
  m_bCommitted = true;
  return S_OK;
}

// The pool is idle when the free list holds as many entries as there are samples. With 3 samples
// and 1 still out, 2 differs from 3 and nothing happens; when that one returns, 3 equals 3 and the
// memory is freed.
void CMemAllocator::FreeIfIdle() {
  if (m_free.size() == m_samples.size()) {
    m_free.clear();
    m_samples.clear();
    m_buffers.clear();
    m_bDecommitPending = false;
  }
}

HRESULT CMemAllocator::Decommit() {
  std::lock_guard lock(m_lock);
  if (m_bCommitted) {
    m_bCommitted = false;
    // Samples still held elsewhere are not waited for. The flag leaves the freeing to
    // ReleaseBuffer when the last of them returns, unless a Commit comes first.
    m_bDecommitPending = true;
    FreeIfIdle();
  }
  m_freed.notify_all();
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (ppBuffer == nullptr) {
    return E_POINTER;
  }
  *ppBuffer = nullptr;
  std::unique_lock lock(m_lock);
  // The wait has no timeout, and the time and flag arguments are ignored. A caller that holds the
  // only buffer of a one-buffer pool and asks for another blocks until that buffer is released or
  // the allocator is decommitted. The committed state is tested again afterwards because either
  // event ends the wait.
  m_freed.wait(lock, [this] { return !m_bCommitted || !m_free.empty(); });
  if (!m_bCommitted) {
    return VFW_E_NOT_COMMITTED;
  }
  CMediaSample* sample = m_free.back();
  m_free.pop_back();
  // Traces of the previous use are wiped: the length goes back to the whole buffer and the time
  // stamp is cleared. Whoever fills less than the buffer has to call SetActualDataLength.
  sample->m_lActual = sample->m_cbBuffer;
  sample->m_bTimeValid = false;
  sample->m_cRef = 1;
  // An outstanding buffer keeps its allocator alive.
  NonDelegatingAddRef();
  *ppBuffer = sample;
  return S_OK;
}

void CMemAllocator::ReleaseBuffer(CMediaSample* sample) {
  {
    std::lock_guard lock(m_lock);
    m_free.push_back(sample);
    if (m_bDecommitPending) {
      FreeIfIdle();
    }
  }
  // The lock is already released here, because the next call can destroy the allocator together
  // with its mutex. It gives back the reference that GetBuffer took for this sample, so nothing
  // may follow it.
  m_freed.notify_one();
  NonDelegatingRelease();
}

// ---- pin enumeration ----------------------------------------------------------------------------
namespace {

class CEnumPins final : public CUnknown, public IEnumPins {
 public:
  explicit CEnumPins(CBaseFilter* filter) : CUnknown("CEnumPins") {
    for (int i = 0; i < filter->GetPinCount(); ++i) {
      IPin* pin = filter->GetPin(i);
      pin->AddRef();
      m_pins.push_back(pin);
    }
  }
  ~CEnumPins() override {
    for (IPin* pin : m_pins) {
      pin->Release();
    }
  }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    return AnswerQueryInterface(riid, ppv,
                                {{{IID_IUnknown, IID_IEnumPins}, static_cast<IEnumPins*>(this)}});
  }

  HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override {
    // The count may be omitted only when at most one pin is asked for, since S_OK or S_FALSE then
    // tells whether it was delivered. With 2 pins and a request for 3, the result is S_FALSE and a
    // count of 2.
    if (ppPins == nullptr || (cPins > 1 && pcFetched == nullptr)) {
      return E_POINTER;
    }
    ULONG fetched = 0;
    while (fetched < cPins && m_pos < m_pins.size()) {
      ppPins[fetched] = m_pins[m_pos++];
      ppPins[fetched]->AddRef();
      ++fetched;
    }
    if (pcFetched != nullptr) {
      *pcFetched = fetched;
    }
    return fetched == cPins ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG cPins) override {
    m_pos = std::min<std::size_t>(m_pos + cPins, m_pins.size());
    return m_pos < m_pins.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_pos = 0;
    return S_OK;
  }

 private:
  std::vector<IPin*> m_pins;
  std::size_t m_pos = 0;
};

}  // namespace

// ---- pins ---------------------------------------------------------------------------------------
CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, const char16_t* name,
                   PIN_DIRECTION dir)
    : m_pObjectName(objectName), m_pFilter(filter), m_name(name), m_dir(dir) {}

// BreakConnect is not called from here, so the derived pins release their allocators and input pin
// interfaces in their own destructors.
CBasePin::~CBasePin() {
  if (m_Connected != nullptr) {
    m_Connected->Release();
  }
}

HRESULT CBasePin::QueryInterface(REFIID riid, void** ppv) {
  return AnswerQueryInterface(riid, ppv, {{{IID_IUnknown, IID_IPin}, static_cast<IPin*>(this)}});
}

// A pin lives exactly as long as the filter that owns it, so a client holding just a pin has to
// keep the whole filter alive.
ULONG CBasePin::AddRef() {
  return m_pFilter->AddRef();
}
ULONG CBasePin::Release() {
  return m_pFilter->Release();
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  if (CheckMediaType(pmt) != S_OK) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The connection is recorded before the calls below, so that overrides of SetMediaType and
  // CompleteConnect, and the receiving pin when it calls back, find this pin connected.
  m_Connected = pReceivePin;
  m_Connected->AddRef();
  HRESULT hr = SetMediaType(pmt);
  if (SUCCEEDED(hr)) {
    hr = pReceivePin->ReceiveConnection(this, pmt);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(pReceivePin);
      if (SUCCEEDED(hr)) {
        return S_OK;
      }
      // The receiving pin has already accepted and Disconnect clears one side only, so it has to
      // be told. If ReceiveConnection itself failed, that pin has undone its own part.
      pReceivePin->Disconnect();
    }
  }
  // BreakConnect also runs when CompleteConnect was never reached, so overrides must cope with
  // resources that were not acquired. The peer is released only afterwards and is still available
  // to them.
  BreakConnect();
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt.Reset();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBasePin::TryTypesOf(IPin* pReceivePin, IPin* pSource) {
  for (int i = 0;; ++i) {
    // A fresh object is needed for each round, because GetPreferredType writes through
    // CopyMediaType, which does not free what the target holds.
    CMediaType mt;
    // Any answer other than S_OK ends the list. VFW_S_NO_MORE_ITEMS is a success code, so a
    // SUCCEEDED test would keep looping past the last type.
    if (pSource->GetPreferredType(i, &mt) != S_OK) {
      return VFW_E_NO_ACCEPTABLE_TYPES;
    }
    if (SUCCEEDED(AttemptConnection(pReceivePin, &mt))) {
      return S_OK;
    }
  }
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (pReceivePin == nullptr) {
    return E_POINTER;
  }
  if (m_dir != PINDIR_OUTPUT) {
    return E_UNEXPECTED;
  }
  if (m_Connected != nullptr) {
    return VFW_E_ALREADY_CONNECTED;
  }
  if (!m_pFilter->IsStopped()) {
    return VFW_E_NOT_STOPPED;
  }
  if (pmt != nullptr) {
    // A type given by the caller is the only one tried; there is no fallback to the lists of
    // either pin.
    const CMediaType mt(*pmt);
    return AttemptConnection(pReceivePin, &mt);
  }
  // Our own types first, then those the receiving pin prefers.
  if (SUCCEEDED(TryTypesOf(pReceivePin, this))) {
    return S_OK;
  }
  return TryTypesOf(pReceivePin, pReceivePin);
}

HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (pConnector == nullptr || pmt == nullptr) {
    return E_POINTER;
  }
  if (m_Connected != nullptr) {
    return VFW_E_ALREADY_CONNECTED;
  }
  if (!m_pFilter->IsStopped()) {
    return VFW_E_NOT_STOPPED;
  }
  const CMediaType mt(*pmt);
  if (CheckMediaType(&mt) != S_OK) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Mirrors AttemptConnection on the receiving side: record the peer, store the type, complete,
  // and undo all of it on failure so that the connector can try its next type on an unconnected
  // pin.
  m_Connected = pConnector;
  m_Connected->AddRef();
  HRESULT hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr)) {
      return S_OK;
    }
  }
  BreakConnect();
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt.Reset();
  return hr;
}

// Only this side is undone; the peer keeps its own record of the connection until its Disconnect
// is called too.
HRESULT CBasePin::Disconnect() {
  if (m_Connected == nullptr) {
    return S_FALSE;
  }
  if (!m_pFilter->IsStopped()) {
    return VFW_E_NOT_STOPPED;
  }
  BreakConnect();
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt.Reset();
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** ppPin) {
  if (ppPin == nullptr) {
    return E_POINTER;
  }
  *ppPin = m_Connected;
  if (m_Connected == nullptr) {
    return VFW_E_NOT_CONNECTED;
  }
  m_Connected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) {
    return E_POINTER;
  }
  // The caller's struct is cleared on this path as well, so passing it to FreeMediaType afterwards
  // does no harm. On success it owns a copy that must be freed.
  if (m_Connected == nullptr) {
    *pmt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) {
    return E_POINTER;
  }
  *pPinDir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryFilter(IBaseFilter** ppFilter) {
  if (ppFilter == nullptr) {
    return E_POINTER;
  }
  *ppFilter = m_pFilter;
  m_pFilter->AddRef();
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) {
    return E_POINTER;
  }
  const CMediaType mt(*pmt);
  return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::GetPreferredType(int index, AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) {
    return E_POINTER;
  }
  CMediaType mt;
  const HRESULT hr = GetMediaType(index, &mt);
  if (hr != S_OK) {
    // Success codes such as S_FALSE from an override are folded into the end-of-list code, while
    // real failures pass through.
    return FAILED(hr) ? hr : VFW_S_NO_MORE_ITEMS;
  }
  return CopyMediaType(pmt, &mt);
}

HRESULT CBasePin::GetMediaType(int, CMediaType*) {
  return VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
  m_mt = *pmt;
  return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) {
  return S_OK;
}
HRESULT CBasePin::BreakConnect() {
  return S_OK;
}

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, const char16_t* name)
    : CBasePin(objectName, filter, name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Release();
  }
  if (m_pInputPin != nullptr) {
    m_pInputPin->Release();
  }
}

HRESULT CBaseOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  // The receiving pin's allocator is preferred, and one is created here only if that pin offers
  // none. The pointer comes from an interface query, which by the COM rules returns a counted
  // reference; the caller ends up owning it.
  if (FAILED(pPin->GetAllocator(ppAlloc)) || *ppAlloc == nullptr) {
    auto* own = new (std::nothrow) CMemAllocator;
    if (own == nullptr) {
      return E_OUTOFMEMORY;
    }
    own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAlloc));
  }
  // The starting request has no buffers, no size and an alignment of 1, which SetProperties needs
  // to be above zero. DecideBufferSize has to supply a count and size, since Commit refuses zero
  // for either.
  ALLOCATOR_PROPERTIES props{0, 0, 1, 0};
  HRESULT hr = DecideBufferSize(*ppAlloc, &props);
  if (SUCCEEDED(hr)) {
    // The receiver learns of the allocator only after it has been sized. A refusal here fails the
    // connection attempt, and the next media type may then be tried.
    hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
  }
  if (FAILED(hr)) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  return hr;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* pReceivePin) {
  // Samples travel through IMemInputPin rather than IPin, so a peer without that interface cannot
  // be connected. The reference is kept until BreakConnect.
  HRESULT hr =
      pReceivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr)) {
    m_pInputPin = nullptr;
    return E_NOINTERFACE;
  }
  hr = DecideAllocator(m_pInputPin, &m_pAllocator);
  if (FAILED(hr)) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return hr;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    // Decommitting before the release wakes a thread waiting in GetBuffer. Samples still out keep
    // the allocator itself alive until they return.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin != nullptr) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::Active() {
  // An output pin commits the shared allocator for both ends of the connection; the base input pin
  // does nothing when streaming starts or stops.
  return m_pAllocator == nullptr ? VFW_E_NO_ALLOCATOR : m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  return m_pAllocator == nullptr ? VFW_E_NO_ALLOCATOR : m_pAllocator->Decommit();
}

// Blocks while all buffers are in use, so a slow consumer holds back the producer. Stopping the
// filter ends the wait with VFW_E_NOT_COMMITTED.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample) {
  if (m_pAllocator == nullptr) {
    return VFW_E_NO_ALLOCATOR;
  }
  return m_pAllocator->GetBuffer(ppSample, nullptr, nullptr, 0);
}

// The caller keeps its own reference on the sample and still has to release it, whatever the
// result.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  return m_pInputPin == nullptr ? VFW_E_NOT_CONNECTED : m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  return m_Connected == nullptr ? VFW_E_NOT_CONNECTED : m_Connected->EndOfStream();
}

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, const char16_t* name)
    : CBasePin(objectName, filter, name, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Release();
  }
}

HRESULT CBaseInputPin::QueryInterface(REFIID riid, void** ppv) {
  // The cast selects the IMemInputPin part of the object, which has a different address from its
  // IPin part. Requests for IUnknown go to the base and yield the IPin pointer, so the pin has a
  // single COM identity.
  if (ppv != nullptr && riid == IID_IMemInputPin) {
    return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  }
  return CBasePin::QueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == nullptr) {
    return E_POINTER;
  }
  // The allocator is created on first request and kept, so repeated calls during one connection
  // return the same one.
  if (m_pAllocator == nullptr) {
    auto* own = new (std::nothrow) CMemAllocator;
    if (own == nullptr) {
      *ppAllocator = nullptr;
      return E_OUTOFMEMORY;
    }
    own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
  }
  *ppAllocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL) {
  if (pAllocator == nullptr) {
    return E_POINTER;
  }
  // The new allocator is referenced before the old one is released, because both are the same
  // object when the connector chose the one from GetAllocator.
  pAllocator->AddRef();
  if (m_pAllocator != nullptr) {
    m_pAllocator->Release();
  }
  m_pAllocator = pAllocator;
  return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) {
    return E_POINTER;
  }
  // The state becomes running only after the filter's pins are active, so a sample that arrives
  // earlier is refused. Downstream filters therefore need to be started before those that feed
  // them.
  return m_pFilter->IsStopped() ? VFW_E_WRONG_STATE : S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

// ---- filter base --------------------------------------------------------------------------------
CBaseFilter::CBaseFilter(const char* objectName, const CLSID& clsid)
    : CUnknown(objectName), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  return AnswerQueryInterface(riid, ppv,
                              {{{IID_IUnknown, IID_IBaseFilter, IID_IMediaFilter, IID_IPersist},
                                static_cast<IBaseFilter*>(this)}});
}

HRESULT CBaseFilter::GetClassID(CLSID* pClassID) {
  if (pClassID == nullptr) {
    return E_POINTER;
  }
  *pClassID = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  // The state changes before the pins are touched, so Receive already refuses new samples while
  // the allocators are being decommitted. The exchange also lets only one of several concurrent
  // calls do the work.
  if (m_State.exchange(State_Stopped) == State_Stopped) {
    return S_OK;
  }
  HRESULT result = S_OK;
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* pin = GetPin(i);
    if (pin->IsConnected()) {
      const HRESULT hr = pin->Inactive();
      // The remaining pins are still deactivated after a failure, and the first error is the one
      // returned.
      if (FAILED(hr) && SUCCEEDED(result)) {
        result = hr;
      }
    }
  }
  return result;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME) {
  if (m_State.load() == State_Running) {
    return S_OK;
  }
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* pin = GetPin(i);
    // Unconnected pins are skipped; an output pin without an allocator would otherwise fail the
    // whole start with VFW_E_NO_ALLOCATOR.
    if (pin->IsConnected()) {
      const HRESULT hr = pin->Active();
      if (FAILED(hr)) {
        return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (state == nullptr) {
    return E_POINTER;
  }
  *state = m_State.load();
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (ppEnum == nullptr) {
    return E_POINTER;
  }
  auto* pins = new (std::nothrow) CEnumPins(this);
  if (pins == nullptr) {
    *ppEnum = nullptr;
    return E_OUTOFMEMORY;
  }
  return pins->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  // The graph pointer is stored without a reference, since a graph holds its filters and counting
  // both ways would keep the two alive forever. It has to be replaced with null before the graph
  // goes away.
  m_pGraph = pGraph;
  m_filterName = pName != nullptr ? std::u16string(pName) : std::u16string();
  return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  if (m_pGraph == nullptr) {
    return E_NOTIMPL;
  }
  IMediaEventSink* sink = nullptr;
  // The sink is looked up for each event and released right after, so no reference on the graph
  // remains between events.
  if (FAILED(m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
    return E_NOTIMPL;
  }
  const HRESULT hr = sink->Notify(code, param1, param2);
  sink->Release();
  return hr;
}

// ---- transform filter ---------------------------------------------------------------------------
CTransformInputPin::CTransformInputPin(const char* objectName, CTransformFilter* filter,
                                       const char16_t* name)
    : CBaseInputPin(objectName, filter, name), m_pTransformFilter(filter) {}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
  if (hr != S_OK) {
    return hr;
  }
  CBasePin* out = m_pTransformFilter->GetPin(1);
  // If the output is already connected, its type is fixed, and a new input type must also convert
  // to it. Otherwise the input check alone decides.
  if (out->IsConnected()) {
    hr = m_pTransformFilter->CheckTransform(pmt, &out->CurrentMediaType());
  }
  return hr;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt) {
  // The pin stores the type first, so the filter's hook can already read it through
  // CurrentMediaType. The hook can still reject the connection by returning a failure.
  CBasePin::SetMediaType(pmt);
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  return m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
}

HRESULT CTransformInputPin::BreakConnect() {
  // The filter is told first, while the pin still has its allocator, peer and media type.
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::Receive(IMediaSample* pSample) {
  const HRESULT hr = CBaseInputPin::Receive(pSample);
  return hr != S_OK ? hr : m_pTransformFilter->Receive(pSample);
}

HRESULT CTransformInputPin::EndOfStream() {
  return m_pTransformFilter->EndOfStream();
}

CTransformOutputPin::CTransformOutputPin(const char* objectName, CTransformFilter* filter,
                                         const char16_t* name)
    : CBaseOutputPin(objectName, filter, name), m_pTransformFilter(filter) {}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt) {
  CBasePin* in = m_pTransformFilter->GetPin(0);
  // An output type can only be judged against a known input type, so the output cannot be
  // connected first. GetMediaType fails likewise, which ends the search in TryTypesOf with no
  // acceptable type.
  if (!in->IsConnected()) {
    return E_UNEXPECTED;
  }
  return m_pTransformFilter->CheckTransform(&in->CurrentMediaType(), pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (!m_pTransformFilter->GetPin(0)->IsConnected()) {
    return E_UNEXPECTED;
  }
  return m_pTransformFilter->GetMediaType(position, pmt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt) {
  CBasePin::SetMediaType(pmt);
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
  // The allocator is in place before the filter's hook runs. If the hook fails, the caller's
  // BreakConnect releases what the base has acquired.
  const HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
  return FAILED(hr) ? hr : m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) {
  return m_pTransformFilter->DecideBufferSize(pAlloc, pprop);
}

CTransformFilter::CTransformFilter(const char* objectName, IUnknown*, const CLSID& clsid)
    : CBaseFilter(objectName, clsid),
      m_pInput(std::make_unique<CTransformInputPin>("Transform input pin", this, u"XForm In")),
      m_pOutput(std::make_unique<CTransformOutputPin>("Transform output pin", this, u"XForm Out")) {
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int n) {
  // The indexes are fixed: the pins look each other up as 0 for input and 1 for output. Other
  // values give null.
  if (n == 0) {
    return m_pInput.get();
  }
  return n == 1 ? m_pOutput.get() : nullptr;
}

HRESULT CTransformFilter::Run(REFERENCE_TIME tStart) {
  // StartStreaming runs before the base commits the allocator and opens Receive, so the derived
  // filter is prepared before the first sample arrives. With only one pin connected it is not
  // called.
  if (m_State.load() == State_Stopped && m_pInput->IsConnected() && m_pOutput->IsConnected()) {
    const HRESULT hr = StartStreaming();
    if (FAILED(hr)) {
      return hr;
    }
  }
  return CBaseFilter::Run(tStart);
}

HRESULT CTransformFilter::Stop() {
  // The state has to be read first, because the base Stop overwrites it and StopStreaming must not
  // run for a filter that was already stopped.
  const bool wasStreaming = m_State.load() != State_Stopped;
  const HRESULT hr = CBaseFilter::Stop();
  if (wasStreaming && m_pInput->IsConnected() && m_pOutput->IsConnected()) {
    StopStreaming();
  }
  return hr;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out);
  if (FAILED(hr)) {
    return hr;
  }
  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
  // An input without a time stamp gives an output without one, since GetBuffer has already cleared
  // the old stamp.
  if (pSample->GetTime(&start, &end) == S_OK) {
    out->SetTime(&start, &end);
  }
  hr = Transform(pSample, out);
  // S_OK delivers the output, S_FALSE drops it but reports success so that upstream goes on, and
  // any other code goes back to the sender without a delivery.
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
  } else if (hr == S_FALSE) {
    hr = S_OK;  // the filter dropped this sample
  }
  // This runs on all three outcomes, since a buffer that is not released would be missing from the
  // pool. If downstream kept a reference, the buffer returns only when that one is released.
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() {
  // With no output connected, the end of the stream is simply absorbed and reported as success.
  return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}
