/*
 * Keeps registry keys and values in text files below the user's configuration folder. Handles and
 * profile stores hold only names; each call turns its key path into a file and a group inside it
 * through Locate. Reads look the value up in a shared cache of parsed files, while writes parse
 * the file's current text again under a lock, change it, render it whole and make the cache forget
 * it. Separate mutexes guard the set of open handles and the list of profile store scopes.
 */
#include "platform/win/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "foundation/mbstring.h"
#include "platform/win/atomicfile.h"

namespace fs = std::filesystem;

// Holds a path and no file or value, so every query through a handle sees the files as they are at
// that moment.
struct RegistryKeyObject {
  std::vector<std::string> parts;  // the path below HKEY_CURRENT_USER
};

namespace {

// ---- the file format ----------------------------------------------------------------------------
constexpr std::string_view kTextSpecials{"%\r\n\0", 4};
// The length is given because the text holds a zero, at which a plain literal would end. Beyond
// the text specials it covers what ParseIndexed reads as structure: the separator, brackets and
// comment marks.
constexpr std::string_view kNameSpecials{"%\r\n\0=[];#", 9};

// Writes each special as a percent sign and two hex digits, so with kNameSpecials "a=b" becomes
// "a%3Db". Both sets hold the percent sign itself, otherwise Unescape could not tell a literal
// "%3D" from an escape.
std::string Escape(std::string_view text, std::string_view specials) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (specials.find(c) == std::string_view::npos) {
      out += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      // High half first: '=' is 0x3D, so the digits are hex[3] and hex[13], "3" and "D".
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

// Returns -1 for anything else, which Unescape uses as its test. Small letters are taken too,
// though Escape writes capitals.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The reverse of Escape, and lenient: a percent sign without two hex digits after it stays as it
// is, so "50%" and "%zz" come back unchanged.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      // For "%3D" this is 3 * 16 + 13 = 61, the code of '='.
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One key inside a file. The name is the unescaped path below the file's own key, its parts joined
// by backslashes.
struct Group {
  std::string name;  // "" for the key's own values
  std::vector<std::pair<std::string, RegistryValue>> values;
};

struct RegFile {
  std::vector<Group> groups;  // groups[0] is always the key's own values

  // Starts with the one unnamed group, so groups[0] exists even for an empty file and Render can
  // leave out its header.
  RegFile() : groups(1) {}

  // The pointer goes stale once groups grows or shrinks. An empty name finds groups[0].
  Group* Find(std::string_view name) {
    for (Group& g : groups)
      if (EqualsNoCase(g.name, name)) return &g;
    return nullptr;
  }
  // Appends the group when it is missing, so use Find where a lookup must not create a key.
  size_t Index(std::string_view name) {
    for (size_t i = 0; i < groups.size(); ++i)
      if (EqualsNoCase(groups[i].name, name)) return i;
    groups.push_back(Group{std::string(name), {}});
    return groups.size() - 1;
  }
  Group& Get(std::string_view name) { return groups[Index(name)]; }
};

// A file as read for lookups: the groups and, by folded name, where each group and value is.
struct IndexedRegFile {
  RegFile file;
  // Gives the position in file.groups; valueAt has one map for each group at the same position, so
  // both must grow together.
  std::unordered_map<std::string, size_t> groupAt;
  std::vector<std::unordered_map<std::string, size_t>> valueAt;  // per group

  // The result points into this object, so the caller has to hold on to the object while using it.
  const RegistryValue* Lookup(std::string_view group, std::string_view entry) const {
    const auto g = groupAt.find(AsciiLowerCase(group));
    if (g == groupAt.end()) return nullptr;
    const auto v = valueAt[g->second].find(AsciiLowerCase(entry));
    return v == valueAt[g->second].end() ? nullptr
                                         : &file.groups[g->second].values[v->second].second;
  }
};

std::optional<DWORD> ParseDword(std::string_view text) {
  // Ten digits are enough for the largest DWORD, and the limit also keeps the 64-bit sum from
  // overflowing.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // 4294967295 passes, 4294967296 does not.
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<DWORD>(value);
}

// A bad number is not an error: "dword:12" gives the number 12, but "dword:abc" drops through to
// the last return and becomes that whole text. Text that itself starts with "dword:" survives a
// round trip because Render puts "sz:" before it.
RegistryValue ParseValue(std::string_view text) {
  if (text.substr(0, 6) == "dword:") {
    if (auto dword = ParseDword(text.substr(6))) return *dword;
  } else if (text.substr(0, 3) == "sz:") {
    return Unescape(text.substr(3));
  }
  return Unescape(text);  // a hand-written line without a type
}

// One pass over the lines; the indexes find a repeated group or value at once.
IndexedRegFile ParseIndexed(std::string_view text) {
  IndexedRegFile out;
  RegFile& file = out.file;
  // Matches the group that RegFile starts with, so values before the first header land in the
  // key's own group.
  out.groupAt.emplace("", 0);
  out.valueAt.resize(1);
  size_t current = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Such lines are not stored anywhere, so Render does not write them back.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string name = Unescape(line.substr(1, line.size() - 2));
      // The size before the push is the index the new group is about to get. For a known name
      // emplace changes nothing and gives the earlier index, so later values join that group.
      const auto [at, added] = out.groupAt.emplace(AsciiLowerCase(name), file.groups.size());
      if (added) {  // repeated ones merge
        file.groups.push_back(Group{std::move(name), {}});
        out.valueAt.emplace_back();
      }
      current = at->second;
      continue;
    }
    // The first '=' separates, since Escape hides one inside a name; the value may hold more of
    // them. An empty name is an entry as well, the one RegQueryValueExA reads for a null
    // valueName.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = Unescape(line.substr(0, eq));
    auto& values = file.groups[current].values;
    // The first counts.
    if (out.valueAt[current].emplace(AsciiLowerCase(name), values.size()).second)
      values.emplace_back(std::move(name), ParseValue(line.substr(eq + 1)));
  }
  return out;
}

