#pragma once
// The registry of the current user, kept in INI-format files below $XDG_CONFIG_HOME (~/.config
// when unset).
//
// Key to file: HKEY_CURRENT_USER\Software\A\B is the file A/B.ini; parts below B are a section
// of that file named by them joined with '\' (Software\A\B\C\D is section [C\D]); values of the
// key Software\A\B itself sit before the first section. Software\A alone is the file A.ini. Key and
// section names compare without case (an existing folder or file of another case is used). Keys
// outside Software are not stored. Folder names that would leave the configuration folder
// (empty, ".", "..", or holding '/') are refused.
//
// On disk each value is one line "name=type:text", so a string is told from an integer:
//   Count=dword:4294967291      REG_DWORD, decimal, unsigned 32 bits
//   Folder=sz:/home/me/Music    REG_SZ, the text as it is
// A line without a known type is read as a text. In texts '%', a line break, a carriage return
// and a zero byte are written as %25, %0A, %0D and %00; names (of values and sections) also
// write '=', '[', ']', ';' and '#' that way (%3D, %5B, %5D, %3B, %23). Lines starting with ';'
// or '#' are comments. Value names compare without case.
//
// Every write locks the file (flock on "B.ini.lock" beside it), reads it again, and replaces it by
// renaming a complete temporary file from the same folder, so two processes writing the same file
// never lose each other's values and a crash never leaves a half-written file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/win/wintypes.h"

struct RegistryKeyObject;
using HKEY = RegistryKeyObject*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The predefined root; the only one stored.
inline HKEY const HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_DWORD = 4;

// ERROR_FILE_NOT_FOUND when the key does not exist. parent is HKEY_CURRENT_USER or an open key.
LONG RegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Gives the value's type and bytes (REG_SZ with its terminating zero, REG_DWORD four bytes).
// Null data asks for the size only; a too small buffer gives ERROR_MORE_DATA and the size needed.
// ERROR_FILE_NOT_FOUND when there is no such value.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
LONG RegCloseKey(HKEY key);

// How many times a registry file has been parsed for reading: once per version of each file.
std::size_t RegistryFileParsesForTesting();

// A value as stored: an integer (REG_DWORD) or a text (REG_SZ).
using RegistryValue = std::variant<DWORD, std::string>;

// The profile storage of an application after SetRegistryKey(root): the key
// HKEY_CURRENT_USER\Software\root\app, the file $XDG_CONFIG_HOME/root/app.ini, one section per
// profile section. An empty section names the key's own values. An empty root leaves that part
// out, as the framework does (the key Software\app). Every call sees the file as it is now, so
// several objects and processes share the values; a file is parsed again only when it changed. A
// section may name a deeper key ("A\B").
class ProfileStore {
 public:
  ProfileStore(std::string root, std::string app);

  // The integer entry, or defaultValue when it is missing or holds a text.
  UINT GetInt(std::string_view section, std::string_view entry, int defaultValue) const;
  // The text entry, or defaultValue when it is missing or holds an integer.
  std::string GetString(std::string_view section, std::string_view entry,
                        std::string_view defaultValue) const;
  std::optional<RegistryValue> GetValue(std::string_view section, std::string_view entry) const;

  // TRUE on success. A value the entry already holds writes nothing.
  BOOL WriteInt(std::string_view section, std::string_view entry, int value) const;
  BOOL WriteString(std::string_view section, std::string_view entry, std::string_view value) const;
  // Every entry in one replacement of the file, so that no reader and no crash ever sees some of
  // them written and others not; entries new to the section follow its others in the order
  // given. Nothing is written when each entry already holds its value. TRUE on success.
  BOOL WriteValues(std::string_view section,
                   const std::vector<std::pair<std::string, RegistryValue>>& values) const;
  // Remove one entry, or a whole section with its entries; TRUE also when there was nothing.
  BOOL DeleteEntry(std::string_view section, std::string_view entry) const;
  BOOL DeleteSection(std::string_view section) const;

 private:
  std::string root_;
  std::string app_;
};

// The profile storage that the program's profile functions use: the application object's once it
// has set its registry key, or one that a program without an application object sets up. A scope
// makes its store current while it lives (null: none, so reads give defaults and writes fail);
// the store current before it is current again after it.
class ProfileStoreScope {
 public:
  explicit ProfileStoreScope(const ProfileStore* store);
  ~ProfileStoreScope();
  ProfileStoreScope(const ProfileStoreScope&) = delete;
  ProfileStoreScope& operator=(const ProfileStoreScope&) = delete;

  // The scope holds store from now on, in its place among the scopes.
  void Reset(const ProfileStore* store);
  // Null when no scope is open or the newest holds none.
  static const ProfileStore* Current();

 private:
  const ProfileStore* store_;
};
