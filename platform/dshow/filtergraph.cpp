// The filter graph manager: holds the filters, connects pins (with a converter in between when
// needed), runs and stops them, measures the duration and queues the graph's events.

#include <chrono>
#include <deque>

#include "foundation/mbstring.h"
#include "platform/dshow/filters.h"

namespace dshow {
namespace {

// A caller adds or opens filters and connects their pins while the graph is stopped, then starts
// it, waits for the end and stops it again. The graph holds a reference on each filter it lists,
// and adding, removing or connecting is refused while it runs. Filters report back through Notify,
// which counts the renderers' completions, records the first ending event and wakes callers
// blocked in GetEvent or WaitForCompletion. The events, counters and callback are shared between
// threads under one lock. The functions at the end create the graph and the layer's other objects
// by class id.
struct Event {
  LONG code;
  LONG_PTR param1;
  LONG_PTR param2;
};

class CFilterGraph final : public CUnknown,
                           public IGraphBuilder,
                           public IMediaControl,
                           public IMediaPosition,
                           public IMediaEventEx,
                           public IMediaEventSink,
                           public IOpenStallGuard,
                           public IDecodeThreads {
 public:
  CFilterGraph() : CUnknown("Filter graph") {}
  ~CFilterGraph() override {
    // Tear-down goes stop, disconnect, release. Disconnecting is a pass of its own over the whole
    // list, so that no filter is released while another's pins are still connected to it.
    Stop();
    for (Entry& e : m_filters) {
      DisconnectAll(e.filter);
    }
    for (Entry& e : m_filters) {
      // Filters keep the graph without a reference, and one that somebody else still holds
      // outlives this object, so it must be told to forget the graph before the graph lets go of
      // it.
      e.filter->JoinFilterGraph(nullptr, nullptr);
      e.filter->Release();
    }
  }

  // Every interface goes to the one count; the IUnknown of the graph is its IGraphBuilder.
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Several bases derive from IUnknown, so each id needs a cast to its own interface to get the
    // right pointer. IUnknown must give the same pointer every time, because COM callers compare
    // it to tell objects apart.
    return AnswerQueryInterface(
        riid, ppv,
        {{{IID_IUnknown, IID_IFilterGraph, IID_IGraphBuilder}, static_cast<IGraphBuilder*>(this)},
         {{IID_IMediaControl}, static_cast<IMediaControl*>(this)},
         {{IID_IMediaPosition}, static_cast<IMediaPosition*>(this)},
         {{IID_IMediaEvent, IID_IMediaEventEx}, static_cast<IMediaEventEx*>(this)},
         {{IID_IMediaEventSink}, static_cast<IMediaEventSink*>(this)},
         {{IID_IOpenStallGuard}, static_cast<IOpenStallGuard*>(this)},
         {{IID_IDecodeThreads}, static_cast<IDecodeThreads*>(this)}});
  }

  // ---- IFilterGraph ----
  HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override {
    if (pFilter == nullptr) {
      return E_POINTER;
    }
    if (m_state != State_Stopped) {
      return VFW_E_NOT_STOPPED;
    }
    std::u16string name = pName != nullptr ? pName : u"";
    if (FindByName(name) != nullptr) {
      name += u" 0001";  // names are unique in a graph
    }
    // The filter may refuse to join, so this comes before the reference and the list entry; a
    // refusal leaves nothing to undo.
    const HRESULT hr = pFilter->JoinFilterGraph(this, name.c_str());
    if (FAILED(hr)) {
      return hr;
    }
    pFilter->AddRef();
    m_filters.push_back({pFilter, name});
    return S_OK;
  }

