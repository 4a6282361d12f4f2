#include "platform/afx/afxmsgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/afx/afxresource.h"
#include "platform/afxcore/cexception.h"

namespace afx {
namespace {

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

void SetMessageBoxHandlerForTesting(MessageBoxHandler handler) {
  Handler() = std::move(handler);
}

bool CallAndReport(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const CInvalidArgException&) {
    AfxMessageBox("An invalid argument was encountered.", MB_ICONEXCLAMATION);
  } catch (const CFileException&) {
    AfxMessageBox("A file error has occurred.", MB_ICONEXCLAMATION);
  } catch (const std::bad_alloc&) {
    AfxMessageBox("Out of memory.", MB_ICONEXCLAMATION);
  } catch (const CException&) {
    AfxMessageBox("An unsupported operation was attempted.", MB_ICONEXCLAMATION);
  }
  return false;
}

}  // namespace afx

int AfxMessageBox(const std::string& text, UINT type, UINT /*helpId*/) {
  if (afx::Handler()) return afx::Handler()(text, type);
  std::string title = afx::LoadString(AFX_IDS_APP_TITLE);
  if (title.empty()) title = QApplication::applicationName().toStdString();
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  switch (type & 0xF0) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return static_cast<int>(IDCANCEL);
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return static_cast<int>(IDOK);
  }
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  return AfxMessageBox(afx::LoadString(stringId), type, helpId);
}
