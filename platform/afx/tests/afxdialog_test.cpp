/*
 * Drives dialogs through real modal runs and checks geometry, handles, commands, resources and
 * font fitting. A test gets a template from registration or from a library, then RunModal opens
 * the dialog and calls a lambda while its window exists. The lambda clicks controls or copies
 * measurements into locals, because the handles and widgets are gone once RunModal returns.
 * SampleTemplate is the layout several tests start from. Registrations are not undone here, so
 * apart from the fixture's shared template every registration uses a number of its own.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "platform/afx/afxdialog.h"
#include "platform/afx/afxresource.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/win/winbase.h"

namespace {

using afx::DialogControl;
using afxtest::Control;
using afxtest::RunModal;

// Ties SampleDialog to the template that DialogTest registers; the constructor and SetUp must use
// the same number.
constexpr UINT kTemplate = 9001;

// The second value of each control is the number the tests look it up by, and the four after the
// text are x, y, width and height in dialog units. Positions in the list matter too: the
// round-trip test reads the "..." button back as controls[2].
afx::DialogTemplate SampleTemplate() {
  afx::DialogTemplate t;
  t.caption = "Sample";
  t.cx = 200;
  t.cy = 100;
  t.controls = {
      {DialogControl::GroupBox, 1236, "Group", 7, 8, 186, 45},
      {DialogControl::Edit, 1200, "", 25, 24, 120, 14, ES_AUTOHSCROLL},
      {DialogControl::PushButton, 1201, "...", 150, 24, 30, 14},
      {DialogControl::Static, 1207, "Status", 15, 60, 100, 9},
      {DialogControl::DefPushButton, 1, "OK", 90, 80, 50, 14},
      {DialogControl::PushButton, 2, "Cancel", 143, 80, 50, 14},
  };
  return t;
}

// Counts clicks of button 1201 through the message map. Buttons 1 and 2 have no entry here, so
// ending the dialog is left to CDialog.
class SampleDialog : public CDialog {
 public:
  SampleDialog() : CDialog(kTemplate) {}
  int browses = 0;
  void OnBrowse() { ++browses; }

 protected:
  DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(SampleDialog, CDialog)
  ON_BN_CLICKED(1201, &SampleDialog::OnBrowse)
END_MESSAGE_MAP()
// clang-format on

class DialogTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the template is registered before any SampleDialog
  // goes modal.
  void SetUp() override { afx::RegisterDialog(kTemplate, SampleTemplate()); }
};

// Recomputes the pixel rectangles from the dialog's own font instead of using fixed numbers, so
// the test holds whatever font the system supplies.
TEST_F(DialogTest, DialogUnitsBecomePixelsFromTheFontHorizontallyAndVertically) {
  SampleDialog dialog;
  QRect edit, button, status, client;
  int baseX = 0, baseY = 0;
  RunModal(dialog, [&] {
    const QFontMetrics m(dialog.GetWidget()->font());
    // Average letter width, rounded: dividing the width of 52 letters by 26 gives twice the
    // average, and adding 1 before halving rounds. A width of 364 gives 14, then 15 / 2 = 7.
    baseX =
        (m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    baseY = m.height();
    edit = Control<QLineEdit>(dialog, 1200)->geometry();
    button = Control<QPushButton>(dialog, 1201)->geometry();
    status = Control<QLabel>(dialog, 1207)->geometry();
    client = dialog.GetWidget()->rect();
  });
  ASSERT_GT(baseX, 0);
  ASSERT_GT(baseY, baseX);  // a character is higher than wide, so the two axes differ
  // Horizontal units are quarters of baseX and vertical ones eighths of baseY; adding half the
  // divisor rounds to the nearest pixel. With baseX 7, 25 units give (175 + 2) / 4 = 44; with
  // baseY 16, 24 units give (384 + 4) / 8 = 48.
  const auto px = [&](int du) { return (du * baseX + 2) / 4; };
  const auto py = [&](int du) { return (du * baseY + 4) / 8; };
  EXPECT_EQ(edit, QRect(px(25), py(24), px(120), py(14)));
  EXPECT_EQ(button, QRect(px(150), py(24), px(30), py(14)));
  EXPECT_EQ(status, QRect(px(15), py(60), px(100), py(9)));
  EXPECT_EQ(client.size(), QSize(px(200), py(100)));
  // Same dialog units, same pixels: the edit and the button share their row and height.
  EXPECT_EQ(edit.top(), button.top());
  EXPECT_EQ(edit.height(), button.height());
}

TEST_F(DialogTest, OnlyButtonsOneAndTwoEndTheDialog) {
  struct Case {
    int button;
    INT_PTR result;  // -5: still open afterwards
  };
  // 1201 is a push button with a handler of its own, and 1207 is a label, which the lookup as a
  // QPushButton should not yield. Neither may close the dialog.
  for (const Case& c : {Case{1, IDOK}, Case{2, IDCANCEL}, Case{1201, -5}, Case{1207, -5}}) {
    SampleDialog dialog;
    const INT_PTR result = RunModal(dialog, [&] {
      if (auto* b = Control<QPushButton>(dialog, c.button)) b->click();
    });
    EXPECT_EQ(result, c.result) << "button " << c.button;
    EXPECT_EQ(dialog.browses, c.button == 1201 ? 1 : 0);
  }
}

TEST_F(DialogTest, ControlsAreFrameworkWindowsUnderOneHandle) {
  SampleDialog dialog;
  // Lives outside the callback so that it outlasts the window and the checks after RunModal can
  // see that it was detached.
  CButton member;
  RunModal(dialog, [&] {
    CWnd* edit = dialog.GetDlgItem(1200);
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(dynamic_cast<CEdit*>(edit), nullptr);
    const HWND h = edit->GetSafeHwnd();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CWnd::FromHandle(h), edit);
    EXPECT_EQ(edit->GetDlgCtrlID(), 1200);
    EXPECT_EQ(edit->GetWidget()->objectName(), "1200");
    // Sends and text requests by handle reach the same control.
    SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
    EXPECT_EQ(Control<QLineEdit>(dialog, 1200)->text(), "typed");
    char text[16];
    // The count leaves out the terminating NUL, so "typed" gives 5.
    EXPECT_EQ(GetWindowTextA(h, text, sizeof text), 5);
    EXPECT_STREQ(text, "typed");
    EXPECT_EQ(CWnd::FromHandle(dialog.GetSafeHwnd()), &dialog);
    EXPECT_EQ(dialog.GetDlgItem(4711), nullptr);

    // A member bound to a control takes over its handle.
    const HWND button = dialog.GetDlgItem(1201)->GetSafeHwnd();
    EXPECT_TRUE(member.SubclassDlgItem(1201, &dialog));
    EXPECT_EQ(member.GetSafeHwnd(), button);
    // The lookup by number now yields the member instead of the object that stood for the button
    // before.
    EXPECT_EQ(dialog.GetDlgItem(1201), &member);
    member.SetWindowText("Browse");
    EXPECT_EQ(Control<QPushButton>(dialog, 1201)->text(), "Browse");
  });
  // The window has gone: its handles name nothing and the member let go of its control.
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  EXPECT_EQ(member.GetSafeHwnd(), nullptr);
  EXPECT_EQ(member.GetWidget(), nullptr);
}

TEST(DialogTemplateText, ReadsBackWhatItWritesAndRefusesWhatIsMalformed) {
  afx::DialogTemplate t = SampleTemplate();
  // A line break, a backslash and a tab would upset a line-based text format unless escaped, so
  // the caption carries all three.
  t.caption = "Line\none \\ two\ttabs";
  t.menu = 141;
  t.exStyle = WS_EX_APPWINDOW;
  t.controls.push_back(
      {DialogControl::ComboBox, 1203, "", 205, 146, 59, 86, CBS_DROPDOWNLIST | WS_DISABLED});
  const auto back = afx::Parse(afx::Serialize(t).c_str());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->caption, t.caption);
  // SampleTemplate sets no font, so this is the default face of DialogTemplate surviving the round
  // trip.
  EXPECT_EQ(back->fontName, "ＭＳ Ｐゴシック");
  EXPECT_EQ(back->menu, 141u);
  EXPECT_EQ(back->style, t.style);
  EXPECT_EQ(back->exStyle, t.exStyle);
  ASSERT_EQ(back->controls.size(), t.controls.size());
  const DialogControl& combo = back->controls.back();
  EXPECT_EQ(combo.kind, DialogControl::ComboBox);
  EXPECT_EQ(combo.id, 1203);
  EXPECT_EQ(std::tie(combo.x, combo.y, combo.cx, combo.cy), std::make_tuple(205, 146, 59, 86));
  EXPECT_EQ(combo.style, CBS_DROPDOWNLIST | WS_DISABLED);
  // Index 2 is the "..." button of SampleTemplate, so this also shows that the controls keep their
  // order.
  EXPECT_EQ(back->controls[2].text, "...");

  // One defect per text, in order: nothing at all, a different format number, no size line, a size
  // that is no number, an unknown control kind, a control line cut short, an unknown escape and an
  // unknown keyword.
  for (const char* bad : {
           "",
           "WAVRO-DIALOG 2\nsize 10 10\n",
           "WAVRO-DIALOG 1\ncaption no size\n",
           "WAVRO-DIALOG 1\nsize 10 x\n",
           "WAVRO-DIALOG 1\nsize 10 10\ncontrol slider 1 0 0 1 1 0 x\n",
           "WAVRO-DIALOG 1\nsize 10 10\ncontrol static 1 0 0 1\n",
           "WAVRO-DIALOG 1\nsize 10 10\ncaption bad \\q escape\n",
           "WAVRO-DIALOG 1\nsize 10 10\nwhatever\n",
       })
    EXPECT_FALSE(afx::Parse(bad).has_value()) << bad;
  EXPECT_FALSE(afx::Parse(nullptr).has_value());
}

// A resource library serves its templates and icons by (module, type, number), beside the
// program's own resources and without mixing them.
TEST(ResourceLookup, ALoadedLibraryServesItsOwnTemplatesAndIcons) {
  HMODULE library = LoadLibraryA("afxtestresources.dll");
  ASSERT_NE(library, nullptr);
  HRSRC found = FindResourceA(library, MAKEINTRESOURCE(7), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  EXPECT_GT(SizeofResource(library, found), 0u);
  // Number 7 exists as a dialog only, so asking for it as an icon group must find nothing.
  EXPECT_EQ(FindResourceA(library, MAKEINTRESOURCE(7), RT_GROUP_ICON), nullptr);
  EXPECT_EQ(FindResourceA(library, MAKEINTRESOURCE(70), RT_DIALOG), nullptr);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(7), RT_DIALOG), nullptr);  // not the program's

  CDialog dialog;
  const auto* text = static_cast<LPCDLGTEMPLATE>(LockResource(LoadResource(library, found)));
  ASSERT_TRUE(dialog.InitModalIndirect(text));
  // Filled while the dialog is open, since its window text cannot be read after the run.
  std::string caption, label;
  const INT_PTR result = RunModal(dialog, [&] {
    caption = dialog.GetWindowText();
    label = dialog.GetDlgItemText(1300);
    Control<QPushButton>(dialog, 1)->click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(caption, "From the library");
  EXPECT_EQ(label, "Library text");

  // Number 9 is found as a resource, yet its text does not parse: lookup succeeds and the refusal
  // comes from InitModalIndirect.
  HRSRC broken = FindResourceA(library, MAKEINTRESOURCE(9), RT_DIALOG);
  ASSERT_NE(broken, nullptr);
  CDialog refused;
  EXPECT_FALSE(refused.InitModalIndirect(
      static_cast<LPCDLGTEMPLATE>(LockResource(LoadResource(library, broken)))));
  EXPECT_FALSE(refused.InitModalIndirect(nullptr));

  const HICON icon = LoadIconA(library, MAKEINTRESOURCE(8));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(afx::IconImage(icon).size(), QSize(2, 2));
  EXPECT_EQ(afx::IconImage(icon).pixelColor(1, 1), QColor(255, 0, 0));
  EXPECT_EQ(LoadIconA(library, MAKEINTRESOURCE(80)), nullptr);
  EXPECT_EQ(LoadIconA(library, MAKEINTRESOURCE(7)), nullptr);  // a template is no icon
  // Comes last, because the template texts and the icon used above were obtained from this
  // library.
  EXPECT_TRUE(FreeLibrary(library));
}

// A template number nobody registered makes DoModal return -1 without running a dialog, while a
// registered template or icon is found under the null module, which stands for the program itself.
TEST(ResourceLookup, TheProgramsOwnTemplatesAndAMissingOneGiveMinusOne) {
  CDialog missing(4711);
  EXPECT_EQ(missing.DoModal(), -1);
  afx::RegisterDialog(9002, SampleTemplate());
  EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCE(9002), RT_DIALOG), nullptr);
  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(Qt::red);
  afx::RegisterIcon(9003, red);
  EXPECT_EQ(afx::IconImage(LoadIconA(nullptr, MAKEINTRESOURCE(9003))).size(), QSize(4, 4));
}

}  // namespace

namespace {

TEST(DialogFont, AJapaneseFaceTheSystemLacksFallsBackToOneThatShowsJapanese) {
  const QFont font = afx::DialogFont("ＭＳ Ｐゴシック", 9);
  const QFontMetrics m(font);
  // Covers full-width and small katakana, kanji and a half-width katakana, so a face with only
  // part of the Japanese range fails.
  for (const char16_t c : {u'キ', u'ャ', u'変', u'換', u'ﾍ'})
    EXPECT_TRUE(m.inFont(QChar(c))) << static_cast<int>(c);
  EXPECT_EQ(font.pointSize(), 9);
}

// Records commands by two routes: 32771 arrives through the message map, 57670 through the
// OnCmdMsg override. The shared vector also keeps their order.
class MenuDialog : public CDialog {
 public:
  MenuDialog() : CDialog(9201) {}
  std::vector<UINT> commands;
  void OnBat() { commands.push_back(32771); }
  BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override {
    // A null pCmdUI means the command is to be carried out; with one, only the item's state is
    // asked for, and that must not be recorded. Everything else goes to the base class, which
    // searches the map.
    if (pCmdUI == nullptr && nID == 57670) {
      commands.push_back(nID);
      return TRUE;
    }
    return CDialog::OnCmdMsg(nID, pCmdUI);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(MenuDialog, CDialog)
  ON_COMMAND(32771, &MenuDialog::OnBat)
END_MESSAGE_MAP()
// clang-format on

TEST(DialogMenu, TheTemplatesMenuIsABarAboveTheClientAreaWhoseItemsAreCommands) {
  afx::MenuItem help{"Help...(F1)", 57670, {}};
  help.rightJustify = true;
  afx::RegisterMenu(9202, {{"Bat", 32771, {}}, help});
  afx::DialogTemplate t = SampleTemplate();
  t.menu = 9202;
  afx::RegisterDialog(9201, t);
  MenuDialog dialog;
  int editTop = 0, barBottom = 0, clientHeight = 0, plainHeight = 0;
  RunModal(dialog, [&] {
    auto* bar = dialog.GetWidget()->findChild<QMenuBar*>("menubar");
    ASSERT_NE(bar, nullptr);
    // QRect::bottom is top + height - 1, so a bar 22 pixels high at the top edge gives 21, hence
    // the + 1 in the height comparison below.
    barBottom = bar->geometry().bottom();
    editTop = Control<QLineEdit>(dialog, 1200)->geometry().top();
    clientHeight = dialog.GetWidget()->height();
    QAction* bat = bar->findChild<QAction*>("32771");
    // Searched from the dialog's widget rather than from the bar, because the right-justified item
    // has a different parent.
    QAction* helpItem = dialog.GetWidget()->findChild<QAction*>("57670");
    ASSERT_NE(bat, nullptr);
    ASSERT_NE(helpItem, nullptr);
    EXPECT_EQ(bat->text().toStdString(), "Bat");
    EXPECT_NE(helpItem->parent(), bat->parent());  // on the bar at the right edge
    bat->trigger();
    helpItem->trigger();
  });
  // The same template without a menu gives the height to compare with: the bar must add its height
  // to the window, not take it from the client area.
  afx::RegisterDialog(9203, SampleTemplate());
  CDialog plain(9203);
  RunModal(plain, [&] { plainHeight = plain.GetWidget()->height(); });
  EXPECT_LT(barBottom, editTop);
  EXPECT_EQ(clientHeight - plainHeight, barBottom + 1);
  EXPECT_EQ(dialog.commands, (std::vector<UINT>{32771, 57670}));
}

}  // namespace

namespace {

// The Japanese stand-in face is wider than the one the layouts were made for: a label whose
// text would not fit its one-line box is narrowed until it does; one that fits keeps its face.
TEST(DialogFont, ALabelTooNarrowForItsTextIsNarrowedAndOneThatFitsIsNot) {
  afx::DialogTemplate t;
  t.cx = 200;
  t.cy = 60;
  t.controls = {
      {DialogControl::Static, 1207, "入力ファイルと出力ファイル名を入れ、変換を押して下さい", 10,
       10, 174, 9},
      {DialogControl::Static, 1029, "Encode type:", 10, 30, 80, 8},
  };
  afx::RegisterDialog(9401, t);
  CDialog dialog(9401);
  int narrowed = 0, plain = 0;
  bool fits = false;
  RunModal(dialog, [&] {
    QLabel* status = Control<QLabel>(dialog, 1207);
    // QFont stretch is a percentage: 100 is the normal width, and smaller values are narrower. The
    // text must fit without going below 76.
    narrowed = status->font().stretch();
    plain = Control<QLabel>(dialog, 1029)->font().stretch();
    fits = QFontMetrics(status->font()).horizontalAdvance(status->text()) <= status->width();
    dialog.SetDlgItemText(1029, "エンコタイプ");  // a new text is fitted again
  });
  EXPECT_LT(narrowed, 100);
  EXPECT_GE(narrowed, 76);
  EXPECT_TRUE(fits);
  EXPECT_EQ(plain, 100);
}

// The same for push buttons and for the closed box of a drop-down list, whose sizes stay the
// template's; the dropped list shows its texts in the full font.
TEST(DialogFont, ButtonsAndClosedListsTooNarrowForTheirTextsAreNarrowedKeepingTheirSize) {
  // Pairs narrow controls with a roomy one: button 1229 and list 1203 are too small for their
  // texts, while list 1204 has space. Button 1 becomes too small only when its text is replaced
  // during the run.
  afx::DialogTemplate t;
  t.cx = 200;
  t.cy = 80;
  t.fontName = "ＭＳ Ｐゴシック";
  t.pointSize = 9;
  t.controls = {
      {DialogControl::PushButton, 1229, "ボリューム設定画面...", 10, 10, 65, 14},
      {DialogControl::PushButton, 1, "OK", 80, 10, 65, 14},
      {DialogControl::ComboBox, 1203, "", 10, 30, 59, 86, CBS_DROPDOWNLIST},
      {DialogControl::ComboBox, 1204, "", 80, 30, 110, 86, CBS_DROPDOWNLIST},
  };
  afx::RegisterDialog(9402, t);
  CDialog dialog(9402);
  struct Seen {
    int stretch;
    bool fits;
    QSize size;
  };
  std::map<int, Seen> seen;
  int listStretch = 0;
  QSize templateButton, templateList;
  RunModal(dialog, [&] {
    for (const char* text : {"WAV(ACM)", "Layer3-WAV(午後)", "mp3(午後)", "wma"})
      dynamic_cast<CComboBox*>(dialog.GetDlgItem(1203))->AddString(text);
    for (const char* text : {"WAV(ACM)", "wma"})
      dynamic_cast<CComboBox*>(dialog.GetDlgItem(1204))->AddString(text);
    dialog.SetDlgItemText(1, "Volume Setting Dlg...");  // a new text is fitted again
    // Both rectangles start at 0, so after MapDialogRect turns dialog units into pixels, right and
    // bottom are the width and height.
    RECT button{0, 0, 65, 14}, list{0, 0, 59, 86};
    dialog.MapDialogRect(&button);
    dialog.MapDialogRect(&list);
    templateButton = QSize(button.right, button.bottom);
    // Only the width is compared for the list: a combo box's template height covers the dropped
    // list, not the closed box.
    templateList = QSize(list.right, 0);
    for (int id : {1229, 1}) {
      auto* b = Control<QPushButton>(dialog, id);
      QStyleOptionButton option;
      option.initFrom(b);
      // The room for text is asked of the widget's style, since borders and padding make it
      // smaller than the button.
      const int room =
          b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
      seen[id] = {b->font().stretch(), QFontMetrics(b->font()).horizontalAdvance(b->text()) <= room,
                  b->size()};
    }
    for (int id : {1203, 1204}) {
      auto* c = Control<QComboBox>(dialog, id);
      QStyleOptionComboBox option;
      option.initFrom(c);
      const int room =
          c->style()
              ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c)
              .width();
      bool fits = true;
      // Any item can be the one shown in the closed box, so every text has to fit, not just the
      // current one.
      for (int i = 0; i < c->count(); ++i)
        fits = fits && QFontMetrics(c->font()).horizontalAdvance(c->itemText(i)) <= room;
      seen[id] = {c->font().stretch(), fits, c->size()};
    }
    // The dropped list has a view with its own font, which must stay unstretched although the box
    // is narrowed.
    listStretch = Control<QComboBox>(dialog, 1203)->view()->font().stretch();
  });
  for (int id : {1229, 1, 1203}) {
    SCOPED_TRACE(id);
    EXPECT_LT(seen[id].stretch, 100);
    EXPECT_GE(seen[id].stretch, 76);
    EXPECT_TRUE(seen[id].fits);
  }
  EXPECT_EQ(seen[1229].size, templateButton);
  EXPECT_EQ(seen[1203].size.width(), templateList.width());
  EXPECT_TRUE(seen[1204].fits);
  // A stretch of 0 is QFont::AnyStretch, a font for which no stretch was asked, so it counts as
  // not narrowed just as 100 does.
  EXPECT_TRUE(seen[1204].stretch == 100 || seen[1204].stretch == 0);  // room to spare
  EXPECT_TRUE(listStretch == 100 || listStretch == 0);
}

}  // namespace
