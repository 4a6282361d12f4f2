/*
 * Reads and writes INI files through the Windows profile functions, and passes the program's own
 * settings to whichever ProfileStore is current. CIniCreate holds nothing but a path, which Create
 * or SetPath must set before the other calls; every read and write names the file anew. The
 * Profile functions look up the store on each call, so they follow a change of store at once.
 */
#include "common/cinicreate.h"

#include <cstdio>

#include "common/filefunctions.h"
#include "foundation/pathfunctions.h"
#include "platform/win/profileapi.h"

int CIniCreate::Create(const std::string& path) {
  m_strPath = path;
  // The path is kept even when the deletion fails, so later writes then go into the old file.
  return DeleteFileForce(m_strPath);
}

void CIniCreate::WriteInt(const std::string& section, const std::string& key, int value) {
  // Enough for any 32-bit int: "-2147483648" takes 11 characters and the terminating zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WriteString(section, key, text);
}

int CIniCreate::WriteString(const std::string& section, const std::string& key,
                            const std::string& text) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), text.c_str(), m_strPath.c_str());
}

void CIniCreate::SetPath(const std::string& path) {
  m_strPath = path;
}

// The result is unsigned, so a default of -1 comes back as 4294967295 unless the caller casts it
// to int.
UINT CIniCreate::GetInt(const std::string& section, const std::string& key, int defaultValue) {
  return GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, m_strPath.c_str());
}

std::string CIniCreate::GetString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) {
  // A longer value is cut to fit, with the last place kept for the terminating zero.
  char buffer[MAX_PATH] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer, MAX_PATH,
                           m_strPath.c_str());
  return std::string(buffer);
}

std::string GetRegistryRoot() {
  // No separator is added, so the folder must end with one.
  const std::string path = GetModuleFolder() + "Setting.ini";
  CIniCreate ini;
  ini.SetPath(path);
  return ini.GetString("SAVE", "RegPos", "TARN");
}

int ProfileGetInt(const std::string& section, const std::string& entry, int defaultValue) {
  const ProfileStore* store = ProfileStoreScope::Current();
  // The cast turns a stored negative number back into its signed value.
  return store ? static_cast<int>(store->GetInt(section, entry, defaultValue)) : defaultValue;
}

BOOL ProfileWriteInt(const std::string& section, const std::string& entry, int value) {
  const ProfileStore* store = ProfileStoreScope::Current();
  return store ? store->WriteInt(section, entry, value) : FALSE;
}

BOOL ProfileWriteString(const std::string& section, const std::string& entry,
                        const std::string& text) {
  const ProfileStore* store = ProfileStoreScope::Current();
  return store ? store->WriteString(section, entry, text) : FALSE;
}

std::string ProfileGetString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue) {
  const ProfileStore* store = ProfileStoreScope::Current();
  return store ? store->GetString(section, entry, defaultValue) : defaultValue;
}

BOOL ProfileWriteValues(const std::string& section,
                        const std::vector<std::pair<std::string, RegistryValue>>& values) {
  const ProfileStore* store = ProfileStoreScope::Current();
  return store ? store->WriteValues(section, values) : FALSE;
}
