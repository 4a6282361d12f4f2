/*
 * Runs the open and save dialogs on Qt's QFileDialog. DoModal first asks the handler a test may
 * have set, and only without one builds the real dialog from the members as they stand at that
 * moment, so a caller may change the public ones between construction and DoModal. Either way the
 * chosen name ends up in m_strPathName, which a cancel leaves as it was.
 */
#include "platform/afx/afxfiledialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QString>
#include <QStringList>

#include "platform/afx/afxwnd.h"

namespace afx {
namespace {

FileDialogHandler& Handler() {
  static FileDialogHandler handler;
  return handler;
}

// "Text (*.txt)|*.txt|All Files (*.*)|*.*||" -> Qt's "Text (*.txt);;All Files (*)".
QString QtFilter(const std::string& filter) {
  // The example above splits into six parts, the last two empty: two pairs are read, then the
  // empty description at index 4 ends the loop. An unpaired last part is not read, and
  // "*.txt;*.log" becomes "*.txt *.log", since Qt separates patterns by spaces.
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ').replace("*.*", "*");
    out << parts[i].section('(', 0, 0).trimmed() + " (" + patterns + ")";
  }
  return out.join(";;");
}

}  // namespace

void SetFileDialogHandlerForTesting(FileDialogHandler handler) {
  Handler() = std::move(handler);
}

}  // namespace afx

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parentWnd)
    : m_bOpenFileDialog(openFileDialog),
      m_strDefExt(defExt ? defExt : ""),
      m_strFileName(fileName ? fileName : ""),
      m_dwFlags(flags),
      m_strFilter(filter ? filter : ""),
      m_pParentWnd(parentWnd) {}

INT_PTR CFileDialog::DoModal() {
  if (afx::Handler()) {
    const auto chosen = afx::Handler()(*this);
    if (!chosen) return IDCANCEL;
    m_strPathName = *chosen;
    return IDOK;
  }
  QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : QApplication::activeWindow();
  QFileDialog dialog(parent);
  // Without a title of the caller's, the dialog's own in Qt's language, as the platform names it.
  dialog.setWindowTitle(!m_strTitle.empty() ? QString::fromStdString(m_strTitle)
                        : m_bOpenFileDialog
                            ? QCoreApplication::translate("QFileDialog", "Open")
                            : QCoreApplication::translate("QFileDialog", "Save As"));
  dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Without OFN_FILEMUSTEXIST a name of a file that does not exist is accepted too.
  dialog.setFileMode(m_bOpenFileDialog && (m_dwFlags & OFN_FILEMUSTEXIST)
                         ? QFileDialog::ExistingFile
                         : QFileDialog::AnyFile);
  // Qt asks before overwriting unless told not to, while the platform asks only when the flag is
  // given, so the test is turned round; opening never asks.
  dialog.setOption(QFileDialog::DontConfirmOverwrite,
                   m_bOpenFileDialog || !(m_dwFlags & OFN_OVERWRITEPROMPT));
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (!m_strFilter.empty()) dialog.setNameFilter(afx::QtFilter(m_strFilter));
  if (!m_strDefExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(m_strDefExt));
  if (!m_strFileName.empty()) dialog.selectFile(QString::fromStdString(m_strFileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
  m_strPathName = dialog.selectedFiles().first().toStdString();
  return IDOK;
}
