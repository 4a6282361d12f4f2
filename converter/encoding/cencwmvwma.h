#pragma once
// The "wma" output: the Windows Media writer base with an audio input fed block by block.

#include "converter/encoding/cencwmv.h"

class CEncWMVWMA : public CEncWMV {
 public:
  CEncWMVWMA() = default;
  ~CEncWMVWMA() override;

  int EndPass() override;
  int BeginPass() override;
  HRESULT SetupAudioInput(DWORD samplesPerSec, WORD channels, WORD bitsPerSample) override;
  // One block of interleaved PCM in the format given to Open. 0, or 809, 814.
  virtual int WriteAudio(const BYTE* buffer, int bytes);

 protected:
  QWORD m_qwAudioBytes = 0;  // written in the current pass
  WAVEFORMATEX m_wfxAudio{};
};
