#include "platform/afx/afxmsgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/afx/afxresource.h"
#include "platform/afx/afxwnd.h"
#include "platform/afxcore/cexception.h"

namespace afx {
namespace {

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

CaptionedMessageBoxHandler& CaptionHandler() {
  static CaptionedMessageBoxHandler handler;
  return handler;
}

void SetMessageBoxHandlerForTesting(MessageBoxHandler handler) {
  Handler() = std::move(handler);
}

void SetCaptionedMessageBoxHandlerForTesting(CaptionedMessageBoxHandler handler) {
  CaptionHandler() = std::move(handler);
}

bool CallAndReport(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const CInvalidArgException&) {
    AfxMessageBox("An invalid argument was encountered.", MB_ICONEXCLAMATION);
  } catch (const CFileException& e) {
    AfxMessageBox(e.GetErrorMessage(), MB_ICONEXCLAMATION);
  } catch (const std::bad_alloc&) {
    AfxMessageBox("Out of memory.", MB_ICONEXCLAMATION);
  } catch (const CException&) {
    AfxMessageBox("An unsupported operation was attempted.", MB_ICONEXCLAMATION);
  }
  return false;
}

}  // namespace afx

namespace {

int ShowBox(QWidget* owner, const std::string& text, const std::string& title, UINT type) {
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  // The icon is a number within these four bits, not a set of flags: MB_ICONEXCLAMATION (0x30)
  // contains the bit of MB_ICONHAND (0x10), so the whole field is compared.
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
  // Qt's button values differ from the IDs that callers compare with, so they are translated here.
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

}  // namespace

int AfxMessageBox(const std::string& text, UINT type, UINT /*helpId*/) {
  // Asked before the title is looked up, so an answered box needs neither a title string nor a
  // window.
  if (afx::Handler()) return afx::Handler()(text, type);
  std::string title = afx::LoadString(AFX_IDS_APP_TITLE);
  if (title.empty()) title = QApplication::applicationName().toStdString();
  return ShowBox(QApplication::activeWindow(), text, title, type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text != nullptr ? text : "";
  const std::string title = caption != nullptr ? caption : "Error";
  // The handler that knows captions goes first; the plain one is the fallback and does not get the
  // title.
  if (afx::CaptionHandler()) return afx::CaptionHandler()(body, title, type);
  if (afx::Handler()) return afx::Handler()(body, type);
  CWnd* window = CWnd::FromHandle(owner);
  QWidget* widget = window != nullptr ? window->GetWidget() : nullptr;
  // A handle that leads to no window, or to one without a widget, falls back to the active window
  // as the box's parent.
  return ShowBox(widget != nullptr ? widget : QApplication::activeWindow(), body, title, type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  // An unregistered number yields an empty text, and the box is still shown.
  return AfxMessageBox(afx::LoadString(stringId), type, helpId);
}