  // Matches by pointer. The state is checked only once the filter is found, so an unknown filter
  // gives VFW_E_NOT_FOUND even while the graph runs.
  HRESULT RemoveFilter(IBaseFilter* pFilter) override {
    for (auto it = m_filters.begin(); it != m_filters.end(); ++it) {
      if (it->filter == pFilter) {
        if (m_state != State_Stopped) {
          return VFW_E_NOT_STOPPED;
        }
        DisconnectAll(pFilter);
        pFilter->JoinFilterGraph(nullptr, nullptr);
        // The entry goes before the reference, since Release may destroy the filter. The erase
        // also invalidates the iterator, so the loop must end here.
        m_filters.erase(it);
        pFilter->Release();
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }

  HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override {
    if (ppinOut == nullptr || ppinIn == nullptr) {
      return E_POINTER;
    }
    if (m_state != State_Stopped) {
      return VFW_E_NOT_STOPPED;
    }
    return ppinOut->Connect(ppinIn, pmt);
  }

  // ---- IGraphBuilder ----
  HRESULT Connect(IPin* ppinOut, IPin* ppinIn) override {
    HRESULT hr = ConnectDirect(ppinOut, ppinIn, nullptr);
    // These outcomes are final: a converter would not cure a null pin, a running graph or a pin
    // already in use. Other failures are taken as a disagreement over the type.
    if (SUCCEEDED(hr) || hr == E_POINTER || hr == VFW_E_NOT_STOPPED ||
        hr == VFW_E_ALREADY_CONNECTED) {
      return hr;
    }
    // An audio output that the input refuses gets a converter in between.
    CMediaType offered;
    AudioLayout layout;
    // Only the output's first preferred type is examined. The layout is not used further; reading
    // it merely proves that the output offers audio a converter could take.
    if (ppinOut->GetPreferredType(0, &offered) != S_OK || !ReadAudioType(offered, &layout)) {
      return VFW_E_CANNOT_CONNECT;
    }
    CBaseFilter* converter = CreateAudioConverter(&hr);
    if (converter == nullptr) {
      return hr;
    }
    hr = AddFilter(converter, u"Audio Converter");
    // On success the graph's own reference keeps the converter alive for the lines below; on
    // failure this gives up the creation's reference, and the pointer must not be used again.
    converter->Release();
    if (FAILED(hr)) {
      return hr;
    }
    CBasePin* in = converter->GetPin(0);
    CBasePin* out = converter->GetPin(1);
    // Both halves use ConnectDirect, not Connect, so a refusal cannot put a second converter into
    // the chain. Pin 0 is the converter's input and pin 1 its output.
    if (SUCCEEDED(ConnectDirect(ppinOut, in, nullptr)) &&
        SUCCEEDED(ConnectDirect(out, ppinIn, nullptr))) {
      return S_OK;
    }
    // If only the first half connected, the removal also disconnects ppinOut, so the caller gets
    // its pin back free.
    RemoveFilter(converter);
    return VFW_E_CANNOT_CONNECT;
  }

  HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) override {
    if (lpcwstrFile == nullptr) {
      return E_POINTER;
    }
    IBaseFilter* source = nullptr;
    HRESULT hr = AddSourceFilter(lpcwstrFile, lpcwstrFile, &source);
    if (FAILED(hr)) {
      return hr;
    }
    bool rendered = false;
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(source->EnumPins(&pins))) {
      IPin* pin = nullptr;
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        // RenderPin stands on the left so that it runs for every pin; the other way round, the
        // first success would short-circuit the rest.
        rendered = RenderPin(pin) || rendered;
        pin->Release();
      }
      pins->Release();
    }
    if (!rendered) {
      // The reference from AddSourceFilter keeps the source valid through its removal; the Release
      // below drops it in both cases.
      RemoveFilter(source);
    }
    source->Release();
    return rendered ? S_OK : VFW_E_CANNOT_RENDER;
  }

  HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                          IBaseFilter** ppFilter) override {
    if (lpcwstrFileName == nullptr || ppFilter == nullptr) {
      return E_POINTER;
    }
    *ppFilter = nullptr;
    HRESULT hr = S_OK;
    CBaseFilter* source =
        CreateMediaSource(Utf16ToUtf8(lpcwstrFileName), m_openStallTimeoutMs, m_decodeThreads, &hr);
    if (source == nullptr) {
      return hr;
    }
    // Without a name from the caller, the file name serves as the filter's name in the graph.
    hr = AddFilter(source, lpcwstrFilterName != nullptr ? lpcwstrFilterName : lpcwstrFileName);
    if (FAILED(hr)) {
      source->Release();
      return hr;
    }
    *ppFilter = source;  // the creation's reference goes to the caller
    return S_OK;
  }

  // ---- IMediaControl ----
  HRESULT Run() override {
    if (m_state == State_Running) {
      return S_OK;
    }
    {
      // The counts are reset before any filter starts, because a streaming thread may report
      // completion while the loop below is still running.
      std::lock_guard lock(m_eventLock);
      m_renderers = 0;
      m_completed = 0;
      m_finished = false;
      for (Entry& e : m_filters) {
        m_renderers += IsRenderer(e.filter) ? 1 : 0;
      }
    }
    // Downstream filters first, so that the sources find them running.
    for (bool sources : {false, true}) {
      for (Entry& e : m_filters) {
        if (IsSource(e.filter) == sources) {
          const HRESULT hr = e.filter->Run(0);
          if (FAILED(hr)) {
            // The filters started so far stop again; Stop skips a graph it takes for stopped.
            m_state = State_Running;
            Stop();
            return hr;
          }
        }
      }
    }
    m_state = State_Running;
    return S_OK;
  }

  HRESULT Stop() override {
    // A graph that is already stopped returns here without calling its filters, so repeated stops,
    // such as the destructor's, cost nothing.
    if (m_state == State_Stopped) {
      return S_OK;
    }
    // Sources first: their streaming threads end before the filters below them stop.
    for (bool sources : {true, false}) {
      for (Entry& e : m_filters) {
        if (IsSource(e.filter) == sources) {
          e.filter->Stop();
        }
      }
    }
    m_state = State_Stopped;
    return S_OK;
  }

  HRESULT GetState(LONG, OAFilterState* pfs) override {
    if (pfs == nullptr) {
      return E_POINTER;
    }
    *pfs = m_state;
    return S_OK;
  }

  // ---- IMediaPosition ----
  HRESULT get_Duration(REFTIME* plength) override {
    if (plength == nullptr) {
      return E_POINTER;
    }
    *plength = 0;
    bool known = false;
    for (Entry& e : m_filters) {
      IMediaPosition* position = nullptr;
      if (SUCCEEDED(
              e.filter->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)))) {
        REFTIME length = 0;
        if (SUCCEEDED(position->get_Duration(&length))) {
          *plength = std::max(*plength, length);
          known = true;
        }
        position->Release();
      }
    }
    return known ? S_OK : E_NOTIMPL;
  }

  // ---- IMediaEvent(Ex) ----
  HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                   LONG msTimeout) override {
    if (lEventCode == nullptr || lParam1 == nullptr || lParam2 == nullptr) {
      return E_POINTER;
    }
    std::unique_lock lock(m_eventLock);
    if (!WaitFor(lock, msTimeout, [this] { return !m_events.empty(); })) {
      return E_ABORT;
    }
    // Copied out before the pop, which destroys the queue's element.
    const Event e = m_events.front();
    m_events.pop_front();
    *lEventCode = e.code;
    *lParam1 = e.param1;
    *lParam2 = e.param2;
    return S_OK;
  }

  HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) override {
    if (pEvCode == nullptr) {
      return E_POINTER;
    }
    std::unique_lock lock(m_eventLock);
    // A finish stays recorded until the next Run, so this still returns the code after the graph
    // has stopped. It takes nothing from the queue; GetEvent delivers the same event separately.
    if (m_state != State_Running && !m_finished) {
      *pEvCode = 0;
      return VFW_E_WRONG_STATE;
    }
    if (!WaitFor(lock, msTimeout, [this] { return m_finished; })) {
      *pEvCode = 0;
      return E_ABORT;
    }
    *pEvCode = m_finishCode;
    return S_OK;
  }

  // Event parameters are queued as plain values without a reference or allocation made here, so
  // there is nothing to free.
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

  HRESULT SetNotifyCallback(void (*callback)(void* context), void* context) override {
    // Function and context change together under the lock, so Notify cannot pair a new function
    // with an old context.
    std::lock_guard lock(m_eventLock);
    m_notify = callback;
    m_notifyContext = context;
    return S_OK;
  }

  // ---- IMediaEventSink ----
  HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override {
    void (*notify)(void*) = nullptr;
    void* context = nullptr;
    {
      std::lock_guard lock(m_eventLock);
      if (EventCode == EC_COMPLETE) {
        // One for the graph, once every renderer has ended its stream.
        if (++m_completed < m_renderers || m_finished) {
          return S_OK;
        }
      }
      if (EventCode == EC_COMPLETE || EventCode == EC_ERRORABORT || EventCode == EC_USERABORT ||
          EventCode == EC_STREAM_ERROR_STOPPED) {
        // Only the first ending event of a run is queued, so an abort after completion, or a
        // second error, is dropped. Events with other codes skip this test and are always queued.
        if (m_finished) {
          return S_OK;
        }
        m_finished = true;
        m_finishCode = EventCode;
      }
      m_events.push_back({EventCode, EventParam1, EventParam2});
      notify = m_notify;
      context = m_notifyContext;
    }
    // Waiters for an event and waiters for completion share this condition variable with different
    // predicates, so all are woken and each checks its own.
    m_eventQueued.notify_all();
    // Called after the lock is released: the callback may call GetEvent, which takes the same
    // non-recursive mutex and would otherwise deadlock.
    if (notify != nullptr) {
      notify(context);
    }
    return S_OK;
  }

  // ---- IOpenStallGuard ----
  HRESULT SetOpenStallTimeout(DWORD msTimeout) override {
    if (msTimeout == 0) {
      return E_INVALIDARG;  // a source would give up before it looked at its input
    }
    m_openStallTimeoutMs = msTimeout;
    return S_OK;
  }

  // ---- IDecodeThreads ----
  HRESULT SetDecodeThreads(DWORD count) override {
    m_decodeThreads = count;
    return S_OK;
  }

 private:
  // The graph owns one reference on filter, taken in AddFilter and given back in RemoveFilter or
  // the destructor.
  struct Entry {
    IBaseFilter* filter;
    std::u16string name;
  };

  // The caller must hold the lock; it is released while sleeping and held again on return. The
  // predicate is tested before any sleep, so a time-out of 0 just polls. False means that the time
  // ran out with the predicate still false.
  template <class Pred>
  bool WaitFor(std::unique_lock<std::mutex>& lock, LONG msTimeout, Pred pred) {
    if (msTimeout < 0) {  // INFINITE
      m_eventQueued.wait(lock, pred);
      return true;
    }
    return m_eventQueued.wait_for(lock, std::chrono::milliseconds(msTimeout), pred);
  }

  IBaseFilter* FindByName(const std::u16string& name) {
    for (Entry& e : m_filters) {
      if (e.name == name) {
        return e.filter;
      }
    }
    return nullptr;
  }

  // Each connection is undone from both ends, the peer first, because once this pin is
  // disconnected it can no longer name its peer.
  static void DisconnectAll(IBaseFilter* filter) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) {
      return;
    }
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
      IPin* peer = nullptr;
      if (SUCCEEDED(pin->ConnectedTo(&peer))) {
        peer->Disconnect();
        peer->Release();
      }
      pin->Disconnect();
      pin->Release();
    }
    pins->Release();
  }

  bool RenderPin(IPin* pin) {
    PIN_DIRECTION dir;
    IPin* peer = nullptr;
    if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) {
      return false;
    }
    // A pin that already has a peer counts as not rendered. ConnectedTo hands out a reference even
    // though only its success matters here, so it is released at once.
    if (SUCCEEDED(pin->ConnectedTo(&peer))) {
      peer->Release();
      return false;
    }
    HRESULT hr = S_OK;
    CBaseFilter* renderer = CreateAudioRenderer(&hr);
    if (renderer == nullptr) {
      return false;
    }
    hr = AddFilter(renderer, u"Audio Renderer");
    renderer->Release();
    if (FAILED(hr)) {
      return false;
    }
    // Connect rather than ConnectDirect, so that a converter can be put in when the renderer
    // refuses the pin's type.
    if (SUCCEEDED(Connect(pin, renderer->GetPin(0)))) {
      return true;
    }
    RemoveFilter(renderer);
    return false;
  }

  std::vector<Entry> m_filters;
  // This class only switches between State_Stopped and State_Running; it never sets State_Paused.
  FILTER_STATE m_state = State_Stopped;
  DWORD m_openStallTimeoutMs = kOpenStallTimeoutMs;
  DWORD m_decodeThreads = 1;

  // Guards the event queue, the completion counts, the finish record and the callback pair below.
  std::mutex m_eventLock;
  std::condition_variable m_eventQueued;
  std::deque<Event> m_events;
  int m_renderers = 0;
  int m_completed = 0;
  bool m_finished = false;
  LONG m_finishCode = 0;
  void (*m_notify)(void*) = nullptr;
  void* m_notifyContext = nullptr;
};

}  // namespace

