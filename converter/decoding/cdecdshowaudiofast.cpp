/*
 * Builds and runs the graph behind the base class's Read. Open probes the duration with a separate
 * playback graph, then connects source, grabber, capture filter and file writer in that order,
 * copying the format settled between source and grabber on the way. Start, called by the first
 * Read, turns pacing on and runs the graph. Close takes the graph down before the temporary file's
 * descriptor, since the writer reaches the file through it.
 */
#include "converter/decoding/cdecdshowaudiofast.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "common/cstringcharw.h"
#include "converter/decoding/cdshowplay.h"
#include "converter/decoding/cdummypcmwrite.h"
#include "converter/decoding/graphfunctions.h"
#include "foundation/errornumbers.h"
#include "platform/win/winbase.h"

namespace {

// A new empty file of our own in the user's temporary folder that has no name there: nothing
// reads it, so it goes away with its descriptor however the process ends. The descriptor, or -1
// when no file could be made.
int CreateTempFile() {
  char folder[MAX_PATH] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  // A length of MAX_PATH or more is the size that would have been needed, so the buffer holds no
  // usable path.
  if (length == 0 || length >= MAX_PATH) {
    return -1;
  }
  int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a unique name of our own, removed at once.
    std::string name = std::string(folder) + "wavro-decode-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      unlink(name.c_str());
    }
  }
  return fd;
}

}  // namespace

CDecDShowAudioFast::~CDecDShowAudioFast() {
  // The base destructor runs only its own Close, which knows nothing of the temporary file or the
  // open scope.
  Close();
}

void CDecDShowAudioFast::Close() {
  CDecDShowAudio::Close();
  if (m_nTempFile >= 0) {
    close(m_nTempFile);
    m_nTempFile = -1;
  }
  m_strTempFile.clear();
  m_pOpenScope.reset();
}

int CDecDShowAudioFast::Open(LPCSTR path) {
  m_strInput = path != nullptr ? path : "";
  Close();
  // Made after Close, which would drop it, and before the probe, so that probe and graph both fall
  // within it.
  m_pOpenScope = std::make_unique<ffmpeg::SharedOpenScope>();

  {
    CDShowPlay probe;
    // The result is not needed: a failed probe leaves the duration at 0, GetProgress then stays at
    // 0 and the graph is still tried.
    probe.Open(m_strInput.c_str());
    m_dDuration = probe.GetDuration();
    probe.Close();
  }
  return BuildGraph();
}

int CDecDShowAudioFast::BuildGraph() {
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                              m_pGraph.PutVoid())) ||
      !m_pGraph) {
    return kErrorGraphFailed;
  }
  if (ComPtr<IDecodeThreads> threads; SUCCEEDED(m_pGraph.As(IID_IDecodeThreads, &threads))) {
    threads->SetDecodeThreads(m_dwDecodeThreads);
  }

  // What this function obtains is released when it returns; the graph keeps its filters.
  ComPtr<IBaseFilter> source;
  const CStringCharW widePath(m_strInput);
  if (widePath.Get() == nullptr ||
      FAILED(m_pGraph->AddSourceFilter(widePath.Get(), u"Source", source.Put()))) {
    return kErrorGraphFailed;
  }

  ComPtr<ISampleGrabber> grabber;
  if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_ISampleGrabber,
                              grabber.PutVoid()))) {
    return kErrorGraphFailed;
  }
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Audio;
  // GUID_NULL leaves the subtype open, so the source can connect with its own samples. The type
  // has to be set before the filters are connected, as it limits what they may agree on.
  mt.subtype = m_bNative ? GUID_NULL : MEDIASUBTYPE_PCM;
  grabber->SetMediaType(&mt);
  ComPtr<IBaseFilter> grabberFilter;
  if (FAILED(grabber.As(IID_IBaseFilter, &grabberFilter)) ||
      FAILED(m_pGraph->AddFilter(grabberFilter.Get(), u"AudioGrabber"))) {
    return kErrorGraphFailed;
  }
  if (FAILED(ConnectFilters(m_pGraph.Get(), source.Get(), grabberFilter.Get()))) {
    return kErrorGraphFailed;
  }

  AM_MEDIA_TYPE connected{};
  if (FAILED(grabber->GetConnectedMediaType(&connected))) {
    return kErrorGraphFailed;
  }
  const bool hasRecord =
      connected.cbFormat >= sizeof(WAVEFORMATEX) && connected.pbFormat != nullptr;
  if (hasRecord) {
    std::memcpy(&m_wfx, connected.pbFormat, sizeof(WAVEFORMATEX));
    m_wfxNative = WAVEFORMATEXTENSIBLE{};
    // The tag alone is not enough: a record tagged extensible but only 18 bytes long would be read
    // past its end if the full 40 were copied.
    const bool extensible = m_wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                            connected.cbFormat >= sizeof(WAVEFORMATEXTENSIBLE);
    std::memcpy(&m_wfxNative, connected.pbFormat,
                extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
    if (!extensible) {
      m_wfxNative.Format.cbSize = 0;
    }
  }
  // The format block belongs to the caller, so it is freed on both outcomes, after the copies.
  FreeMediaType(connected);
  if (!hasRecord) {
    return kErrorGraphFailed;  // the PCM format would be unknown
  }

  grabber->SetBufferSamples(FALSE);
  grabber->SetOneShot(FALSE);
  // The 1 selects BufferCB, which gets the bytes and their length rather than a media sample.
  grabber->SetCallback(&m_SampleGrabberCB, 1);

  HRESULT hr = S_OK;
  const ComPtr<CDummyPCMWrite> dummy(CDummyPCMWrite::CreateInstance(nullptr, &hr));
  ComPtr<IBaseFilter> capture;
  if (!dummy || FAILED(dummy.As(IID_IBaseFilter, &capture)) ||
      FAILED(m_pGraph->AddFilter(capture.Get(), u"WavDest"))) {
    return kErrorGraphFailed;
  }
  if (FAILED(ConnectFilters(m_pGraph.Get(), grabberFilter.Get(), capture.Get()))) {
    return kErrorGraphFailed;
  }

  ComPtr<IBaseFilter> writer;
  ComPtr<IFileSinkFilter> sink;
  if (FAILED(AddFilterByClassId(m_pGraph.Get(), CLSID_FileWriter, u"File Writer", writer.Put())) ||
      FAILED(writer.As(IID_IFileSinkFilter, &sink))) {
    return kErrorGraphFailed;
  }
  m_nTempFile = CreateTempFile();
  if (m_nTempFile < 0) {
    return kErrorGraphFailed;
  }
  // The File Writer opens it by name: the name of our descriptor.
  m_strTempFile = "/proc/self/fd/" + std::to_string(m_nTempFile);
  const CStringCharW wideTemp(m_strTempFile);
  if (wideTemp.Get() == nullptr || FAILED(sink->SetFileName(wideTemp.Get(), nullptr))) {
    return kErrorGraphFailed;
  }
  // Only S_OK passes here; other success codes count as failure too.
  return ConnectFilters(m_pGraph.Get(), capture.Get(), writer.Get()) == S_OK ? 0
                                                                             : kErrorGraphFailed;
}

int CDecDShowAudioFast::Start(double) {
  m_nPacing = 1;
  m_pMediaControl.Reset();
  if (!m_pGraph || FAILED(m_pGraph.As(IID_IMediaControl, &m_pMediaControl))) {
    return -1;
  }
  // A signal or flag left from before must not pass for a new sample, so both are cleared before
  // Run can deliver one.
  ResetEvent(m_hDataReady);
  WatchGraphEvents();
  m_pMediaControl->Run();
  return 0;
}
