// Pictures of the batch dialog as a user sees it: idle, and converting a folder of long files
// with its file count, clock and bar. Run under a display (scripts/batch-screenshots.sh runs it
// under Xvfb in English and Japanese):
//   wavro_batch_screenshots OUTPUT_FOLDER AUDIO_FOLDER

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "converter/control/cconversionjob.h"
#include "converter/resources/resource.h"
#include "converter/window/cwavrodlg.h"
#include "converter/window/screens/shotdriver.h"
#include "platform/afxcore/cwinapp.h"

extern const UINT WM_BATSTART_AUDIO;
const UINT WM_BATSTART_AUDIO = RegisterWindowMessageA("WM_BATSTART_AUDIO");

namespace {

using shots::Click;
using shots::Shot;
using shots::Step;

// The MP3 settings are taken as stored, so the pictures need no settings dialog.
class ShotWavroDlg : public CWavroDlg {
 public:
  int RunMp3Settings(CAudioInfo&) override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wavro_batch_screenshots OUTPUT_FOLDER AUDIO_FOLDER\n");
    return 2;
  }
  QApplication qtApp(argc, argv);
  shots::Folder() = argv[1];
  CWinApp app("Wavro");
  app.SetRegistryKey("TARN");
  app.WriteProfileInt("data", "Audio", kOutputMp3);
  app.WriteProfileString("data", "LASTDIR", argv[2]);
  RegisterWavroResources();

  ShotWavroDlg dlg;
  app.m_pMainWnd = &dlg;
  const auto batch = [] {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->objectName() == QString::number(IDD_BAT_DIALOG) ? modal
                                                                                      : nullptr;
  };
  const auto status = [&] {
    QWidget* w = batch();
    auto* label = w != nullptr ? w->findChild<QWidget*>(QString::number(IDC_STATUS)) : nullptr;
    return label != nullptr ? CWnd::FromWidget(label)->GetWindowText() : std::string();
  };

  std::vector<Step> steps = {
      {[&] { return dlg.GetWidget() != nullptr && dlg.GetWidget()->isVisible(); },
       [&] { QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, ID_BATCH, 0); }); }},
      {[&] { return batch() != nullptr && batch()->isVisible(); },
       [&] {
         Shot(batch(), "batch-idle");
         QTimer::singleShot(0, [&] { Click(batch(), IDC_BAT_START); });
       }},
      // The second file, after a few ticks of the clock.
      {[&] { return status().rfind("2/", 0) == 0; },
       [&] {
         QTimer::singleShot(2500, [&] {
           Shot(batch(), "batch-running");
           Shot(dlg.GetWidget(), "main-during-batch");
           Click(batch(), IDC_STOP_BUTTON);
         });
       }},
      {[&] {
         return batch() != nullptr &&
                batch()->findChild<QPushButton*>(QString::number(IDC_BAT_START))->isEnabled();
       },
       [&] {
         Shot(batch(), "batch-stopped");
         batch()->close();
         QTimer::singleShot(100, [&] { dlg.EndDialog(IDCANCEL); });
       }},
  };
  const int result = shots::RunSteps(dlg, steps, 180000);
  app.m_pMainWnd = nullptr;
  return result;
}
