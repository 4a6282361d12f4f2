#pragma once
// The INI file beside the program that names the registry root, and the profile functions of the
// running application.

#include <string>
#include <utility>
#include <vector>

#include "platform/win/registry.h"
#include "platform/win/wintypes.h"

class CIniCreate {
 public:
  CIniCreate() = default;
  virtual ~CIniCreate() = default;

  // Takes the path and deletes an existing file there, so that it is written afresh. 1 when an
  // existing file could not be deleted, else 0.
  virtual int Create(const std::string& path);
  virtual void WriteInt(const std::string& section, const std::string& key, int value);
  // Non-zero on success.
  virtual int WriteString(const std::string& section, const std::string& key,
                          const std::string& text);
  virtual void SetPath(const std::string& path);
  virtual UINT GetInt(const std::string& section, const std::string& key, int defaultValue);
  // At most 259 characters of the value; defaultValue when it is missing.
  virtual std::string GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue);

 private:
  std::string m_strPath;
};

// [SAVE] RegPos of "Setting.ini" in the program's folder; "TARN" when there is none.
std::string GetRegistryRoot();

// The program's profile functions, over the store of ProfileStoreScope: the application object's
// once it has set its registry key, or the one a program without an application object set up.
// Without a store the reads give the default and the writes fail.
int ProfileGetInt(const std::string& section, const std::string& entry, int defaultValue);
BOOL ProfileWriteInt(const std::string& section, const std::string& entry, int value);
BOOL ProfileWriteString(const std::string& section, const std::string& entry,
                        const std::string& text);
std::string ProfileGetString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue);
// Every entry of values in one replacement of the stored file, none written when each already
// holds its value. Non-zero on success.
BOOL ProfileWriteValues(const std::string& section,
                        const std::vector<std::pair<std::string, RegistryValue>>& values);
