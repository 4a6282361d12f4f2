#include "platform/win/profileapi.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/mbstring.h"
#include "platform/win/atomicfile.h"
#include "platform/win/winbase.h"

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// One line of the file as it was read (raw, without its line break), and what it means.
struct Line {
  enum Kind { Other, Section, Entry };
  std::string raw;
  Kind kind = Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // entry value, trimmed and unquoted
};

struct IniText {
  std::vector<Line> lines;
  std::string eol = "\n";  // the file's own line break, kept for the lines we add
};

Line ParseLine(std::string raw, bool first) {
  Line line;
  std::string_view text = raw;
  if (first && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 mark
  text = Trim(text);
  if (!text.empty() && text.front() == '[') {
    line.kind = Line::Section;
    const size_t close = text.find(']');
    line.name = Trim(text.substr(1, close == std::string_view::npos ? close : close - 1));
  } else if (!text.empty() && text.front() != ';') {
    line.kind = Line::Entry;
    const size_t eq = text.find('=');
    line.name = Trim(text.substr(0, eq));
    if (eq != std::string_view::npos) {
      std::string_view value = Trim(text.substr(eq + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      line.value = value;
    }
  }
  line.raw = std::move(raw);
  return line;
}

IniText Parse(const std::string& text) {
  IniText ini;
  if (text.find("\r\n") != std::string::npos) ini.eol = "\r\n";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    size_t cut = end;
    if (cut > pos && text[cut - 1] == '\r') --cut;
    ini.lines.push_back(ParseLine(text.substr(pos, cut - pos), ini.lines.empty()));
    pos = end + 1;
  }
  return ini;
}

std::string Render(const IniText& ini) {
  std::string text;
  for (const Line& line : ini.lines) text += line.raw + ini.eol;
  return text;
}

// The lines [begin, end) of the first section of that name: begin is its header.
struct Span {
  size_t begin;
  size_t end;
};

std::optional<Span> FindSection(const IniText& ini, std::string_view section) {
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (ini.lines[i].kind != Line::Section || !EqualsNoCase(ini.lines[i].name, section)) continue;
    size_t end = i + 1;
    while (end < ini.lines.size() && ini.lines[end].kind != Line::Section) ++end;
    return Span{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindEntry(const IniText& ini, const Span& span, std::string_view key) {
  for (size_t i = span.begin + 1; i < span.end; ++i)
    if (ini.lines[i].kind == Line::Entry && EqualsNoCase(ini.lines[i].name, key)) return i;
  return std::nullopt;
}

// A file as read for lookups: its lines, and the first section of each name with the first
// entry of each key in it, found in one pass.
struct IndexedIni {
  IniText ini;
  struct Section {
    Span span;
    std::vector<size_t> entries;                   // every entry line, in order
    std::unordered_map<std::string, size_t> keys;  // the first line of each key
  };
  std::unordered_map<std::string, Section> sections;
};

IndexedIni ParseIndexed(const std::string& text) {
  IndexedIni out{Parse(text), {}};
  IndexedIni::Section* current = nullptr;
  size_t* currentEnd = nullptr;
  const std::vector<Line>& lines = out.ini.lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::Section) {
      if (currentEnd != nullptr) *currentEnd = i;
      const auto [at, added] = out.sections.try_emplace(AsciiLowerCase(lines[i].name),
                                                        IndexedIni::Section{{i, i + 1}, {}, {}});
      // A repeated section is not looked into; the first of that name counts.
      current = added ? &at->second : nullptr;
      currentEnd = added ? &at->second.span.end : nullptr;
    } else if (current != nullptr && lines[i].kind == Line::Entry) {
      current->entries.push_back(i);
      current->keys.try_emplace(AsciiLowerCase(lines[i].name), i);
    }
  }
  if (currentEnd != nullptr) *currentEnd = lines.size();
  return out;
}

winfile::ParsedFileCache<IndexedIni>& ParsedFiles() {
  static winfile::ParsedFileCache<IndexedIni> cache(
      [](const std::string& text) { return ParseIndexed(text); });
  return cache;
}

std::shared_ptr<const IndexedIni> Load(LPCSTR fileName) {
  if (fileName == nullptr) return nullptr;
  return ParsedFiles().Get(fileName);
}

// The platform's result for one text: at most size - 1 characters and a zero.
DWORD CopyText(std::string_view text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// The platform's result for a list of names: each ends in a zero, then one more zero; when they
// do not fit, the last is cut, two zeros end the buffer and size - 2 is returned.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  const std::shared_ptr<const IndexedIni> file = Load(fileName);
  if (section == nullptr) {
    std::vector<std::string> names;
    if (file)
      for (const Line& line : file->ini.lines)
        if (line.kind == Line::Section) names.push_back(line.name);
    return CopyList(names, buffer, size);
  }
  const IndexedIni::Section* found = nullptr;
  if (file)
    if (const auto it = file->sections.find(AsciiLowerCase(section)); it != file->sections.end())
      found = &it->second;
  if (key == nullptr) {
    std::vector<std::string> names;
    if (found)
      for (const size_t i : found->entries) names.push_back(file->ini.lines[i].name);
    return CopyList(names, buffer, size);
  }
  if (found)
    if (const auto it = found->keys.find(AsciiLowerCase(key)); it != found->keys.end()) {
      SetLastError(ERROR_SUCCESS);
      return CopyText(file->ini.lines[it->second].value, buffer, size);
    }
  SetLastError(ERROR_FILE_NOT_FOUND);
  std::string_view fallback = defaultValue ? defaultValue : "";
  fallback = fallback.substr(0, fallback.find_last_not_of(kBlanks) + 1);
  return CopyText(fallback, buffer, size);
}

std::size_t PrivateProfileParsesForTesting() {
  return ParsedFiles().Parses();
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  char text[64];
  if (section == nullptr || key == nullptr ||
      GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName) == 0)
    return static_cast<UINT>(defaultValue);
  // Leading blanks, an optional sign, then decimal digits up to the first other character; the
  // number wraps as an unsigned 32-bit value.
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  UINT value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<UINT>(*p - '0');
  return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (fileName == nullptr || section == nullptr) {
    // All null only asks to flush a cache, which there is not.
    if (section == nullptr && key == nullptr && value == nullptr) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string sectionName = section;
  const std::optional<std::string> keyName = key ? std::optional<std::string>(key) : std::nullopt;
  const std::optional<std::string> newValue =
      value ? std::optional<std::string>(value) : std::nullopt;

  const bool ok = winfile::UpdateFile(
      fileName, winfile::LockOn::TheFile,
      [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        IniText ini = Parse(current.value_or(std::string()));
        const std::optional<Span> span = FindSection(ini, sectionName);
        if (!keyName) {  // delete the section with everything in it
          if (!span) return std::nullopt;
          ini.lines.erase(ini.lines.begin() + static_cast<long>(span->begin),
                          ini.lines.begin() + static_cast<long>(span->end));
          return Render(ini);
        }
        const std::optional<size_t> entry = span ? FindEntry(ini, *span, *keyName) : std::nullopt;
        if (!newValue) {  // delete the key
          if (!entry) return std::nullopt;
          ini.lines.erase(ini.lines.begin() + static_cast<long>(*entry));
          return Render(ini);
        }
        if (entry) {
          // Keep the key as the file spells it.
          Line& line = ini.lines[*entry];
          line = ParseLine(line.name + "=" + *newValue, false);
        } else if (span) {
          // After the section's last non-blank line, so blank lines before the next stay there.
          size_t at = span->end;
          while (at > span->begin + 1 && Trim(ini.lines[at - 1].raw).empty()) --at;
          ini.lines.insert(ini.lines.begin() + static_cast<long>(at),
                           ParseLine(*keyName + "=" + *newValue, false));
        } else {
          if (!ini.lines.empty() && !Trim(ini.lines.back().raw).empty())
            ini.lines.push_back(ParseLine("", false));
          ini.lines.push_back(ParseLine("[" + sectionName + "]", false));
          ini.lines.push_back(ParseLine(*keyName + "=" + *newValue, false));
        }
        return Render(ini);
      });
  ParsedFiles().Forget(fileName);
  if (!ok) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
