#pragma once
// The platform's own playback graph of a file, built only to ask it for the file's duration.

#include "platform/com/comptr.h"
#include "platform/dshow/dshow.h"
#include "platform/win/wintypes.h"

class CDShowPlay {
 public:
  CDShowPlay();
  CDShowPlay(const CDShowPlay&) = delete;
  CDShowPlay& operator=(const CDShowPlay&) = delete;
  virtual ~CDShowPlay();

  // 0; 5003 when the file cannot be rendered; 5008 when no graph could be made.
  int Open(LPCSTR path);
  void Close();
  // Seconds; 0 when the file's length is unknown or Open failed.
  double GetDuration() const { return m_dDuration; }

 private:
  ComPtr<IGraphBuilder> m_pGraph;
  ComPtr<IMediaControl> m_pMediaControl;
  ComPtr<IMediaEvent> m_pMediaEvent;
  double m_dDuration = 0;
};
