// The settings files on any bytes: a private-profile INI file and a registry file. Every name
// they list can be read, and a value written is read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/profileapi.h"
#include "platform/win/registry.h"

namespace {

// The configuration folder of the runs, removed at the end.
struct Folder {
  Folder() {
    // In memory where there is a memory file system: every write is synced to its disk.
    std::string name = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/wavro-ini-fuzz-XXXXXX"
                                                       : "/tmp/wavro-ini-fuzz-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path = name;
    ::setenv("XDG_CONFIG_HOME", name.c_str(), 1);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

const std::filesystem::path& ConfigFolder() {
  static const Folder folder;
  return folder.path;
}

std::vector<std::string> Names(const char* section, const std::string& path) {
  std::vector<char> buffer(1 << 16);
  const DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), path.c_str());
  std::vector<std::string> names;
  for (std::size_t at = 0; at < n;) {
    std::string name(buffer.data() + at);
    at += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static unsigned serial = 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A new name each time: each run parses its own file.
  const std::string app = "App" + std::to_string(++serial);
  const std::filesystem::path ini = ConfigFolder() / (app + ".ini");
  const std::filesystem::path reg = ConfigFolder() / "Fuzz" / (app + ".ini");
  std::filesystem::create_directories(reg.parent_path());
  std::ofstream(ini, std::ios::binary) << text;
  std::ofstream(reg, std::ios::binary) << text;

  char value[260];
  for (const std::string& section : Names(nullptr, ini.string()))
    for (const std::string& key : Names(section.c_str(), ini.string()))
      GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, ini.c_str());
  if (WritePrivateProfileStringA("Fuzz", "Key", "written", ini.c_str()) &&
      (GetPrivateProfileStringA("Fuzz", "Key", "", value, sizeof value, ini.c_str()) != 7 ||
       std::string(value) != "written"))
    __builtin_trap();

  const ProfileStore store("Fuzz", app);
  store.GetValue("", "Value");
  store.GetValue("DATA", "EncType");
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\Fuzz\\" + app + "\\DATA").c_str(), 0, KEY_READ,
                    &key) == ERROR_SUCCESS)
    RegCloseKey(key);
  if (store.WriteString("DATA", "Written", "text") &&
      store.GetString("DATA", "Written", "") != "text")
    __builtin_trap();

  std::filesystem::remove(ini);
  std::filesystem::remove(reg);
  std::filesystem::remove(reg.string() + ".lock");
  return 0;
}
