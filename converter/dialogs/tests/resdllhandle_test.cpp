/*
 * Runs dialogs from the resource library and checks what arrives. RunDialog returns only when the
 * dialog ends, so a zero timer is set before it: it fires in the dialog's own event loop, looks at
 * the controls and ends the dialog. Probe notes whether a dialog got as far as its initialisation.
 */
#include <QLineEdit>

#include "converter/dialogs/cbasedialog.h"
#include "converter/dialogs/resdllhandle.h"
#include "platform/afx/afxresource.h"
#include "platform/afx/tests/dialogfixture.h"

namespace {

class Probe : public CBaseDialog {
 public:
  // Template 0 is only a placeholder, as RunDialog supplies the template from the library.
  Probe() : CBaseDialog(0, nullptr, FALSE) {}
  bool initialised = false;
  BOOL OnInitDialog() override {
    initialised = true;
    return CBaseDialog::OnInitDialog();
  }
};

TEST(ResDllHandle, WithoutTheLibraryNoDialogOpensAndNoIconLoads) {
  ResDllHandle none("NoSuchLibrary.dll");
  EXPECT_EQ(none.m_hModule, nullptr);
  // The next test opens these same templates and loads the same icons, so here only the absent
  // library can be the reason for the failure.
  for (UINT number : {100u, 107u, 4004u, 6285u}) {
    Probe dialog;
    EXPECT_EQ(none.RunDialog(&dialog, number), -1);
    EXPECT_FALSE(dialog.initialised);
  }
  for (UINT icon : {135u, 137u, 139u, 140u}) EXPECT_EQ(none.LoadLibraryIcon(icon), nullptr);
}

// Every control the MP3, WMA, volume, about, newer types' and loudness dialogs use is in the
// library's templates.
TEST(ResDllHandle, TheLibraryHasEveryTemplateAndControlAndIcon) {
  ResDllHandle library(kResourceLibraryName);
  ASSERT_NE(library.m_hModule, nullptr);
  const std::vector<std::pair<UINT, std::vector<int>>> templates = {
      {100, {1, 1018, 1032, 4000}},
      {107, {1022, 1021, 1005, 1006, 1023, 1029, 1011, 1007, 1008, 1009, 1, 2}},
      {4004, {4004, 4005, 1}},
      {6285, {1035, 1024, 1031, 1020, 1030, 4002, 1032, 1013, 1014, 1021, 1022, 1023, 1033, 1, 2}},
      // The newer types' settings.
      {7001, {7101, 7102, 7104, 7105, 7106, 7107, 7108, 7109, 7110, 7111, 1, 2}},
      {7002, {7101, 7102, 7103, 7104, 7105, 7106, 7107, 7108, 7111, 1, 2}},
      {7003, {7101, 7102, 7104, 7105, 7106, 7107, 7108, 7111, 1, 2}},
      {7004, {7101, 7102, 7104, 7105, 7106, 7107, 7108, 7111, 1, 2}},
      {7005, {7104, 7105, 7106, 7107, 7108, 7109, 7110, 7111, 1, 2}},
      // Loudness normalisation.
      {7300, {7301, 7302, 7303, 7304, 7305, 1, 2}},
  };
  for (const auto& [number, ids] : templates) {
    Probe dialog;
    std::vector<int> missing;
    QTimer::singleShot(0, [&] {
      // Collected instead of checked one by one, so that a failure names every missing control of
      // the template at once.
      for (int id : ids)
        if (dialog.GetDlgItem(id) == nullptr) missing.push_back(id);
      dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(library.RunDialog(&dialog, number), IDOK) << number;
    EXPECT_EQ(missing, std::vector<int>{}) << "template " << number;
  }
  Probe missing;
  // No timer is needed: the template is not found, so RunDialog returns before any dialog appears.
  EXPECT_EQ(library.RunDialog(&missing, 4711), -1);
  EXPECT_FALSE(missing.initialised);
  for (UINT icon : {135u, 137u, 139u, 140u}) {
    const HICON handle = library.LoadLibraryIcon(icon);
    ASSERT_NE(handle, nullptr) << icon;
    EXPECT_EQ(afx::IconImage(handle).size(), QSize(32, 32));
  }
  EXPECT_EQ(library.LoadLibraryIcon(128), nullptr);  // the program's own icon is not the library's
}

TEST(ResDllHandle, RunDialogGivesTheDialogsResultWithoutAParent) {
  ResDllHandle library(kResourceLibraryName);
  Probe dialog;
  std::string value;
  // An invented pointer that is never followed. It differs from null, so the null found below
  // proves that the timer ran and asked for the parent.
  CWnd* owner = reinterpret_cast<CWnd*>(1);
  QTimer::singleShot(0, [&] {
    // Read while the dialog runs, since its controls are gone once RunDialog has returned. Probe
    // sets no text, so "100" comes from the template.
    value = dialog.GetDlgItemText(4004);
    owner = dialog.GetParent();
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(library.RunDialog(&dialog, 4004), IDOK);
  EXPECT_TRUE(dialog.initialised);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(value, "100");
}

}  // namespace
