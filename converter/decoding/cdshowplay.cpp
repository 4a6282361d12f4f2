/*
 * Renders a file into a playback graph that is never run, just to read its duration. Open drops
 * the previous graph, builds a new one and asks it for the length; a control, event or position
 * interface that cannot be had does not make it fail.
 */
#include "converter/decoding/cdshowplay.h"

#include "common/cstringcharw.h"
#include "foundation/errornumbers.h"

CDShowPlay::CDShowPlay() {
  CoInitialize(nullptr);
}

CDShowPlay::~CDShowPlay() {
  Close();
  CoUninitialize();
}

void CDShowPlay::Close() {
  m_pMediaControl.Reset();
  m_pMediaEvent.Reset();
  m_pGraph.Reset();
}

int CDShowPlay::Open(LPCSTR path) {
  Close();
  // Zeroed here because Close leaves it: the value outlives the graph but not the next Open.
  m_dDuration = 0;
  CoCreateInstance(CLSID_FilterGraph, nullptr,
                   CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                   IID_IGraphBuilder, m_pGraph.PutVoid());
  if (!m_pGraph) {
    Close();
    return kErrorGraphFailed;
  }
  const CStringCharW widePath(path != nullptr ? path : "");
  if (widePath.Get() == nullptr || FAILED(m_pGraph->RenderFile(widePath.Get(), nullptr))) {
    Close();
    return kErrorCannotRender;
  }
  if (SUCCEEDED(m_pGraph.As(IID_IMediaControl, &m_pMediaControl))) {
    m_pMediaControl->Stop();
  }
  m_pGraph.As(IID_IMediaEvent, &m_pMediaEvent);
  ComPtr<IMediaPosition> position;
  if (SUCCEEDED(m_pGraph.As(IID_IMediaPosition, &position))) {
    position->get_Duration(&m_dDuration);
  }
  return 0;
}
