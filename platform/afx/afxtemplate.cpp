/*
 * Converts dialog templates to and from a line-based text form, and dialog units to pixels.
 * Serialize writes one item per line, and Parse reads the lines back through Fields, giving up at
 * the first malformed one. Both use the same table of kind names and a matching pair of escape
 * functions, so a change to one side needs the same change on the other. For the layout,
 * DialogFont picks the font and DialogUnits measures it once, then scales positions and sizes by
 * the result.
 */
#include "platform/afx/afxtemplate.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include <QFontMetrics>
#include <QStringList>

namespace afx {
namespace {

constexpr const char* kMagic = "WAVRO-DIALOG 1";

struct KindName {
  DialogControl::Kind kind;
  const char* name;
};
// Read in both directions: Serialize looks up the name for a kind, Parse the kind for a name. A
// kind without an entry would be written as "static".
constexpr KindName kKinds[] = {
    {DialogControl::Icon, "icon"},          {DialogControl::Static, "static"},
    {DialogControl::PushButton, "button"},  {DialogControl::DefPushButton, "defbutton"},
    {DialogControl::CheckBox, "check"},     {DialogControl::GroupBox, "group"},
    {DialogControl::Edit, "edit"},          {DialogControl::ComboBox, "combo"},
    {DialogControl::ComboBoxEx, "comboex"}, {DialogControl::Progress, "progress"},
};

// Keeps a text on one line, since a raw line break would end the item. The backslash is doubled so
// that Unescape can tell it from the start of an escape.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash at the very end has nothing to escape, so the text is malformed.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Reads fields separated by one blank; the last field takes the rest of the line.
class Fields {
 public:
  explicit Fields(const std::string& line) : line_(line) {}
  // Takes the text up to the next blank and steps over that blank. A position beyond the line's
  // length means that nothing is left: in "size 200 100", 12 characters long, the three words move
  // it to 5, 9 and 13. Two blanks in a row give an empty word, which Number refuses.
  std::optional<std::string> Word() {
    if (pos_ > line_.size()) return std::nullopt;
    const std::size_t end = std::min(line_.find(' ', pos_), line_.size());
    std::string w = line_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return w;
  }
  // Accepts a word that is a number as a whole and lies within low and high, both included. errno
  // is cleared first because strtol sets it on overflow but does not reset it.
  std::optional<long> Number(long low, long high, int base = 10) {
    const auto w = Word();
    if (!w || w->empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(w->c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v < low || v > high) return std::nullopt;
    return v;
  }
  // Gives an empty text when the line is used up, so a caption or a control's text may be missing.
  // Null here means a bad escape.
  std::optional<std::string> Rest() {
    if (pos_ > line_.size()) return std::string();
    std::string r = line_.substr(pos_);
    pos_ = line_.size() + 1;
    return Unescape(r);
  }
  bool AtEnd() const { return pos_ > line_.size(); }

 private:
  std::string line_;
  std::size_t pos_ = 0;
};

constexpr long kMaxUnits = 32767;

}  // namespace

// The order of the fields within a line is the order in which Parse takes them. std::hex stays in
// force on the stream, so each style is followed by std::dec; otherwise later ids and positions
// would come out in hexadecimal.
std::string Serialize(const DialogTemplate& d) {
  std::ostringstream out;
  out << kMagic << '\n';
  out << "caption " << Escape(d.caption) << '\n';
  out << "font " << d.pointSize << ' ' << Escape(d.fontName) << '\n';
  out << "size " << d.cx << ' ' << d.cy << '\n';
  out << "style " << std::hex << d.style << ' ' << d.exStyle << std::dec << '\n';
  if (d.menu != 0) out << "menu " << d.menu << '\n';
  for (const DialogControl& c : d.controls) {
    const char* kind = "static";
    for (const auto& k : kKinds)
      if (k.kind == c.kind) kind = k.name;
    out << "control " << kind << ' ' << c.id << ' ' << c.x << ' ' << c.y << ' ' << c.cx << ' '
        << c.cy << ' ' << std::hex << c.style << std::dec << ' ' << Escape(c.text) << '\n';
  }
  return out.str();
}

// Items may come in any order after the first line, and blank lines are skipped. A repeated key
// replaces the earlier value, while each control is added to the list in turn, so the order of
// controls is kept.
std::optional<DialogTemplate> Parse(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::istringstream in{std::string(text)};
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return std::nullopt;
  DialogTemplate d;
  bool sized = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    Fields f(line);
    const auto key = f.Word();
    if (!key) return std::nullopt;
    if (*key == "caption") {
      auto t = f.Rest();
      if (!t) return std::nullopt;
      d.caption = *t;
    } else if (*key == "font") {
      const auto points = f.Number(1, 72);
      auto face = f.Rest();
      if (!points || !face) return std::nullopt;
      d.pointSize = static_cast<int>(*points);
      d.fontName = *face;
    } else if (*key == "size") {
      // The two declarators are evaluated from left to right, so cx takes the first number and cy
      // the second.
      const auto cx = f.Number(1, kMaxUnits), cy = f.Number(1, kMaxUnits);
      if (!cx || !cy || !f.AtEnd()) return std::nullopt;
      d.cx = static_cast<int>(*cx);
      d.cy = static_cast<int>(*cy);
      sized = true;
    } else if (*key == "style") {
      const auto style = f.Number(0, 0xFFFFFFFFL, 16), ex = f.Number(0, 0xFFFFFFFFL, 16);
      if (!style || !ex || !f.AtEnd()) return std::nullopt;
      d.style = static_cast<DWORD>(*style);
      d.exStyle = static_cast<DWORD>(*ex);
    } else if (*key == "menu") {
      const auto menu = f.Number(0, 0xFFFF);
      if (!menu || !f.AtEnd()) return std::nullopt;
      d.menu = static_cast<UINT>(*menu);
    } else if (*key == "control") {
      DialogControl c;
      const auto kind = f.Word();
      bool known = false;
      for (const auto& k : kKinds)
        if (kind && *kind == k.name) {
          c.kind = k.kind;
          known = true;
        }
      const auto id = f.Number(-1, 0xFFFF);
      const auto x = f.Number(-kMaxUnits, kMaxUnits), y = f.Number(-kMaxUnits, kMaxUnits);
      const auto cx = f.Number(0, kMaxUnits), cy = f.Number(0, kMaxUnits);
      const auto style = f.Number(0, 0xFFFFFFFFL, 16);
      auto t = f.Rest();
      // The fields are read first and judged together; a failed read yields null and does no harm
      // to the ones after it.
      if (!known || !id || !x || !y || !cx || !cy || !style || !t) return std::nullopt;
      c.id = static_cast<int>(*id);
      c.x = static_cast<int>(*x);
      c.y = static_cast<int>(*y);
      c.cx = static_cast<int>(*cx);
      c.cy = static_cast<int>(*cy);
      c.style = static_cast<DWORD>(*style);
      c.text = *t;
      d.controls.push_back(std::move(c));
    } else {
      return std::nullopt;
    }
  }
  // Without a size line the dialog would have no extent, so the template is refused.
  if (!sized) return std::nullopt;
  return d;
}

QFont DialogFont(const std::string& face, int pointSize) {
  QFont font(QString::fromStdString(face), pointSize > 0 ? pointSize : 9);
  QStringList families;
  families << QString::fromStdString(face) << "Noto Sans CJK JP"
           << "Noto Sans JP"
           << "IPAPGothic"
           << "VL PGothic"
           << "DejaVu Sans"
           << "sans-serif";
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics m(font);
  // The average width of the 52 letters, rounded, as the platform measures a dialog font.
  const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Dividing by 26 gives twice the average width, and adding 1 before halving rounds it: 390
  // pixels give 15, then 16 / 2 = 8, for an average of 7.5.
  baseX_ = (m.horizontalAdvance(alphabet) / 26 + 1) / 2;
  baseY_ = m.height();
  if (baseX_ <= 0) baseX_ = 1;
  if (baseY_ <= 0) baseY_ = 1;
}

namespace {
// Rounds halves away from zero, so that negative positions mirror positive ones: 5 units at a base
// of 6 over 4 are 7.5 and give 8, and -5 units give -8. The product is formed in 64 bits to avoid
// overflow. The divisor must be positive.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}
}  // namespace

int DialogUnits::X(int units) const {
  return MulDiv(units, baseX_, 4);
}
int DialogUnits::Y(int units) const {
  return MulDiv(units, baseY_, 8);
}

}  // namespace afx
