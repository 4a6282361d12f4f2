/*
 * Converts a GUID to its braced text form and back. The parser moves a string_view forward through
 * ReadHex and Expect, which remove what they match, so the order of the calls is the grammar and
 * anything left over is an error.
 */
#include "platform/win/wintypes.h"

#include <cstdio>

std::string GuidToString(const GUID& g) {
  // The text has 38 characters, braces included, and needs one more for the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadHex(std::string_view& s, int digits, std::uint32_t& out) {
  if (static_cast<int>(s.size()) < digits) return false;
  out = 0;
  // Each digit shifts the value by four bits, so "01fF" gives 511; eight digits just fill out. On
  // failure s is not advanced.
  for (int i = 0; i < digits; ++i) {
    const int v = HexValue(s[static_cast<size_t>(i)]);
    if (v < 0) return false;
    out = out << 4 | static_cast<std::uint32_t>(v);
  }
  s.remove_prefix(static_cast<size_t>(digits));
  return true;
}

bool Expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<GUID> GuidFromString(std::string_view s) {
  const bool braced = !s.empty() && s.front() == '{';
  if (braced) {
    // This also rejects a lone "{", so the length below cannot wrap around.
    if (s.back() != '}') return std::nullopt;
    s = s.substr(1, s.size() - 2);
  }
  GUID g{};
  std::uint32_t v = 0;
  if (!ReadHex(s, 8, v)) return std::nullopt;
  g.Data1 = v;
  if (!Expect(s, '-') || !ReadHex(s, 4, v)) return std::nullopt;
  g.Data2 = static_cast<WORD>(v);
  if (!Expect(s, '-') || !ReadHex(s, 4, v)) return std::nullopt;
  g.Data3 = static_cast<WORD>(v);
  if (!Expect(s, '-')) return std::nullopt;
  for (int i = 0; i < 8; ++i) {
    // The last dash follows the second of these eight bytes.
    if (i == 2 && !Expect(s, '-')) return std::nullopt;
    if (!ReadHex(s, 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  if (!s.empty()) return std::nullopt;
  return g;
}
