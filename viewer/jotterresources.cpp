/*
 * Builds the viewer's resources in code and registers them under the ids by which the framework
 * looks them up. Small drawing functions paint the toolbar pictures side by side into one strip,
 * and Icon paints the application and document icons. RegisterJotterResources then hands over
 * strings, menu, keys, toolbar, icons and the about box, so it has to run before a window or
 * message that uses them is created.
 */
#include "viewer/jotterresources.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "platform/afx/afxresource.h"
#include "platform/afx/afxtoolbarresource.h"
#include "platform/afx/afxuidefs.h"
#include "viewer/resource.h"

namespace {

// Here and in the two functions below, x is the left edge of a picture's 16-pixel cell. Drawing
// must stay between x and x + 15 and in rows 0 to 14, or it runs into the neighbouring picture or
// is cut off.
void DrawOpen(QPainter& p, int x) {
  // A yellow folder with its flap open.
  p.setPen(QColor(0, 0, 0));
  p.setBrush(QColor(255, 255, 128));
  p.drawRect(x + 1, 4, 11, 8);
  p.setBrush(QColor(192, 192, 0));
  QPolygon flap;
  flap << QPoint(x + 3, 7) << QPoint(x + 15, 7) << QPoint(x + 12, 12) << QPoint(x + 1, 12);
  p.drawPolygon(flap);
  p.setPen(QColor(0, 0, 128));
  p.drawLine(x + 9, 1, x + 12, 1);
  p.drawLine(x + 13, 2, x + 14, 4);
}

void DrawSave(QPainter& p, int x) {
  // A floppy disk.
  p.setPen(QColor(0, 0, 0));
  p.setBrush(QColor(0, 0, 128));
  // With a one-pixel pen the outline reaches one pixel past the given size: 13 from x + 1 ends at
  // x + 14, and 13 from row 1 ends at row 14, the strip's last.
  p.drawRect(x + 1, 1, 13, 13);
  p.setBrush(QColor(255, 255, 255));
  p.drawRect(x + 3, 1, 9, 5);
  p.setBrush(QColor(192, 192, 192));
  p.drawRect(x + 4, 9, 7, 5);
  // fillRect ignores the pen, so this covers exactly 2 by 3 pixels.
  p.fillRect(x + 5, 10, 2, 3, QColor(0, 0, 0));
}

void DrawAbout(QPainter& p, int x) {
  // A question mark in a speech bubble.
  p.setPen(QColor(0, 0, 0));
  p.setBrush(QColor(255, 255, 192));
  p.drawEllipse(x + 1, 0, 13, 11);
  QPolygon tail;
  tail << QPoint(x + 4, 9) << QPoint(x + 3, 14) << QPoint(x + 8, 10);
  p.drawPolygon(tail);
  QPen pen(QColor(0, 0, 160));
  pen.setWidth(2);
  p.setPen(pen);
  // The hook is an open path; a brush would fill the area between its ends.
  p.setBrush(Qt::NoBrush);
  QPainterPath hook;
  hook.moveTo(x + 5, 4);
  hook.cubicTo(x + 5, 1, x + 11, 1, x + 10, 4);
  hook.cubicTo(x + 10, 6, x + 8, 6, x + 8, 8);
  p.drawPath(hook);
  p.drawPoint(x + 8, 10);
}

QImage ToolBarBitmap() {
  // Three cells of 16 by 15 pixels, the button size registered with the toolbar below.
  QImage image(48, 15, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it is cleared before anything is painted.
  image.fill(Qt::transparent);
  QPainter p(&image);
  // The pictures follow the order of the toolbar's buttons; the separator there takes no cell, so
  // the about picture comes third, at 32.
  DrawOpen(p, 0);
  DrawSave(p, 16);
  DrawAbout(p, 32);
  return image;
}

// A note pad with written lines; the document icon carries a folded corner.
QImage Icon(bool document) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(QColor(255, 255, 255));
  if (document) {
    QPolygon sheet;
    sheet << QPoint(6, 2) << QPoint(20, 2) << QPoint(26, 8) << QPoint(26, 30) << QPoint(6, 30);
    p.drawPolygon(sheet);
    p.drawLine(20, 2, 20, 8);
    p.drawLine(20, 8, 26, 8);
  } else {
    p.drawRect(5, 4, 22, 26);
    // Painted after the pad, the red binding covers the pad's top edge: it spans rows 2 to 6,
    // while the pad starts at row 4.
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(5, 2, 22, 4);
  }
  p.setPen(QColor(60, 100, 200));
  // Gives four lines, at 11, 15, 19 and 23; the next, 27, is past the limit.
  for (int y = 11; y <= 26; y += 4) p.drawLine(9, y, 23, y);
  return image;
}

}  // namespace

