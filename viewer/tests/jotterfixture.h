/*
 * Gives each test a started viewer and simple ways to feed and read it. SetUp installs the two
 * handlers, starts the application and looks up its frame and view; the helpers then send lines,
 * add rows and read or set the selection through them. What the viewer shows in boxes and dialogs
 * collects in messages and dialogs, while nextFile decides the dialogs' answer.
 */
#pragma once
// A running viewer in the test's process: the application object after its start-up, with its
// frame, view and list, message boxes and file dialogs answered by the test.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>

#include "platform/afx/afxfiledialog.h"
#include "platform/afx/afxmsgbox.h"
#include "tests/support/testdirs.h"
#include "viewer/cjotterapp.h"
#include "viewer/cjotterview.h"
#include "viewer/cmainframe.h"

class JotterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handlers go in before the application exists, so that boxes and dialogs of its start-up
    // are caught too.
    afx::SetMessageBoxHandlerForTesting([this](const std::string& text, UINT) {
      messages.push_back(text);
      return static_cast<int>(IDOK);
    });
    afx::SetFileDialogHandlerForTesting([this](const CFileDialog& dialog) {
      dialogs.push_back({dialog.m_bOpenFileDialog != FALSE, dialog.m_strTitle, dialog.m_dwFlags,
                         dialog.m_strFilter, dialog.m_strDefExt, dialog.m_strFileName});
      return nextFile;
    });
    app = std::make_unique<CJotterApp>();
    ASSERT_TRUE(app->InitInstance());
    frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    view = dynamic_cast<CJotterView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
  }

  void TearDown() override {
    // The application goes first, while the handlers still answer it. They capture this fixture
    // and must be gone before it is.
    app.reset();
    afx::SetMessageBoxHandlerForTesting({});
    afx::SetFileDialogHandlerForTesting({});
  }

  CListCtrl& List() { return view->GetListCtrl(); }

  // A line as the converter sends it: text and its NUL.
  void Receive(const std::string& text) {
    std::string data = text;
    // The length counts the NUL: "abc" is sent as 4 bytes.
    COPYDATASTRUCT cds{0, static_cast<DWORD>(data.size() + 1), data.data()};
    SendMessageA(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }

  void AddRow(const std::vector<std::string>& fields) {
    CStringArrayData row;
    for (const auto& f : fields) row.Add(f);
    view->AddRow(row, 0);
  }

  // Column texts from the top, as the control shows them.
  std::vector<std::string> Column(int column) {
    std::vector<std::string> out;
    for (int i = 0; i < List().GetItemCount(); ++i) out.push_back(List().GetItemText(i, column));
    return out;
  }

  std::vector<int> Selected() {
    std::vector<int> out;
    // Starting from -1 includes position 0, so the positions come out ascending.
    for (int i = List().GetNextItem(-1, LVNI_SELECTED); i != -1;
         i = List().GetNextItem(i, LVNI_SELECTED))
      out.push_back(i);
    return out;
  }

  void Select(const std::vector<int>& positions) {
    // Index -1 addresses every row, which clears the old selection first.
    List().SetItemState(-1, 0, LVIS_SELECTED);
    for (int p : positions) List().SetItemState(p, LVIS_SELECTED, LVIS_SELECTED);
  }

  struct DialogSeen {
    bool open;
    std::string title;
    DWORD flags;
    std::string filter;
    std::string defExt;
    std::string fileName;
  };

  std::unique_ptr<CJotterApp> app;
  CMainFrame* frame = nullptr;
  CJotterView* view = nullptr;
  std::vector<std::string> messages;
  std::vector<DialogSeen> dialogs;
  // Answers each dialog until a test changes it; without a value the dialog counts as cancelled.
  std::optional<std::string> nextFile;
};
