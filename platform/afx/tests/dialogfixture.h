#pragma once
// Runs a framework dialog modally with a test acting inside its loop, and finds its controls.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "platform/afx/afxdialog.h"

namespace afxtest {

// Runs dialog.DoModal(); while it runs, act is called once from the dialog's loop. A dialog act
// leaves open is ended with -5, so a failing test never hangs.
inline INT_PTR RunModal(CDialog& dialog, const std::function<void()>& act) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    act();
    if (QWidget* w = dialog.GetWidget()) QTimer::singleShot(0, w, [&] { dialog.EndDialog(-5); });
  });
  const INT_PTR result = dialog.DoModal();
  // A dialog that did not open leaves the act to run once now, outside any dialog.
  if (!ran) QApplication::processEvents();
  return result;
}

// Acts on each dialog that opens modally over the current one, in turn, from outside the timer's
// own call (a step that opens a dialog runs its loop, where the timer must fire again). Dialogs
// already open (open: the window the script runs in) are not acted on.
class ModalScript {
 public:
  explicit ModalScript(std::vector<std::function<void(QWidget*)>> steps, QWidget* open = nullptr)
      : steps_(std::move(steps)), last_(open) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last_ || next_ >= steps_.size()) return;
      last_ = modal;
      const std::size_t step = next_++;
      QTimer::singleShot(0, modal, [this, step, modal] { steps_[step](modal); });
    });
    timer_.start(10);
  }
  std::size_t Done() const { return next_; }

 private:
  std::vector<std::function<void(QWidget*)>> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

template <class W>
W* Control(CDialog& dialog, int id) {
  CWnd* item = dialog.GetDlgItem(id);
  return item != nullptr ? qobject_cast<W*>(item->GetWidget()) : nullptr;
}

}  // namespace afxtest
