#pragma once
// What the conversion job and its encoders ask of the user: the MP3 and WMA settings dialogs, the
// codec manager's format chooser, the MP3 library loader's message box, and the warning box of
// the error report. The window answers with its dialogs; the command line and the tests answer
// without asking anyone.

#include <string>

#include "converter/control/outputtype.h"
#include "converter/encoding/cencoderui.h"
#include "platform/win/wintypes.h"

class CAudioInfo;
class CFormatSettings;

class CConversionQuestions : public CEncoderUI {
 public:
  ~CConversionQuestions() override = default;

  // The MP3 and WMA settings dialogs on settings: 0 after OK (settings updated), -2 otherwise.
  virtual int RunMp3Settings(CAudioInfo& settings) = 0;
  virtual int RunWmaSettings(CAudioInfo& settings) = 0;
  // The settings dialog of a newer output type (FLAC, Opus, AAC, Ogg Vorbis, ALAC) on settings:
  // 0 after OK (settings updated), -2 otherwise.
  virtual int RunFormatSettings(OutputType type, CFormatSettings& settings) = 0;
  // Owner of the codec manager's format chooser; null without a window.
  virtual HWND GetOwnerWindow() = 0;
  // ChooseWavFormat (the chooser) and ShowMessage (the loader's box): see CEncoderUI.

  // A message box with an OK button and the warning icon; returns when the user closed it.
  virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
  // One line to the first top-level window whose title begins with windowTitle (starting the
  // viewer when there is none); true when a window took it. A batch's failures go this way.
  virtual bool SendLogLine(const std::string& text, const std::string& windowTitle) = 0;
};
