#pragma once
// "mp3" and "Layer3-WAV" output through the external MP3 encoder library: configures the library
// from the settings, queues PCM for its input function and writes what its output function gives.

#include <cstdint>
#include <string>

#include "common/cfiletry.h"
#include "converter/encoding/cgogostab.h"
#include "foundation/cmembuffbase.h"
#include "platform/gogo/gogo.h"
#include "platform/win/wintypes.h"

// The MP3 fields of the settings record, with the record's defaults.
struct CGoGoSettings {
  int EncType = 1;  // 0 mono, 1 stereo, 2 joint stereo, 3 mid/side stereo, 4 dual channel
  int cbr_bps = 160;
  int vbr = 0;
  int Qual = 0;
  int vbr_bps = 160;
};

class CEncGOGO {
 public:
  static constexpr int kQueueBytes = 786432;
  static constexpr int kEncodeAbove = 10000;    // Write encodes while more is pending
  static constexpr int kCompactAbove = 196608;  // the queue's data end that moves data back

  // The callbacks reach the encoder constructed last; the program has one.
  CEncGOGO();
  CEncGOGO(const CEncGOGO&) = delete;
  CEncGOGO& operator=(const CEncGOGO&) = delete;
  // Closes the output and ends the library.
  virtual ~CEncGOGO();

  // 0, or -2 (library missing, incomplete or refusing to start), -3 (configuration rejected),
  // -5 (input description rejected), 501 (no memory for the queue), 6001 (output not created).
  // info is the settings record, or any record with its MP3 fields. The loader's message boxes
  // go to ui.
  template <typename Info>
  int Start(const WAVEFORMATEX& format, const std::string& path, int wav, const Info& info,
            CEncoderUI& ui) {
    return StartWith(format, path, wav,
                     CGoGoSettings{info.EncType, info.cbr_bps, info.vbr, info.Qual, info.vbr_bps},
                     ui);
  }
  int Start(const WAVEFORMATEX& format, const std::string& path, int wav, const CGoGoSettings& info,
            CEncoderUI& ui) {
    return StartWith(format, path, wav, info, ui);
  }

  // 0, or the library's failing frame result.
  virtual int Write(const void* buffer, int bytes);
  // 0, or 6001 when the file cannot be created. Closes any open output first.
  virtual int OpenOutput(const std::string& path);
  // Closes the output file and releases the queue.
  virtual void CloseOutput();
  // Encodes what is still queued, closes the coder and the output. Also right after a failed
  // Start. 0, or when the end of the stream did not reach the file: the library's failing result,
  // or 24 when the file could not be closed.
  int Finish();

  // Whether VBR sends the record's bit rate as the range's low end (the window's settings);
  // without it the library's quality scale spans the format's whole bit-rate range.
  void SetVbrRange(bool send) { m_bVbrRange = send; }

  int IsWav() const { return m_nWav; }
  const CGoGoSettings& Settings() const { return m_info; }

 private:
  int StartWith(const WAVEFORMATEX& format, const std::string& path, int wav,
                const CGoGoSettings& info, CEncoderUI& ui);
  static std::int32_t InputFunc(void* buffer, std::uint32_t length);
  static std::int32_t OutputFunc(void* buffer, std::uint32_t length);
  std::int32_t Input(BYTE* buffer, std::uint32_t length);
  std::int32_t Output(const void* buffer, std::uint32_t length);

  int m_nWav = 0;
  CGoGoSettings m_info;
  CMemBuffBase<BYTE> m_queue;
  BYTE* m_pBase = nullptr;
  BYTE* m_pRead = nullptr;
  int m_nPending = 0;
  bool m_bStarted = false;  // Start succeeded: Finish owes the file its end
  bool m_bVbrRange = true;
  CFileTry m_file;
  MPGE_INPUTDESC m_input{};
  CGoGoStab m_gogo;
};
