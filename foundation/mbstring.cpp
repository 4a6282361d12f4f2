/*
 * Converts text between UTF-8 and UTF-16 and folds, compares and cuts UTF-8 text byte by byte. The
 * two conversions form one scheme: a byte that cannot be decoded may travel through UTF-16 as a
 * lone low surrogate, which valid UTF-8 never yields, so the way back can tell it from real text.
 * Folding and both comparisons go through one ASCII table-free helper, so the locale has no
 * influence and multibyte characters pass unchanged.
 */
#include "foundation/mbstring.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text, bool keepBytes) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes (four bytes give two units), so this one
  // reservation is enough.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte, which excludes overlong forms,
    // surrogates and code points above U+10FFFF.
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t cp = 0;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the invalid
    // branch together with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      out.push_back(keepBytes ? static_cast<char16_t>(0xDC00 | c) : kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < length; ++k, ++j) {
      // Past the end d is 0, which fails the test below, so a cut-off sequence stops with j equal
      // to n.
      const unsigned char d = j < n ? s[j] : 0;
      const bool inRange = k == 1 ? (d >= low && d <= high) : IsContinuation(d);
      if (j >= n || !inRange) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      // The maximal valid prefix becomes one replacement; scanning resumes at the bad byte.
      if (keepBytes) {
        for (std::size_t k = i; k < j; ++k) out.push_back(static_cast<char16_t>(0xDC00 | s[k]));
      } else {
        out.push_back(kReplacement);
      }
      // j is at least i + 1, so the loop always advances. The bad byte may start a character
      // itself: E4 41 gives one replacement, then 'A'.
      i = j;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1D11E leaves 0xD11E after the subtraction: the upper ten bits, 0x34, give D834 and the
      // lower ten, 0x11E, give DD1E.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i = j;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char16_t* p = text; *p != 0; ++p) {
    char32_t c = *p;
    // Reading p[1] is within the text because *p is not zero; at worst it is the terminator. Pairs
    // must be tested first, or the second half of a real pair could be taken for a raw byte.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out += static_cast<char>(c - 0xDC00);  // a byte of the path that was not UTF-8
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(static_cast<unsigned char>(a[i])) !=
        AsciiLower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Byte order of UTF-8 is code point order, so comparing bytes after folding ASCII letters compares
// multibyte characters whole.
int MbsICmp(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, since a signed char would sort multibyte characters before ASCII.
    const unsigned char x = AsciiLower(static_cast<unsigned char>(a[i]));
    const unsigned char y = AsciiLower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (maxBytes >= text.size()) return text.size();
  // text[n] is the first byte cut off, so a continuation byte there means the cut splits a
  // character. For "aé" and a limit of 2 it is 0xA9, and n steps back to 1.
  std::size_t n = maxBytes;
  while (n > 0 && IsContinuation(static_cast<unsigned char>(text[n]))) --n;
  return n;
}
