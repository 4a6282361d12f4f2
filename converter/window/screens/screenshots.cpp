// Pictures of the converter's windows as a user sees them: the main window idle and during a
// conversion, the codec manager's chooser, the settings hub and the MP3, WMA and volume dialogs.
// Run under a display (scripts/screenshots.sh runs it under Xvfb in English and Japanese):
//   wavro_screenshots OUTPUT_FOLDER LONG_AUDIO_FILE

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "converter/control/cconversionjob.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/resources/resource.h"
#include "converter/window/cwavrodlg.h"
#include "converter/window/screens/shotdriver.h"
#include "platform/afxcore/cwinapp.h"

// A const at namespace scope is private to its source file unless declared extern, and the window
// code needs to link to this one. It is initialized before main, so the number exists when the
// window is created.
extern const UINT WM_BATSTART_AUDIO;
const UINT WM_BATSTART_AUDIO = RegisterWindowMessageA("WM_BATSTART_AUDIO");

namespace {

using shots::Click;
using shots::Shot;
using shots::Step;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wavro_screenshots OUTPUT_FOLDER LONG_AUDIO_FILE\n");
    return 2;
  }
  QApplication qtApp(argc, argv);
  shots::Folder() = argv[1];
  const std::string input = argv[2];
  CWinApp app("Wavro");
  app.SetRegistryKey("TARN");
  RegisterWavroResources();
  // Without the library the program still runs: the steps for its three dialogs then pass at once
  // and take no picture.
  ResDllHandle& library = TheResDll();
  if (library.m_hModule == nullptr) std::printf("no libUipack.so: its dialogs are left out\n");

  // Declared after app and so destroyed before it, because the window's destructor still writes
  // the output type to the application's profile.
  CWavroDlg dlg;
  app.m_pMainWnd = &dlg;
  QWidget* main = nullptr;
  const auto modal = [] { return QApplication::activeModalWidget(); };
  QWidget* opened = nullptr;
  // True for a modal dialog that is neither the main window nor the hub. Until the hub is recorded
  // in opened, that variable is null and excludes nothing, so the format chooser and the hub
  // itself count as new.
  const auto newDialog = [&] { return modal() != nullptr && modal() != main && modal() != opened; };

  // Each step pairs a condition with the action to take once it holds. The order matters, since
  // each action opens or closes what the next condition looks for.
  std::vector<Step> steps = {
      {[&] { return dlg.GetWidget() != nullptr && dlg.GetWidget()->isVisible(); },
       [&] {
         main = dlg.GetWidget();
         Shot(main, "main-idle");
         // Index 0 is "WAV(ACM)", the type whose conversion brings up the format chooser that the
         // next step expects.
         main->findChild<QComboBox*>(QString::number(IDC_OUTPUT_TYPE))->setCurrentIndex(0);
         main->findChild<QLineEdit*>(QString::number(IDC_INPUT_PATH))
             ->setText(QString::fromStdString(input));
         // Clicked from the event loop after this action has returned, because the click itself
         // does not return while the conversion and its chooser run.
         QTimer::singleShot(0, [&] { Click(main, IDC_CONVERSION_BUTTON); });
       }},
      {newDialog,
       [&] {
         Shot(modal(), "wav-chooser");
         // 1 is IDOK, which accepts the format; the 2 used further down is IDCANCEL.
         Click(modal(), 1);
       }},
      {[&] {
         // Comparing with main makes sure the chooser has closed, so the picture shows the running
         // conversion alone.
         return dlg.Job().GetProgressPercent() >= 10 && modal() == main &&
                dlg.GetDlgItemText(IDC_STATUS).find('(') != std::string::npos;
       },
       [&] {
         Shot(main, "main-converting");
         Click(main, IDC_STOP_BUTTON);
         // The delay lets the stopped conversion unwind before the hub opens.
         QTimer::singleShot(100, [&] { Click(main, IDC_SETTING); });
       }},
      {newDialog,
       [&] {
         opened = modal();
         Shot(opened, "hub");
         QTimer::singleShot(0, [&] { Click(opened, IDC_GOGO_SETTING); });
       }},
      {[&] { return library.m_hModule == nullptr || newDialog(); },
       [&] {
         // Nothing was opened in this case, so there is no dialog to picture or cancel.
         if (library.m_hModule == nullptr) return;
         Shot(modal(), "mp3-settings");
         Click(modal(), 2);
         // The hub is clicked again only after the cancelled dialog has had time to close.
         QTimer::singleShot(50, [&] { Click(opened, IDC_WMA_SETTING); });
       }},
      {[&] { return library.m_hModule == nullptr || newDialog(); },
       [&] {
         if (library.m_hModule == nullptr) return;
         Shot(modal(), "wma-settings");
         Click(modal(), 2);
         QTimer::singleShot(50, [&] { Click(opened, IDC_VOLUME_SETTING); });
       }},
      {[&] { return library.m_hModule == nullptr || newDialog(); },
       [&] {
         if (library.m_hModule == nullptr) return;
         Shot(modal(), "volume");
         modal()->close();
       }},
      {[&] { return modal() == opened; },
       [&] {
         Click(opened, 2);
         // The main window ends last, after the hub's own modal loop has been left.
         QTimer::singleShot(100, [&] { dlg.EndDialog(IDCANCEL); });
       }},
  };
  const int result = shots::RunSteps(dlg, steps, 120000);
  // The window is destroyed before app, which must not keep a pointer to it.
  app.m_pMainWnd = nullptr;
  return result;
}
