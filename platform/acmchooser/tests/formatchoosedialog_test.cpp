/*
 * Checks the chooser dialog in two ways: built directly and read without being shown, or run
 * through acmFormatChooseA while a timer operates the modal window. Chooser supplies the request
 * and the record buffer for both. WhenShown must come before acmFormatChooseA, because that call
 * blocks until the dialog closes, and the scheduled actions end by clicking the button named "1"
 * (OK) or "2" (Cancel). The tests need a running QApplication, and except where LC_ALL is switched
 * to Japanese they expect the English texts.
 */
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "platform/acm/acmchoose.h"
#include "platform/acm/acmformats.h"
#include "platform/acmchooser/formatchoosedialog.h"
#include "platform/win/windowhandles.h"

namespace {

using wavro::acm::FindFormat;
using wavro::acm::FormatRecord;

// A caller's request with its own record buffer. afc.pwfx points into buffer, so a copied Chooser
// would still refer to the first one's bytes.
struct Chooser {
  // Larger than any record used here, so a test can state a smaller cbwfx and still have real
  // memory behind it.
  std::vector<BYTE> buffer = std::vector<BYTE>(64, 0);
  ACMFORMATCHOOSEA afc{};
  // The default of 50 bytes just holds the Microsoft ADPCM record. Passing current also sets the
  // style that makes the dialog open on it.
  explicit Chooser(DWORD cb = 50, const FormatRecord* current = nullptr) {
    afc.cbStruct = sizeof afc;
    afc.pwfx = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    afc.cbwfx = cb;
    if (current) {
      std::memcpy(buffer.data(), current->data(), current->size());
      afc.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    }
  }
  FormatRecord Chosen() const { return FormatRecord(*afc.pwfx); }
};

// The dialog names each control after its decimal id, so 1101 is found as "1101"; the result is
// null if there is no such combo box.
QComboBox* Combo(QWidget* dialog, int id) {
  return dialog->findChild<QComboBox*>(QString::number(id));
}

// Runs action on the chooser once it is shown modally.
void WhenShown(std::function<void(QWidget*)> action) {
  // The zero timer fires only once an event loop runs, here the one inside the dialog's exec, when
  // the dialog is already the active modal widget.
  QTimer::singleShot(0, [action] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    action(dialog);
  });
}

TEST(FormatChooseDialog, DialogOpensOnTheCurrentFormat) {
  const auto ima = FindFormat(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1);
  Chooser c(50, &*ima);
  wavro::acm::FormatChooseDialog dialog(c.afc);
  QComboBox* tags = Combo(&dialog, wavro::acm::IDC_FORMATCHOOSE_FORMATTAG);
  QComboBox* formats = Combo(&dialog, wavro::acm::IDC_FORMATCHOOSE_FORMAT);
  ASSERT_TRUE(tags && formats);
  EXPECT_EQ(tags->currentText(), "IMA ADPCM");
  EXPECT_EQ(formats->currentText(), "22.050 kHz, 4 Bit, Mono   11 KB/s");
  // Compares the whole record, extra bytes included, not just the fields the text shows.
  EXPECT_EQ(dialog.Selected(), *ima);
  EXPECT_TRUE(dialog.findChild<QPushButton*>("1"));
  EXPECT_TRUE(dialog.findChild<QPushButton*>("2"));
  EXPECT_EQ(dialog.windowTitle(), "Sound Selection");

  // Another tag lists its own formats.
  tags->setCurrentIndex(tags->findText("GSM 6.10"));
  // The index change refills the second list through a direct signal, so the new count can be read
  // at once without an event loop.
  ASSERT_EQ(formats->count(), 4);
  EXPECT_EQ(formats->itemText(0), "8.000 kHz, Mono   2 KB/s");
  EXPECT_EQ(dialog.Selected().wfx().wFormatTag, WAVE_FORMAT_GSM610);

  // Without the style it opens on the first format; an unlisted PCM shape still shows.
  Chooser plain;
  wavro::acm::FormatChooseDialog first(plain.afc);
  EXPECT_EQ(Combo(&first, wavro::acm::IDC_FORMATCHOOSE_FORMATTAG)->currentText(), "PCM");
  EXPECT_EQ(Combo(&first, wavro::acm::IDC_FORMATCHOOSE_FORMAT)->currentIndex(), 0);
  // The PCM list has no 37800 Hz, so FillFormats puts this record in front of the listed ones and
  // selects it.
  const FormatRecord odd = wavro::acm::MakePcm(37800, 16, 2);
  Chooser unlisted(50, &odd);
  wavro::acm::FormatChooseDialog third(unlisted.afc);
  EXPECT_EQ(third.Selected(), odd);
}

