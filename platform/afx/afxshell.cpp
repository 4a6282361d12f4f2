/*
 * Shows a modal folder chooser and hands the chosen path back as an item list that is nothing more
 * than the path text. A temporary window object stands for the browser while it runs, so that the
 * caller's callback can address it by handle and preselect a folder. The answer comes from a Qt
 * dialog, or from an installed handler, and both routes run the callback first. The caller later
 * turns the list back into text with the SHGetPathFromIDList functions.
 */
#include "platform/afx/afxshell.h"

#include <cstring>

#include <QApplication>
#include <QFileDialog>

#include "platform/afx/afxwnd.h"
#include "platform/com/combase.h"

struct ITEMIDLIST {
  char path[1];  // the path and its NUL, allocated to its length
};

namespace afx {
namespace {

FolderBrowserHandler& Handler() {
  static FolderBrowserHandler handler;
  return handler;
}

// The browser as a window of the process, so its callback can send it BFFM_SETSELECTION.
class BrowserWindow : public wavro::win::WindowObject {
 public:
  BrowserWindow() : handle_(wavro::win::RegisterWindow(this)) {}
  ~BrowserWindow() { wavro::win::UnregisterWindow(handle_); }
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  // Stores the folder even when no dialog exists, because the handler route reads it from
  // selected. A message with a zero wParam or lParam is ignored and answers 0.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == BFFM_SETSELECTIONA && wParam != 0 && lParam != 0) {
      selected = reinterpret_cast<const char*>(lParam);
      if (dialog != nullptr) dialog->setDirectory(QString::fromStdString(selected));
      return TRUE;
    }
    return 0;
  }
  QObject* WindowQObject() const override { return dialog; }
  HWND Handle() const { return handle_; }

  std::string selected;
  QFileDialog* dialog = nullptr;

 private:
  HWND handle_;
};

}  // namespace

void SetFolderBrowserHandlerForTesting(FolderBrowserHandler handler) {
  Handler() = std::move(handler);
}

}  // namespace afx

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
  if (info == nullptr) return nullptr;
  afx::BrowserWindow browser;
  std::optional<std::string> chosen;
  const auto initialised = [&] {
    if (info->lpfn != nullptr) info->lpfn(browser.Handle(), BFFM_INITIALIZED, 0, info->lParam);
  };
  if (afx::Handler()) {
    initialised();
    chosen = afx::Handler()(*info, browser.selected);
  } else {
    // Widgets need a QApplication; without one the caller gets the same null as for Cancel.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    CWnd* owner = CWnd::FromHandle(info->hwndOwner);
    QFileDialog dialog(owner != nullptr && owner->GetWidget() ? owner->GetWidget()->window()
                                                              : QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromUtf8(info->lpszTitle != nullptr ? info->lpszTitle : ""));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Must be set before initialised() runs, or a folder the callback preselects would be stored
    // but not shown in the dialog.
    browser.dialog = &dialog;
    initialised();
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().front().toStdString();
    // The dialog ends with this block while browser lives on, so the pointer must not outlast it.
    browser.dialog = nullptr;
  }
  if (!chosen || chosen->empty()) return nullptr;
  auto* item = static_cast<ITEMIDLIST*>(CoTaskMemAlloc(chosen->size() + 1));
  if (item == nullptr) return nullptr;
  std::memcpy(item->path, chosen->c_str(), chosen->size() + 1);
  if (info->pszDisplayName != nullptr) {
    // The search starts before the last character, so that a trailing slash is not taken as the
    // separator: "/a/b/" gives "b/" and "/a/b" gives "b".
    const std::size_t slash =
        chosen->find_last_of('/', chosen->size() > 1 ? chosen->size() - 2 : 0);
    std::string name = slash == std::string::npos ? *chosen : chosen->substr(slash + 1);
    if (name.size() >= static_cast<std::size_t>(MAX_PATH)) name.resize(MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
  }
  return item;
}

// Empties the buffer before the other checks, so a failure leaves an empty string and not old
// content. The size counts the NUL: with size 10 a path of nine bytes fits and one of ten is
// refused.
BOOL SHGetPathFromIDListEx(LPCITEMIDLIST pidl, LPSTR path, DWORD size, int) {
  if (path == nullptr || size == 0) return FALSE;
  path[0] = '\0';
  if (pidl == nullptr) return FALSE;
  const std::size_t n = std::strlen(pidl->path);
  if (n >= size) return FALSE;
  std::memcpy(path, pidl->path, n + 1);
  return TRUE;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path) {
  return SHGetPathFromIDListEx(pidl, path, MAX_PATH, 0);
}