// For writers, which change the groups and have no use for the indexes.
RegFile Parse(std::string_view text) {
  return std::move(ParseIndexed(text).file);
}

// Writes groups and values in their stored order, in the form ParseIndexed reads. A group without
// values still gets its header, so the key goes on existing.
std::string Render(const RegFile& file) {
  std::string text;
  for (const Group& g : file.groups) {
    // Only the first group goes without a header. With A = 1 of its own and B = "x" in group C,
    // the lines are "A=dword:1", a blank one, "[C]" and "B=sz:x".
    if (!g.name.empty() || &g != &file.groups.front()) {
      if (!text.empty()) text += '\n';
      text += '[';
      text += Escape(g.name, kNameSpecials);
      text += "]\n";
    }
    for (const auto& [name, value] : g.values) {
      text += Escape(name, kNameSpecials) + "=";
      if (const DWORD* dword = std::get_if<DWORD>(&value)) {
        text += "dword:";
        text += std::to_string(*dword);
      } else {
        text += "sz:";
        text += Escape(std::get<std::string>(value), kTextSpecials);
      }
      text += '\n';
    }
  }
  return text;
}

// ---- keys to files ------------------------------------------------------------------------------
fs::path ConfigFolder() {
  // A relative XDG_CONFIG_HOME is ignored, as it would make the place depend on the current
  // folder. Next come HOME, the user's password entry and finally the root folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : "/";
  }
  return fs::path(home) / ".config";
}

// A name that stays one folder or file name inside the configuration folder.
bool IsSafeComponent(std::string_view name) {
  // A slash or ".." would lead out of the folder, and a zero would cut the path short at the
  // system call.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// dir/name, or the existing entry whose name differs only in case.
fs::path ChildNoCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // An exact match wins over one that differs in case, and is also the answer when nothing
  // matches, so a new file gets the spelling asked for. If the folder cannot be read, ec ends the
  // loop at once.
  fs::path exact = dir / name;
  if (fs::exists(exact, ec)) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (EqualsNoCase(it->path().filename().string(), name)) return it->path();
  return exact;
}

// Empty parts are dropped, so leading, trailing and doubled backslashes do not matter: "\A\\B\"
// gives A and B.
std::vector<std::string> SplitKey(std::string_view key) {
  std::vector<std::string> parts;
  while (!key.empty()) {
    const size_t sep = key.find('\\');
    if (sep != 0) parts.emplace_back(key.substr(0, sep));
    key.remove_prefix(sep == std::string_view::npos ? key.size() : sep + 1);
  }
  return parts;
}

struct Location {
  fs::path file;
  std::string group;
};