TEST(FormatChooseDialog, OnAJapaneseSystemItsTextsAreJapanese) {
  std::optional<std::string> saved;
  // Copied into a string because setenv may invalidate the pointer from getenv; nullopt records
  // that the variable was not set.
  if (const char* old = std::getenv("LC_ALL")) saved = old;
  ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
  const auto ima = FindFormat(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1);
  Chooser c(50, &*ima);
  wavro::acm::FormatChooseDialog dialog(c.afc);
  // The texts are gathered first and compared only after LC_ALL is back, so the change of language
  // ends with the dialog's construction and reading.
  std::vector<std::string> labels;
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    labels.push_back(label->text().toStdString());
  const std::string title = dialog.windowTitle().toStdString();
  const std::string shown =
      Combo(&dialog, wavro::acm::IDC_FORMATCHOOSE_FORMAT)->currentText().toStdString();
  const std::string tag =
      Combo(&dialog, wavro::acm::IDC_FORMATCHOOSE_FORMATTAG)->currentText().toStdString();
  if (saved)
    ::setenv("LC_ALL", saved->c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  EXPECT_EQ(title, "サウンドの選択");
  // The labels come in the order in which the constructor creates them.
  EXPECT_EQ(labels, (std::vector<std::string>{"形式(&F):", "属性(&A):"}));
  EXPECT_EQ(shown, "22.050 kHz, 4 ビット, モノラル   11 KB/秒");
  EXPECT_EQ(tag, "IMA ADPCM");  // the codecs' own names
}

TEST(FormatChooseDialog, OkReturnsTheWholeRecordAndItsNames) {
  Chooser c;
  WhenShown([](QWidget* dialog) {
    QComboBox* tags = Combo(dialog, wavro::acm::IDC_FORMATCHOOSE_FORMATTAG);
    // The tag has to be chosen first: this refills the format list, in which the next step looks
    // up its text.
    tags->setCurrentIndex(tags->findText("Microsoft ADPCM"));
    QComboBox* formats = Combo(dialog, wavro::acm::IDC_FORMATCHOOSE_FORMAT);
    formats->setCurrentIndex(formats->findText("44.100 kHz, 4 Bit, Stereo   43 KB/s"));
    dialog->findChild<QPushButton*>("1")->click();
  });
  ASSERT_EQ(acmFormatChooseA(&c.afc, wavro::acm::ChooseFormatInDialog), MMSYSERR_NOERROR);
  EXPECT_EQ(c.Chosen(), *FindFormat(WAVE_FORMAT_ADPCM, 44100, 4, 2));
  // 18 bytes of WAVEFORMATEX plus 32 extra bytes.
  EXPECT_EQ(c.Chosen().size(), 50u);
  EXPECT_STREQ(c.afc.szFormatTag, "Microsoft ADPCM");
  EXPECT_STREQ(c.afc.szFormat, "44.100 kHz, 4 Bit, Stereo   43 KB/s");
}

TEST(FormatChooseDialog, TheExtensiblePcmIsOfferedWhole) {
  for (const bool isFloat : {false, true}) {
    Chooser c;
    // The rates are bytes per second divided by 1024: 96000 * 2 * 4 = 768000 gives 750, and 96000
    // * 2 * 3 = 576000 gives 562.5, shown as 563.
    const std::string text = isFloat ? "96.000 kHz, 32 Bit Float, Stereo   750 KB/s"
                                     : "96.000 kHz, 24 Bit, Stereo   563 KB/s";
    SCOPED_TRACE(text);
    WhenShown([text](QWidget* dialog) {
      QComboBox* tags = Combo(dialog, wavro::acm::IDC_FORMATCHOOSE_FORMATTAG);
      tags->setCurrentIndex(tags->findText("PCM Extensible"));
      QComboBox* formats = Combo(dialog, wavro::acm::IDC_FORMATCHOOSE_FORMAT);
      formats->setCurrentIndex(formats->findText(QString::fromStdString(text)));
      ASSERT_GE(formats->currentIndex(), 0);
      // The dialog grew to the longer texts of the tag.
      QApplication::processEvents();
      // FillFormats widens the dialog to its size hint, and processEvents lets the new layout take
      // effect before the width is read.
      EXPECT_GE(formats->width(), formats->sizeHint().width());
      dialog->findChild<QPushButton*>("1")->click();
    });
    ASSERT_EQ(acmFormatChooseA(&c.afc, wavro::acm::ChooseFormatInDialog), MMSYSERR_NOERROR);
    EXPECT_EQ(c.Chosen(), wavro::acm::MakeExtensible(96000, isFloat ? 32 : 24, 2, isFloat));
    // 18 bytes plus the 22 extra ones of the extensible form.
    EXPECT_EQ(c.Chosen().size(), 40u);
    EXPECT_EQ(c.afc.szFormat, text);
  }
  // The Japanese list names floating point and channel counts too.
  EXPECT_EQ(wavro::acm::FormatText(wavro::acm::MakeExtensible(48000, 32, 6, true).wfx(), true),
            "48.000 kHz, 32 ビット 浮動小数点, 6 チャンネル   1125 KB/秒");
}

TEST(FormatChooseDialog, CancelAndTooSmallARecordLeaveTheFormat) {
  const FormatRecord pcm = wavro::acm::MakePcm(44100, 16, 2);
  Chooser cancelled(50, &pcm);
  WhenShown([](QWidget* dialog) { dialog->findChild<QPushButton*>("2")->click(); });
  // Cancel returns before AnswerFormatChoose is called, so the caller's record keeps its bytes.
  EXPECT_EQ(acmFormatChooseA(&cancelled.afc, wavro::acm::ChooseFormatInDialog), ACMERR_CANCELED);
  EXPECT_EQ(cancelled.Chosen(), pcm);

  // Only 18 bytes are declared, enough for the PCM record but not for the extra bytes of Microsoft
  // ADPCM. OK is then answered with an error, and the old record stays instead of a truncated new
  // one.
  Chooser small(18, &pcm);
  WhenShown([](QWidget* dialog) {
    QComboBox* tags = Combo(dialog, wavro::acm::IDC_FORMATCHOOSE_FORMATTAG);
    tags->setCurrentIndex(tags->findText("Microsoft ADPCM"));
    dialog->findChild<QPushButton*>("1")->click();
  });
  EXPECT_EQ(acmFormatChooseA(&small.afc, wavro::acm::ChooseFormatInDialog), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(small.Chosen(), pcm);
}

}  // namespace

namespace {

// The owner handle names a window of the process's handle table: the chooser opens over that
// window (a control's handle stands for its window); an unknown handle is never dereferenced.
TEST(FormatChooseDialog, TheOwnerHandleIsLookedUpInTheWindowTable) {
  // The least a table entry needs here: WindowQObject gives the widget from which the dialog finds
  // its owner window.
  struct Owner : wavro::win::WindowObject {
    QWidget* widget = nullptr;
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    QObject* WindowQObject() const override { return widget; }
  };
  QWidget window;
  // A child of window, which deletes it. Its handle should lead to window, not to the button
  // itself.
  auto* control = new QPushButton(&window);
  Owner owner;
  owner.widget = control;
  const HWND handle = wavro::win::RegisterWindow(&owner);
  // The second handle is the address of a live widget that was never registered, so the lookup
  // must miss it although the memory is valid.
  for (const HWND given : {handle, reinterpret_cast<HWND>(&window)}) {
    Chooser c;
    c.afc.hwndOwner = given;
    // Starts as non-null, so the nullptr expected for the second handle can only come from the
    // action having run.
    QWidget* parent = &window;
    WhenShown([&parent](QWidget* dialog) {
      parent = dialog->parentWidget();
      dialog->findChild<QPushButton*>("2")->click();
    });
    EXPECT_EQ(acmFormatChooseA(&c.afc, wavro::acm::ChooseFormatInDialog), ACMERR_CANCELED);
    // For the unknown handle the owner falls back to the active window, and there is none because
    // window is never shown.
    EXPECT_EQ(parent, given == handle ? &window : nullptr);
  }
  // The table refers to the local owner, so the entry has to go before owner leaves scope.
  wavro::win::UnregisterWindow(handle);
}

}  // namespace
