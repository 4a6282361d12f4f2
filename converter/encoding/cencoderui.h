#pragma once
// What the encoders ask of the user: the codec manager's format chooser and the MP3 library
// loader's message box. Whatever drives a conversion answers them: the conversion host is one
// (the main dialog with its windows, the command line and the tests without), so the encoders
// never reach a window of their own.

#include <string>

#include "platform/acm/acm.h"

class CEncoderUI {
 public:
  virtual ~CEncoderUI() = default;

  // Stands in for the chooser's window. afc comes from the WAV writer (owner, the current format
  // in pwfx, its buffer size, style) and has passed acmFormatChooseA's checks. Returns what
  // acmFormatChooseA returns: MMSYSERR_NOERROR after OK with the choice in afc (see
  // wavro::acm::AnswerFormatChoose), ACMERR_CANCELED after Cancel.
  virtual MMRESULT ChooseWavFormat(ACMFORMATCHOOSEA& afc) = 0;
  // A message box with an OK button only; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;
};
