// Draws the resource library's icons and writes them as PNG byte arrays into a C++ source file,
// so the library itself holds nothing but data.
#include <cstdio>
#include <functional>
#include <string>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage Canvas(const std::function<void(QPainter&)>& draw) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return image;
}

// 135: the OK button's mark, a green tick in a round badge.
QImage Tick() {
  return Canvas([](QPainter& p) {
    p.setPen(QPen(QColor(20, 100, 30), 1.5));
    p.setBrush(QColor(120, 200, 110));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    QPen pen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath tick;
    tick.moveTo(9, 17);
    tick.lineTo(14, 22);
    tick.lineTo(23, 10);
    p.drawPath(tick);
  });
}

// A disc with a note on it; the older profile family in blue, the newer in green.
QImage NoteDisc(QColor disc, int stems) {
  return Canvas([disc, stems](QPainter& p) {
    p.setPen(QPen(disc.darker(160), 1.5));
    p.setBrush(disc);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < stems; ++i) {
      const double x = 9 + i * 8;
      p.drawEllipse(QRectF(x - 4, 19, 7, 5.5));
      p.fillRect(QRectF(x + 1.6, 8, 1.8, 13.5), Qt::white);
    }
    if (stems > 1)
      p.fillRect(QRectF(10.6, 8, 9.8, 2.6), Qt::white);
    else
      p.drawPie(QRectF(10.6, 6.5, 8, 8), 0, 90 * 16);
  });
}

// 140: a profile file, a sheet with a folded corner and lines of settings.
QImage Sheet() {
  return Canvas([](QPainter& p) {
    p.setPen(QPen(QColor(150, 90, 20), 1.5));
    p.setBrush(QColor(255, 236, 190));
    QPolygonF sheet;
    sheet << QPointF(6, 2) << QPointF(20, 2) << QPointF(27, 9) << QPointF(27, 30) << QPointF(6, 30);
    p.drawPolygon(sheet);
    p.setBrush(QColor(230, 180, 90));
    QPolygonF fold;
    fold << QPointF(20, 2) << QPointF(20, 9) << QPointF(27, 9);
    p.drawPolygon(fold);
    p.setPen(QPen(QColor(200, 110, 20), 2.0));
    for (int y : {14, 19, 24}) p.drawLine(QPointF(10, y), QPointF(23, y));
    p.setBrush(QColor(200, 110, 20));
    p.drawEllipse(QRectF(14, 12, 4, 4));
    p.drawEllipse(QRectF(18, 22, 4, 4));
  });
}

std::string Array(const char* name, const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  std::string out = "extern const unsigned char " + std::string(name) + "[] = {";
  for (int i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "\n  ";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(bytes[i]));
    out += hex;
  }
  out += "\n};\nextern const unsigned long " + std::string(name) +
         "Size = " + std::to_string(bytes.size()) + ";\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::string text = "// Made by uipack/tools/drawicons.cpp; do not edit.\n";
  text += Array("kIcon135", Tick());
  text += Array("kIcon137", NoteDisc(QColor(60, 110, 200), 1));
  text += Array("kIcon139", NoteDisc(QColor(40, 160, 90), 2));
  text += Array("kIcon140", Sheet());
  const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