HRESULT CreateFilterGraph(REFIID riid, void** ppv) {
  auto* graph = new (std::nothrow) CFilterGraph;
  if (graph == nullptr) {
    return E_OUTOFMEMORY;
  }
  // This temporary reference keeps the graph alive during the query. Dropping it afterwards leaves
  // the caller's reference on success, and disposes of the graph when the interface is not
  // supported.
  graph->NonDelegatingAddRef();
  const HRESULT hr = graph->NonDelegatingQueryInterface(riid, ppv);
  graph->NonDelegatingRelease();
  return hr;
}

}  // namespace dshow

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
  if (ppv == nullptr) {
    return E_POINTER;
  }
  *ppv = nullptr;
  if (pUnkOuter != nullptr) {
    return CLASS_E_NOAGGREGATION;
  }
  // Any one of the three accepted bits is enough: CLSCTX_ALL is 0x17 and shares 0x7 with the mask,
  // while CLSCTX_REMOTE_SERVER alone, 0x10, shares nothing and is refused.
  if ((dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)) == 0) {
    return REGDB_E_CLASSNOTREG;  // everything here lives in the process
  }
  if (rclsid == CLSID_FilterGraph) {
    return dshow::CreateFilterGraph(riid, ppv);
  }
  if (rclsid == CLSID_SampleGrabber) {
    return dshow::CreateSampleGrabber(riid, ppv);
  }
  if (rclsid == CLSID_FileWriter) {
    return dshow::CreateFileWriter(riid, ppv);
  }
  if (rclsid == CLSID_MemoryAllocator) {
    auto* allocator = new (std::nothrow) CMemAllocator;
    if (allocator == nullptr) {
      return E_OUTOFMEMORY;
    }
    // The same hold, query and release as in CreateFilterGraph, so a refused interface id leaves
    // no allocator behind.
    allocator->NonDelegatingAddRef();
    const HRESULT hr = allocator->NonDelegatingQueryInterface(riid, ppv);
    allocator->NonDelegatingRelease();
    return hr;
  }
  return REGDB_E_CLASSNOTREG;
}
