#pragma once
// The converter's application: start-up runs the main dialog and the program ends with it.

#include <string>
#include <vector>

#include "converter/app/cbaseapp.h"

class CWavroApp : public CBaseApp {
 public:
  CWavroApp();
  BOOL InitInstance() override;

  // Help (menu item, system menu, F1): the help document beside the program.
  void OnHelp();
  // About (F10, system menu and its popup): the about box.
  void OnAbout();

  // The file the window starts with: the command line's first argument (Wavro FILE, as the file
  // manager opens a file with it), made absolute; empty without one.
  static std::string StartFile(const std::vector<std::string>& arguments);

  // The help document's name beside the program: an HTML page, opened by the desktop's browser.
  static constexpr const char* kHelpFile = "wavro.html";

 protected:
  DECLARE_MESSAGE_MAP()
};
