#include "converter/decoding/cdecdshowaudiofast.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "converter/decoding/cdshowplay.h"
#include "converter/decoding/cdummypcmwrite.h"
#include "converter/decoding/graphfunctions.h"
#include "foundation/cstringcharw.h"
#include "platform/win/winbase.h"

namespace {

constexpr int kOpenFailed = 5008;

// A new empty file of our own in the user's temporary folder, created exclusively; empty text
// when none could be made.
std::string CreateTempFile() {
  char folder[MAX_PATH] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) {
    return {};
  }
  std::string name = std::string(folder) + "wavro-decode-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    return {};
  }
  close(fd);
  return name;
}

}  // namespace

CDecDShowAudioFast::~CDecDShowAudioFast() {
  Close();
}

void CDecDShowAudioFast::Close() {
  CDecDShowAudio::Close();
  if (!m_strTempFile.empty()) {
    unlink(m_strTempFile.c_str());
    m_strTempFile.clear();
  }
}

int CDecDShowAudioFast::Open(LPCSTR path) {
  m_strInput = path != nullptr ? path : "";
  Close();

  {
    CDShowPlay probe;
    probe.Open(m_strInput.c_str());
    m_dDuration = probe.GetDuration();
    probe.Close();
  }
  return BuildGraph();
}

int CDecDShowAudioFast::BuildGraph() {
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&m_pGraph))) ||
      m_pGraph == nullptr) {
    return kOpenFailed;
  }

  IBaseFilter* source = nullptr;
  ISampleGrabber* grabber = nullptr;
  IBaseFilter* grabberFilter = nullptr;
  IBaseFilter* capture = nullptr;
  IBaseFilter* writer = nullptr;
  IFileSinkFilter* sink = nullptr;
  struct Releaser {
    IUnknown** items[6];
    ~Releaser() {
      for (IUnknown** p : items) {
        if (*p != nullptr) {
          (*p)->Release();
        }
      }
    }
  } releaser{{reinterpret_cast<IUnknown**>(&source), reinterpret_cast<IUnknown**>(&grabber),
              reinterpret_cast<IUnknown**>(&grabberFilter), reinterpret_cast<IUnknown**>(&capture),
              reinterpret_cast<IUnknown**>(&writer), reinterpret_cast<IUnknown**>(&sink)}};

  const CStringCharW widePath(m_strInput);
  if (widePath.Get() == nullptr ||
      FAILED(m_pGraph->AddSourceFilter(widePath.Get(), u"Source", &source))) {
    return kOpenFailed;
  }

  if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_ISampleGrabber,
                              reinterpret_cast<void**>(&grabber)))) {
    return kOpenFailed;
  }
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_PCM;
  grabber->SetMediaType(&mt);
  if (FAILED(grabber->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&grabberFilter))) ||
      FAILED(m_pGraph->AddFilter(grabberFilter, u"AudioGrabber"))) {
    return kOpenFailed;
  }
  if (FAILED(ConnectFilters(m_pGraph, source, grabberFilter))) {
    return kOpenFailed;
  }

  AM_MEDIA_TYPE connected{};
  if (FAILED(grabber->GetConnectedMediaType(&connected))) {
    return kOpenFailed;
  }
  const bool hasRecord =
      connected.cbFormat >= sizeof(WAVEFORMATEX) && connected.pbFormat != nullptr;
  if (hasRecord) {
    std::memcpy(&m_wfx, connected.pbFormat, sizeof(WAVEFORMATEX));
  }
  FreeMediaType(connected);
  if (!hasRecord) {
    return kOpenFailed;  // the PCM format would be unknown
  }

  grabber->SetBufferSamples(FALSE);
  grabber->SetOneShot(FALSE);
  grabber->SetCallback(&m_SampleGrabberCB, 1);

  HRESULT hr = S_OK;
  CDummyPCMWrite* dummy = CDummyPCMWrite::CreateInstance(nullptr, &hr);
  if (dummy == nullptr ||
      FAILED(dummy->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                reinterpret_cast<void**>(&capture))) ||
      FAILED(m_pGraph->AddFilter(capture, u"WavDest"))) {
    if (dummy != nullptr && capture == nullptr) {
      delete dummy;
    }
    return kOpenFailed;
  }
  if (FAILED(ConnectFilters(m_pGraph, grabberFilter, capture))) {
    return kOpenFailed;
  }

  if (FAILED(AddFilterByClassId(m_pGraph, CLSID_FileWriter, u"File Writer", &writer)) ||
      FAILED(writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)))) {
    return kOpenFailed;
  }
  m_strTempFile = CreateTempFile();
  if (m_strTempFile.empty()) {
    return kOpenFailed;
  }
  const CStringCharW wideTemp(m_strTempFile);
  if (wideTemp.Get() == nullptr || FAILED(sink->SetFileName(wideTemp.Get(), nullptr))) {
    return kOpenFailed;
  }
  return ConnectFilters(m_pGraph, capture, writer) == S_OK ? 0 : kOpenFailed;
}

int CDecDShowAudioFast::Start(double) {
  m_nPacing = 1;
  if (m_pMediaControl != nullptr) {
    m_pMediaControl->Release();
    m_pMediaControl = nullptr;
  }
  if (m_pGraph == nullptr || FAILED(m_pGraph->QueryInterface(
                                 IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl)))) {
    m_pMediaControl = nullptr;
    return -1;
  }
  ResetEvent(m_hDataReady);
  WatchGraphEvents();
  m_pMediaControl->Run();
  return 0;
}
