#pragma once
// Runs a framework dialog modally with a test acting inside its loop, and finds its controls.

#include <functional>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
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

template <class W>
W* Control(CDialog& dialog, int id) {
  CWnd* item = dialog.GetDlgItem(id);
  return item != nullptr ? qobject_cast<W*>(item->GetWidget()) : nullptr;
}

}  // namespace afxtest
