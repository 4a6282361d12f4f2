// Pictures of the about box as a user sees it, over a coloured desktop: the box itself and one
// frame of its closing jump, both read back from the screen. Run under a display
// (scripts/about-screenshots.sh runs it under Xvfb):
//   wavro_about_screenshots OUTPUT_FOLDER

#include <cstdio>
#include <string>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "common/filefunctions.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/resources/resource.h"
#include "converter/settings/cmyaboutdlg.h"
#include "converter/settings/jumpanimation.h"
#include "foundation/pathfunctions.h"
#include "platform/win/winbase.h"

namespace {

std::string g_folder;

// A plain desktop with stripes, so that the box's shape shows against it.
class Desktop : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(58, 110, 165));
    for (int y = 0; y < height(); y += 40) p.fillRect(0, y, width(), 20, QColor(70, 125, 180));
  }
};

void Save(const QPixmap& picture, const std::string& name) {
  const std::string path = g_folder + "/" + name + ".png";
  std::printf("%s %s (%dx%d)\n", picture.save(QString::fromStdString(path)) ? "saved" : "FAILED",
              path.c_str(), picture.width(), picture.height());
}

QPixmap Around(const RECT& r) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  return QGuiApplication::primaryScreen()->grabWindow(0, r.left - w / 2, r.top - h / 2, 3 * w,
                                                      3 * h);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: wavro_about_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  g_folder = argv[1];
  RegisterWavroResources();
  // The version line names the program it runs in: show it as Wavro's.
  SetModuleFileNameForTesting(GetModuleFolder() + "Wavro");
  Desktop desktop;
  desktop.setWindowFlags(Qt::FramelessWindowHint);
  desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
  desktop.show();

  CMyAboutDlg dialog(0xFFFFFF, 0, nullptr);
  QTimer::singleShot(800, [&] {
    QWidget* box = dialog.GetWidget();
    if (box == nullptr) {
      std::fprintf(stderr, "no about box\n");
      QApplication::exit(1);
      return;
    }
    box->move(360, 260);
    QApplication::processEvents();
    QTimer::singleShot(400, [&] {
      RECT r;
      dialog.GetWindowRect(&r);
      Save(Around(r), "about");
      PlayJump(dialog, [&](int index, CDC& frame) {
        if (index != 20) return;
        QApplication::processEvents();
        Save(Around(r), "about-jump-frame20-screen");
        Save(QPixmap::fromImage(*frame.Surface()), "about-jump-frame20");
      });
      dialog.EndDialog(static_cast<int>(IDOK));
    });
  });
  const INT_PTR result = TheResDll().RunDialog(&dialog, IDD_ABOUTBOX);
  std::printf("about box result %d\n", static_cast<int>(result));
  return result == static_cast<INT_PTR>(IDOK) ? 0 : 1;
}