// Where the values of the key HKEY_CURRENT_USER\parts live; nullopt for keys that hold no
// values here (the root, Software itself, keys outside Software, unsafe names).
std::optional<Location> Locate(const std::vector<std::string>& parts) {
  // Software\A is A.ini with the empty group; Software\A\B\C\D is A/B.ini with the group "C\D".
  if (parts.size() < 2 || !EqualsNoCase(parts[0], "Software") || !IsSafeComponent(parts[1]))
    return std::nullopt;
  const fs::path config = ConfigFolder();
  if (parts.size() == 2) return Location{ChildNoCase(config, parts[1] + ".ini"), ""};
  // Checked with its ending because only the whole file name has to be harmless: a third part of
  // ".." just names the file "...ini".
  if (!IsSafeComponent(parts[2] + ".ini")) return std::nullopt;
  Location at{ChildNoCase(ChildNoCase(config, parts[1]), parts[2] + ".ini"), ""};
  // The first three parts are used up by the path; a backslash goes before each further part but
  // the first.
  for (size_t i = 3; i < parts.size(); ++i) at.group += (i > 3 ? "\\" : "") + parts[i];
  return at;
}

winfile::ParsedFileCache<IndexedRegFile>& ParsedFiles() {
  static winfile::ParsedFileCache<IndexedRegFile> cache(
      [](const std::string& text) { return ParseIndexed(text); });
  return cache;
}

std::shared_ptr<const IndexedRegFile> Load(const fs::path& file) {
  return ParsedFiles().Get(file.string());
}

// Returns a copy, so the result does not depend on how long the parsed file lives.
std::optional<RegistryValue> Lookup(const Location& at, std::string_view entry) {
  const std::shared_ptr<const IndexedRegFile> file = Load(at.file);
  const RegistryValue* value = file ? file->Lookup(at.group, entry) : nullptr;
  if (value == nullptr) return std::nullopt;
  return *value;
}

// A key can exist without values: through a folder, through its file, or through a group below it.
bool KeyExists(const std::vector<std::string>& parts) {
  if (parts.empty()) return true;  // HKEY_CURRENT_USER itself
  if (!EqualsNoCase(parts[0], "Software")) return false;
  if (parts.size() == 1) return true;
  std::error_code ec;
  if (parts.size() == 2 && IsSafeComponent(parts[1]) &&
      fs::is_directory(ChildNoCase(ConfigFolder(), parts[1]), ec))
    return true;  // Software\A holding keys A\B
  const std::optional<Location> at = Locate(parts);
  if (!at) return false;
  const std::shared_ptr<const IndexedRegFile> file = Load(at->file);
  if (!file) return false;
  // The empty group is the file's own key, which exists as soon as the file does.
  if (at->group.empty()) return true;
  // The backslash keeps names apart that merely begin alike: the group "C\D" makes the key C
  // exist, "CD" does not.
  const std::string prefix = at->group + "\\";
  for (const Group& g : file->file.groups)
    if (EqualsNoCase(g.name, at->group) ||
        (g.name.size() > prefix.size() && EqualsNoCase(g.name.substr(0, prefix.size()), prefix)))
      return true;
  return false;
}

// Applies change to the file of at under its lock; change returns false to leave it alone.
bool Update(const Location& at, const std::function<bool(RegFile&)>& change) {
  std::error_code ec;
  // A first write may find no folder yet. The error code is not looked at; success is judged by
  // UpdateFile alone.
  fs::create_directories(at.file.parent_path(), ec);
  const bool written = winfile::UpdateFile(
      at.file.string(), winfile::LockOn::LockFile,
      [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        // Starts from the text handed over under the lock and not from the cache, so changes
        // another process has written are kept.
        RegFile file = current ? Parse(*current) : RegFile();
        if (!change(file)) return std::nullopt;
        return Render(file);
      });
  // Done whether or not the write succeeded, so that the next lookup does not rely on the older
  // parse.
  ParsedFiles().Forget(at.file.string());
  return written;
}

}  // namespace

std::size_t RegistryFileParsesForTesting() {
  return ParsedFiles().Parses();
}

namespace {

// ---- open keys ----------------------------------------------------------------------------------
std::mutex g_keysMutex;
// The handles now open. Membership is tested by address, so a closed or made-up handle can be
// refused without reading through it.
std::set<HKEY> g_keys;

const RegistryKeyObject* OpenKey(HKEY key) {
  std::lock_guard lock(g_keysMutex);
  return g_keys.count(key) != 0 ? key : nullptr;
}

}  // namespace

