#include "converter/decoding/cdshowplay.h"

#include "foundation/cstringcharw.h"

CDShowPlay::CDShowPlay() {
  CoInitialize(nullptr);
}

CDShowPlay::~CDShowPlay() {
  Close();
  CoUninitialize();
}

void CDShowPlay::Close() {
  if (m_pMediaControl != nullptr) {
    m_pMediaControl->Release();
    m_pMediaControl = nullptr;
  }
  if (m_pMediaEvent != nullptr) {
    m_pMediaEvent->Release();
    m_pMediaEvent = nullptr;
  }
  if (m_pGraph != nullptr) {
    m_pGraph->Release();
    m_pGraph = nullptr;
  }
}

int CDShowPlay::Open(LPCSTR path) {
  Close();
  m_dDuration = 0;
  CoCreateInstance(CLSID_FilterGraph, nullptr,
                   CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                   IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph));
  if (m_pGraph == nullptr) {
    Close();
    return 5008;
  }
  const CStringCharW widePath(path != nullptr ? path : "");
  if (widePath.Get() == nullptr || FAILED(m_pGraph->RenderFile(widePath.Get(), nullptr))) {
    Close();
    return 5003;
  }
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaControl,
                                         reinterpret_cast<void**>(&m_pMediaControl)))) {
    m_pMediaControl->Stop();
  }
  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pMediaEvent));
  IMediaPosition* position = nullptr;
  if (SUCCEEDED(
          m_pGraph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)))) {
    position->get_Duration(&m_dDuration);
    position->Release();
  }
  return 0;
}