void RegisterJotterResources() {
  using afx::MenuItem;
  afx::RegisterString(
      IDP_OLE_INIT_FAILED,
      "OLE の初期化に失敗しました。OLE ライブラリのバージョンが正しいことを確認してください。");
  // The framework splits this document string at the line breaks into seven parts: window title,
  // document name, name for new files, filter name, filter extension, and the registered type's id
  // and name. Empty parts must keep their line break, or the later ones move to the wrong place.
  afx::RegisterString(IDR_MAINFRAME, "Jotter\n\nJotter\n\n\nJotter.Document\nJotter.Document");
  // In a command's string the part before the line break is the status bar's prompt and the part
  // after it the button's tip.
  afx::RegisterString(ID_MENU_OPEN, "開く\n開く");
  afx::RegisterString(ID_MENU_SAVEAS, "保存\n保存");
  afx::RegisterString(AFX_IDS_APP_TITLE, "Jotter");
  afx::RegisterString(AFX_IDS_IDLEMESSAGE, "レディ");
  afx::RegisterString(ID_EDIT_COPY, "選択範囲をコピーしてクリップボードに保存\n保存");
  afx::RegisterString(ID_APP_ABOUT,
                      "プログラム情報、バージョン、著作権を表示します。\nバージョン情報");
  afx::RegisterString(ID_APP_EXIT, "アプリケーションを終了し、ファイルの保存を指示\\終了");

  // A top-level entry has id 0 and carries its commands as children; the entry with no text, id or
  // children is a separator. An ampersand marks the access key, and a tab sets off the shortcut's
  // text, which is only a label.
  afx::RegisterMenu(
      IDR_MAINFRAME,
      {
          MenuItem{"ファイル(&F)",
                   0,
                   {MenuItem{"名前を付けて保存(&A)...", ID_MENU_SAVEAS, {}},
                    MenuItem{"開く(&O)\tCtrl+O", ID_MENU_OPEN, {}}, MenuItem{"", 0, {}},
                    MenuItem{"アプリケーションの終了(&X)", ID_APP_EXIT, {}}}},
          MenuItem{"編集(&E)",
                   0,
                   {MenuItem{"コピー\tCtrl+C(&C)", ID_EDIT_COPY, {}},
                    MenuItem{"削除\tCtrl+D(&D)", ID_MENU_DELETE, {}},
                    MenuItem{"リセット\tCtrl+N(&N)", ID_MENU_RESET, {}}}},
          MenuItem{"ヘルプ(&H)", 0, {MenuItem{"バージョン情報 Jotter(&A)...", ID_APP_ABOUT, {}}}},
      });

  afx::RegisterAccelerators(IDR_MAINFRAME, {
                                               {"Ctrl+N", ID_FILE_NEW},
                                               {"Ctrl+O", ID_FILE_OPEN},
                                               {"Ctrl+S", ID_FILE_SAVE},
                                               {"Ctrl+C", ID_EDIT_COPY},
                                               {"Ctrl+Ins", ID_EDIT_COPY},
                                               {"Ctrl+Z", ID_EDIT_UNDO},
                                               {"Alt+Backspace", ID_EDIT_UNDO},
                                               {"Ctrl+X", ID_EDIT_CUT},
                                               {"Shift+Del", ID_EDIT_CUT},
                                               {"Ctrl+V", ID_EDIT_PASTE},
                                               {"Shift+Ins", ID_EDIT_PASTE},
                                               {"F6", ID_NEXT_PANE},
                                               {"Shift+F6", ID_PREV_PANE},
                                           });

  afx::ToolBarResource toolbar;
  toolbar.buttonWidth = 16;
  toolbar.buttonHeight = 15;
  // Adding, removing or moving a button here means changing the strip in ToolBarBitmap to match.
  toolbar.buttons = {ID_MENU_OPEN, ID_MENU_SAVEAS, ID_SEPARATOR, ID_APP_ABOUT};
  toolbar.bitmap = ToolBarBitmap();
  afx::RegisterToolBar(IDR_MAINFRAME, std::move(toolbar));

  afx::RegisterIcon(IDR_MAINFRAME, Icon(false));
  afx::RegisterIcon(IDR_JOTTERTYPE, Icon(true));

  afx::DialogTemplate about;
  about.caption = "バージョン情報 Jotter";
  about.fontName = "MS UI Gothic";
  about.pointSize = 9;
  // Sizes and positions are in dialog units, which scale with the font chosen above, not in
  // pixels. The button ends at 178 + 50 = 228, which leaves a margin of 7.
  about.cx = 235;
  about.cy = 55;
  about.controls = {
      {afx::DialogControl::Icon, -1, "128", 11, 17, 20, 20},
      {afx::DialogControl::Static, -1, "Jotter Version 1.0", 40, 10, 119, 8},
      {afx::DialogControl::DefPushButton, static_cast<int>(IDOK), "OK", 178, 7, 50, 16},
  };
  afx::RegisterDialog(IDD_ABOUTBOX, std::move(about));
}
