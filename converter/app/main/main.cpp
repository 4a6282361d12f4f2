// The converter's program. Static initialisation runs in this order: the application object, the
// registered message of the batch dialog, the resource library.

#include <string>
#include <vector>

#include "common/localtext.h"
#include "converter/app/cwavroapp.h"
#include "converter/app/main/medialoader.h"
#include "converter/dialogs/resdllhandle.h"
#include "platform/afx/afxapp.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/win/diaglog.h"

CWavroApp theApp;
extern const UINT WM_BATSTART_AUDIO;
const UINT WM_BATSTART_AUDIO = RegisterWindowMessageA("WM_BATSTART_AUDIO");
ResDllHandle& theResourceLibrary = TheResDll();

namespace {

// What did not load of the program's own files is said once, when the media library's load has
// ended: in the log and in one box, with the file and the reason. Without them the dialogs
// from the resource library do not open and no conversion can run.
void ReportLoadFailures(const std::string& mediaFailure) {
  std::vector<std::string> failures;
  if (theResourceLibrary.m_hModule == nullptr) failures.push_back(theResourceLibrary.LoadError());
  if (!mediaFailure.empty()) failures.push_back(mediaFailure);
  if (failures.empty()) return;
  std::string list;
  for (const std::string& failure : failures) {
    wavro::diag::Error("cannot load a program file: " + failure);
    list += "\n" + failure + "\n";
  }
  AfxMessageBox(LocalText("次のプログラムファイルを読み込めませんでした。\n" + list +
                              "\nWavro をインストールし直してください。",
                          "These program files of Wavro could not be loaded:\n" + list +
                              "\nPlease install Wavro again."),
                MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

int main(int argc, char** argv) {
  SetMediaLibraryLoadedHandler(ReportLoadFailures);
  return AfxWinMain(theApp, argc, argv);
}