LONG RegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD /*options*/, REGSAM /*access*/, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> parts;
  if (parent != HKEY_CURRENT_USER) {
    const RegistryKeyObject* base = OpenKey(parent);
    if (base == nullptr) return ERROR_INVALID_HANDLE;
    parts = base->parts;
  }
  // A null or empty subKey adds no parts and so opens the parent again under a handle of its own.
  for (std::string& part : SplitKey(subKey ? subKey : "")) parts.push_back(std::move(part));
  if (!KeyExists(parts)) return ERROR_FILE_NOT_FOUND;
  // The object stays alive until RegCloseKey takes it out of g_keys and deletes it.
  auto* key = new RegistryKeyObject{std::move(parts)};
  std::lock_guard lock(g_keysMutex);
  g_keys.insert(key);
  *result = key;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  // Stays empty for HKEY_CURRENT_USER itself; Locate then finds no place and the answer is
  // ERROR_FILE_NOT_FOUND.
  std::vector<std::string> parts;
  if (key != HKEY_CURRENT_USER) {
    const RegistryKeyObject* open = OpenKey(key);
    if (open == nullptr) return ERROR_INVALID_HANDLE;
    parts = open->parts;
  }
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  const std::optional<Location> at = Locate(parts);
  const std::optional<RegistryValue> value =
      at ? Lookup(*at, valueName ? valueName : "") : std::nullopt;
  if (!value) return ERROR_FILE_NOT_FOUND;

  std::string bytes;
  if (const DWORD* dword = std::get_if<DWORD>(&*value)) {
    bytes.assign(reinterpret_cast<const char*>(dword), sizeof *dword);  // little-endian
    if (type) *type = REG_DWORD;
  } else {
    bytes = std::get<std::string>(*value);
    // The ending zero counts towards the size: "abc" needs 4 bytes.
    bytes += '\0';
    if (type) *type = REG_SZ;
  }
  const auto needed = static_cast<DWORD>(bytes.size());
  if (data != nullptr) {
    // When the buffer is too small, data is left untouched and the size needed is reported, so the
    // caller can try again. A null data with a dataSize asks for the size alone and succeeds.
    if (*dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
  }
  if (dataSize) *dataSize = needed;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  {
    std::lock_guard lock(g_keysMutex);
    // Erasing under the lock lets just one of two closes of the same handle go on to the delete;
    // the other gets an error.
    if (g_keys.erase(key) == 0) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

// ---- profile storage ----------------------------------------------------------------------------
namespace {

// Root and app each count as one part, while section is split at backslashes. With root R, app A
// and section S the place is R/A.ini, group S; with an empty root it is A/S.ini and the empty
// group.
std::optional<Location> ProfileLocation(const std::string& root, const std::string& app,
                                        std::string_view section) {
  std::vector<std::string> parts{"Software"};
  if (!root.empty()) parts.push_back(root);
  parts.push_back(app);
  for (std::string& part : SplitKey(section)) parts.push_back(std::move(part));
  return Locate(parts);
}

}  // namespace

ProfileStore::ProfileStore(std::string root, std::string app)
    : root_(std::move(root)), app_(std::move(app)) {}

std::optional<RegistryValue> ProfileStore::GetValue(std::string_view section,
                                                    std::string_view entry) const {
  const std::optional<Location> at = ProfileLocation(root_, app_, section);
  return at ? Lookup(*at, entry) : std::nullopt;
}

// The type has to match: an entry stored as text gives defaultValue, even if the text is "5".
UINT ProfileStore::GetInt(std::string_view section, std::string_view entry,
                          int defaultValue) const {
  const std::optional<RegistryValue> value = GetValue(section, entry);
  const DWORD* dword = value ? std::get_if<DWORD>(&*value) : nullptr;
  return dword ? *dword : static_cast<UINT>(defaultValue);
}

std::string ProfileStore::GetString(std::string_view section, std::string_view entry,
                                    std::string_view defaultValue) const {
  const std::optional<RegistryValue> value = GetValue(section, entry);
  // A number is not turned into text here; it gives defaultValue.
  const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
  return text ? *text : std::string(defaultValue);
}

namespace {

// Stores all values in a single Update, so they share one lock and one rewrite.
BOOL WriteEntries(const std::optional<Location>& at,
                  const std::vector<std::pair<std::string, RegistryValue>>& values) {
  if (!at) return FALSE;
  return Update(*at,
                [&](RegFile& file) {
                  // May add the group to the parsed copy, but with no values to store the change
                  // reports false and the file is left alone.
                  auto& stored = file.Get(at->group).values;
                  bool changed = false;
                  for (const auto& [entry, value] : values) {
                    // a structured binding is named in a lambda only through a variable of
                    // its own (C++20 allows it, the clang of the fuzz build does not)
                    const std::string& name = entry;
                    // The entry is found without regard to case and keeps its stored spelling;
                    // only its value is replaced.
                    const auto old = std::find_if(stored.begin(), stored.end(), [&](const auto& v) {
                      return EqualsNoCase(v.first, name);
                    });
                    if (old == stored.end()) {
                      stored.emplace_back(entry, value);
                      changed = true;
                    } else if (old->second != value) {
                      // Also reached when just the type differs, as the number 5 and the text "5"
                      // are unequal variants.
                      old->second = value;
                      changed = true;
                    }
                  }
                  return changed;
                })
             ? TRUE
             : FALSE;
}

}  // namespace

BOOL ProfileStore::WriteInt(std::string_view section, std::string_view entry, int value) const {
  // A negative number is stored as its unsigned form: -1 becomes 4294967295, and GetInt returns
  // that same bit pattern.
  return WriteValues(section, {{std::string(entry), static_cast<DWORD>(value)}});
}

BOOL ProfileStore::WriteString(std::string_view section, std::string_view entry,
                               std::string_view value) const {
  return WriteValues(section, {{std::string(entry), std::string(value)}});
}

BOOL ProfileStore::WriteValues(
    std::string_view section,
    const std::vector<std::pair<std::string, RegistryValue>>& values) const {
  return WriteEntries(ProfileLocation(root_, app_, section), values);
}

BOOL ProfileStore::DeleteEntry(std::string_view section, std::string_view entry) const {
  const std::optional<Location> at = ProfileLocation(root_, app_, section);
  if (!at) return FALSE;
  return Update(*at,
                [&](RegFile& file) {
                  // Find and not Get, so deleting from a missing section does not create it.
                  Group* group = file.Find(at->group);
                  if (group == nullptr) return false;
                  const auto before = group->values.size();
                  std::erase_if(group->values,
                                [&](const auto& v) { return EqualsNoCase(v.first, entry); });
                  return group->values.size() != before;
                })
             ? TRUE
             : FALSE;
}

BOOL ProfileStore::DeleteSection(std::string_view section) const {
  const std::optional<Location> at = ProfileLocation(root_, app_, section);
  if (!at) return FALSE;
  return Update(
             *at,
             [&](RegFile& file) {
               // Here the section is a whole file's own key. Its values go, but groups[0] itself
               // must stay, and the groups below it are kept.
               if (at->group.empty()) {  // the key's own values
                 const bool had = !file.groups.front().values.empty();
                 file.groups.front().values.clear();
                 return had;
               }
               // The key with the keys below it.
               const std::string prefix = at->group + "\\";
               const auto before = file.groups.size();
               // Deleting "C" takes "C" and "C\D" but leaves "CD". The unnamed first group is not
               // matched, which keeps groups[0] in place.
               std::erase_if(file.groups, [&](const Group& g) {
                 return !g.name.empty() &&
                        (EqualsNoCase(g.name, at->group) ||
                         (g.name.size() > prefix.size() &&
                          EqualsNoCase(std::string_view(g.name).substr(0, prefix.size()), prefix)));
               });
               return file.groups.size() != before;
             })
             ? TRUE
             : FALSE;
}

// ---- the program's profile storage
// ---------------------------------------------------------------
namespace {

// Never destroyed: the application object is a static one, which ends after the statics here.
struct Scopes {
  std::mutex mutex;
  std::vector<const ProfileStoreScope*> open;  // oldest first
};
// The first call creates the object, which C++ does just once even when threads race for it.
Scopes& TheScopes() {
  static Scopes* scopes = new Scopes;
  return *scopes;
}

}  // namespace

ProfileStoreScope::ProfileStoreScope(const ProfileStore* store) : store_(store) {
  Scopes& scopes = TheScopes();
  std::lock_guard lock(scopes.mutex);
  // The newest scope goes to the end, where Current looks.
  scopes.open.push_back(this);
}

ProfileStoreScope::~ProfileStoreScope() {
  // Scopes may end out of order (two application objects); each takes only itself away.
  Scopes& scopes = TheScopes();
  std::lock_guard lock(scopes.mutex);
  std::erase(scopes.open, this);
}

// Takes the mutex because Current may be reading store_ on another thread. The scope keeps its
// place in the order.
void ProfileStoreScope::Reset(const ProfileStore* store) {
  std::lock_guard lock(TheScopes().mutex);
  store_ = store;
}

// The newest scope still open decides, even if its store is null. With A opened before B, B's
// store counts until B ends, then A's again. The store is not owned, so it must outlive its use
// here.
const ProfileStore* ProfileStoreScope::Current() {
  Scopes& scopes = TheScopes();
  std::lock_guard lock(scopes.mutex);
  return scopes.open.empty() ? nullptr : scopes.open.back()->store_;
}
