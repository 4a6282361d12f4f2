#pragma once
// The "WAV(ACM)" encoder: a RIFF WAVE file that carries the decoder's PCM, PCM of another shape
// or any format of the codec manager. Also reads such files back to PCM.

#include <string>

#include "converter/encoding/cencoderui.h"
#include "converter/encoding/cmmio.h"
#include "converter/encoding/cwavacm.h"

class CWaveFileACM {
 public:
  CWaveFileACM();
  virtual ~CWaveFileACM();

  CWaveFileACM(const CWaveFileACM&) = delete;
  CWaveFileACM& operator=(const CWaveFileACM&) = delete;

  virtual bool OpenRead(const std::string& path);
  virtual bool OpenWrite(const std::string& path);
  // Bytes of PCM delivered, -1 on a codec failure, 0 when not open for reading.
  virtual LONG Read(void* buffer, LONG bytes);
  // Bytes taken, -1 when a conversion failed or the file took fewer bytes, 0 when not open for
  // writing.
  virtual LONG Write(const void* buffer, LONG bytes);
  // Finishes and closes; safe in any state. 0, or when the file written could not be completed:
  // 901 when audio did not reach it (the disk is full, or the codec failed on the last bytes),
  // 6006 when it could not be finished otherwise.
  virtual int Close();

  void SetSourceFormat(const WAVEFORMATEX* format) { m_acm.SetSourceFormat(format); }
  // The chooser, answered by ui (the front end's window or its stand-in).
  bool ChooseFormat(HWND owner, CEncoderUI& ui) {
    return m_acm.ChooseFormat(owner,
                              [&ui](ACMFORMATCHOOSEA& afc) { return ui.ChooseWavFormat(afc); });
  }
  void SetTargetFormat(const WAVEFORMATEX* format) { m_acm.SetTargetFormat(format); }
  const WAVEFORMATEX* FileFormat() const { return m_acm.FileFormat(); }

  // What the reading side decodes into (valid after OpenRead).
  const WAVEFORMATEX* PcmFormat() const { return m_acm.PcmFormat(); }
  const CWavACM& Converter() const { return m_acm; }

 private:
  enum { modeRead = 0, modeWrite = 1 };

  static LONG WriteToFile(const void* buffer, LONG bytes, void* context);
  static LONG ReadFromFile(void* buffer, LONG bytes, void* context);

  int m_nMode = modeRead;
  bool m_bShortWrite = false;  // the file took fewer bytes than it was given
  CWavACM m_acm;
  CMMio m_mmio;
};
