// The filters that end a stream: the File Writer and the audio renderer of played graphs.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/mbstring.h"
#include "foundation/posixio.h"
#include "platform/dshow/filters.h"
#include "platform/win/diaglog.h"

namespace dshow {
namespace {

// Each filter here owns one input pin built from the same template, and that pin passes type
// checks and samples to the filter's CheckInput and OnReceive and reports the end of the stream
// through its NotifyEvent. The writer needs its name set while stopped; Run opens the file,
// samples are written as they arrive, and Stop closes it. The renderer keeps no state and drops
// what it takes.
const CLSID CLSID_AudioRendererStandIn{
    0x3B9F0C6D, 0x52A1, 0x4E77, {0x8C, 0x2E, 0x61, 0x0A, 0xF4, 0x9D, 0x3B, 0x05}};

// An input pin that hands samples and the end of the stream to its filter.
template <class Filter>
class CSinkPin final : public CBaseInputPin {
 public:
  CSinkPin(Filter* filter, const char16_t* name)
      : CBaseInputPin("Sink input pin", filter, name), m_pSink(filter) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override { return m_pSink->CheckInput(*pmt); }
  HRESULT Receive(IMediaSample* pSample) override {
    // The base class decides first. Whatever it returns other than S_OK, S_FALSE included, goes
    // back upstream and the filter never sees the sample.
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    return hr != S_OK ? hr : m_pSink->OnReceive(pSample);
  }
  HRESULT EndOfStream() override {
    return IsConnected() ? m_pSink->NotifyEvent(EC_COMPLETE, S_OK, 0) : S_OK;
  }

 private:
  // Holds no reference: the pin is a member of this filter and goes away with it.
  Filter* m_pSink;
};

// Writes each sample at the byte offset its start time gives, as the platform's writer does for
// a stream type; a sample without a time goes after the previous one.
class CFileWriter final : public CBaseFilter, public IFileSinkFilter {
 public:
  CFileWriter() : CBaseFilter("File writer", CLSID_FileWriter), m_input(this, u"in") {}
  ~CFileWriter() override { CloseFile(); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv != nullptr && riid == IID_IFileSinkFilter) {
      return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }

  // Only stores the name, so a path that cannot be opened shows up in Run. The media type is
  // ignored.
  HRESULT SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) override {
    if (pszFileName == nullptr) {
      return E_POINTER;
    }
    if (!IsStopped()) {
      return VFW_E_NOT_STOPPED;
    }
    m_name = pszFileName;
    return S_OK;
  }
  HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override {
    if (ppszFileName == nullptr) {
      return E_POINTER;
    }
    *ppszFileName = nullptr;
    if (m_name.empty()) {
      return E_FAIL;
    }
    // Room for the terminating zero too: a name of 5 UTF-16 units takes 12 bytes. The caller frees
    // the block with CoTaskMemFree.
    const std::size_t bytes = (m_name.size() + 1) * sizeof(OLECHAR);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*ppszFileName == nullptr) {
      return E_OUTOFMEMORY;
    }
    std::memcpy(*ppszFileName, m_name.c_str(), bytes);
    if (pmt != nullptr) {
      if (m_input.IsConnected()) {
        CopyMediaType(pmt, &m_input.CurrentMediaType());
      } else {
        *pmt = AM_MEDIA_TYPE{};
      }
    }
    return S_OK;
  }

  HRESULT Run(REFERENCE_TIME tStart) override {
    // A repeated Run while running must neither reopen the file nor reset m_next. Without a
    // connection the filter runs with no file and needs no name.
    if (m_State.load() == State_Stopped && m_input.IsConnected()) {
      if (m_name.empty()) {
        return E_FAIL;
      }
      // There is no O_TRUNC, so bytes of an existing file that no sample covers stay as they were.
      m_fd = ::open(Utf16ToUtf8(m_name.c_str()).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (m_fd < 0) {
        return errno == EACCES ? HRESULT_ACCESS_DENIED : E_FAIL;
      }
      m_next = 0;
    }
    return CBaseFilter::Run(tStart);
  }
  HRESULT Stop() override {
    const HRESULT hr = CBaseFilter::Stop();
    CloseFile();
    return hr;
  }

  HRESULT CheckInput(const CMediaType&) { return S_OK; }
  HRESULT OnReceive(IMediaSample* pSample) {
    BYTE* data = nullptr;
    pSample->GetPointer(&data);
    const LONG length = pSample->GetActualDataLength();
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // The start time is a byte offset: 1000 bytes starting at 4096 fill 4096 to 5095 and set
    // m_next to 5096, where a sample without a time would go. The end time is unused; the data
    // length decides.
    off_t at = pSample->GetTime(&start, &end) == S_OK ? static_cast<off_t>(start) : m_next;
    LONG done = 0;
    // pwrite may take only part of the data, so the loop goes on from the first unwritten byte.
    while (done < length) {
      const ssize_t n = RetryOnInterrupt([&] {
        return ::pwrite(m_fd, data + done, static_cast<size_t>(length - done), at + done);
      });
      // A result of 0 sets no errno, so the message reports a full disk instead.
      if (n <= 0) {
        // The graph's own error says nothing of why (a full temporary folder, a size limit).
        wavro::diag::Error(std::string("writing the decoder's temporary file failed: ") +
                           std::strerror(n < 0 ? errno : ENOSPC));
        return E_FAIL;
      }
      done += static_cast<LONG>(n);
    }
    m_next = at + length;
    return S_OK;
  }

 private:
  void CloseFile() {
    if (m_fd >= 0) {
      ::close(m_fd);
      // Makes a second call harmless, as when the destructor follows Stop.
      m_fd = -1;
    }
  }

  CSinkPin<CFileWriter> m_input;
  std::u16string m_name;
  int m_fd = -1;
  off_t m_next = 0;
};

class CAudioRenderer final : public CBaseFilter {
 public:
  CAudioRenderer()
      : CBaseFilter("Audio renderer", CLSID_AudioRendererStandIn),
        m_input(this, u"Audio Input pin (rendered)") {}

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }

  HRESULT CheckInput(const CMediaType& mt) { return IsPcm16UpToStereo(mt) ? S_OK : S_FALSE; }
  // Returns at once, so the renderer never holds back the delivering thread.
  HRESULT OnReceive(IMediaSample*) { return S_OK; }

 private:
  CSinkPin<CAudioRenderer> m_input;
};

}  // namespace

HRESULT CreateFileWriter(REFIID riid, void** ppv) {
  auto* writer = new (std::nothrow) CFileWriter;
  if (writer == nullptr) {
    return E_OUTOFMEMORY;
  }
  // Keeps the writer alive during the query. On success the caller's reference remains after the
  // release; on failure the release destroys the writer.
  writer->NonDelegatingAddRef();
  const HRESULT hr = writer->NonDelegatingQueryInterface(riid, ppv);
  writer->NonDelegatingRelease();
  return hr;
}

CBaseFilter* CreateAudioRenderer(HRESULT* phr) {
  auto* renderer = new (std::nothrow) CAudioRenderer;
  *phr = renderer != nullptr ? S_OK : E_OUTOFMEMORY;
  if (renderer != nullptr) {
    // The caller owns this reference.
    renderer->NonDelegatingAddRef();
  }
  return renderer;
}

}  // namespace dshow
