#pragma once
// What the screenshot programs share: pictures of a window into one folder, button clicks, and a
// list of steps run one after another from a timer that fires in every nested dialog loop (each
// waits until its condition holds, then acts).

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/afx/afxdialog.h"

namespace shots {

inline std::string& Folder() {
  static std::string folder;
  return folder;
}

inline void Shot(QWidget* window, const std::string& name) {
  QApplication::processEvents();
  const QPixmap picture = window->screen()->grabWindow(window->winId());
  const std::string path = Folder() + "/" + name + ".png";
  std::printf("%s %s (%dx%d)\n", picture.save(QString::fromStdString(path)) ? "saved" : "FAILED",
              path.c_str(), picture.width(), picture.height());
}

inline void Click(QWidget* dialog, int id) {
  if (auto* button = dialog->findChild<QPushButton*>(QString::number(id))) button->click();
}

struct Step {
  std::function<bool()> ready;
  std::function<void()> act;
};

// Runs dialog modally while the steps run; 0 when every step ran, 1 when one was still waiting
// after timeoutMs.
inline int RunSteps(CDialog& dialog, const std::vector<Step>& steps, int timeoutMs) {
  std::size_t next = 0;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (next < steps.size() && steps[next].ready()) {
      const std::size_t current = next++;
      steps[current].act();
    }
  });
  driver.start(20);
  QTimer::singleShot(timeoutMs, [&] {
    std::fprintf(stderr, "stuck at step %zu\n", next);
    QApplication::exit(1);
  });
  dialog.DoModal();
  return next == steps.size() ? 0 : 1;
}

}  // namespace shots
