#include "platform/win/winbase.h"
#include "foundation/mbstring.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace fs = std::filesystem;

// ---- last error ---------------------------------------------------------------------------------
namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() {
  return t_lastError;
}
void SetLastError(DWORD error) {
  t_lastError = error;
}

// ---- clock --------------------------------------------------------------------------------------
namespace {

std::mutex g_clockMutex;
std::function<DWORD()> g_clockSource;

}  // namespace

DWORD timeGetTime() {
  std::function<DWORD()> source;
  {
    std::lock_guard lock(g_clockMutex);
    source = g_clockSource;
  }
  if (source) return source();  // called unlocked, so it may itself take its time
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Only the low 32 bits, so the counter wraps as the platform's does.
  return static_cast<DWORD>(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

void SetTimeGetTimeSourceForTesting(std::function<DWORD()> source) {
  std::lock_guard lock(g_clockMutex);
  g_clockSource = std::move(source);
}

// ---- module file name ---------------------------------------------------------------------------
struct ModuleObject {
  void* library = nullptr;
};

namespace {

std::mutex g_moduleMutex;
// Programs load libraries while their globals are constructed (the resource library is loaded
// during static initialisation), so these tables are made on first use, whatever the order in
// which the program's files are initialised.
std::string& ModuleNameOverride() {
  static std::string path;
  return path;
}
// The open modules, so a stale handle is refused rather than used.
std::set<HMODULE>& OpenModules() {
  static std::set<HMODULE> modules;
  return modules;
}

std::string RealProgramPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

bool IsOpenModule(HMODULE module) {
  std::lock_guard lock(g_moduleMutex);
  return OpenModules().count(module) != 0;
}

std::string LibraryPath(void* library) {
  link_map* map = nullptr;
  if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return {};
  std::error_code ec;
  const fs::path full = fs::absolute(map->l_name, ec);
  return ec ? std::string(map->l_name) : full.lexically_normal().string();
}

DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() >= size) {
    std::memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string path;
  if (module == nullptr) {
    {
      std::lock_guard lock(g_moduleMutex);
      path = ModuleNameOverride();
    }
    if (path.empty()) path = RealProgramPath();
  } else {
    if (!IsOpenModule(module)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = LibraryPath(module->library);
  }
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyOut(path, buffer, size);
}

void SetModuleFileNameForTesting(const std::string& path) {
  std::lock_guard lock(g_moduleMutex);
  ModuleNameOverride() = path;
}

// ---- temporary folder ---------------------------------------------------------------------------
DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  std::string path = "/tmp/";
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') {
    path = tmp;
    if (path.back() != '/') path += '/';
  }
  if (buffer == nullptr || path.size() >= size) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

// ---- language -----------------------------------------------------------------------------------
WORD GetSystemDefaultLangID() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  // "ja", "ja_JP", "ja_JP.UTF-8", "ja@euro": the language is what comes before '_', '.' or '@'.
  const std::string language = locale.substr(0, locale.find_first_of("_.@"));
  return language == "ja" ? LANG_ID_JAPANESE : LANG_ID_ENGLISH_US;
}

// ---- run-time libraries -------------------------------------------------------------------------
namespace {

bool EndsWithNoCase(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() &&
         EqualsNoCase(std::string_view(s).substr(s.size() - tail.size()), tail);
}

// "X.dll" → "libX.so"; a name without an extension is a ".dll" name, as on the platform.
std::string MapLibraryFileName(const std::string& file) {
  if (EndsWithNoCase(file, ".dll")) return "lib" + file.substr(0, file.size() - 4) + ".so";
  if (file.find('.') == std::string::npos) return "lib" + file + ".so";
  return file;
}

std::string ProgramFolder() {
  const fs::path self = RealProgramPath();
  return self.parent_path().string();
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

thread_local std::string t_loadError;

void* OpenFrom(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return nullptr;
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The first file that was there but did not load says why (a broken file, a missing library
  // it needs).
  if (library == nullptr && t_loadError.empty()) {
    const char* why = ::dlerror();
    t_loadError = why != nullptr ? why : path.string() + ": cannot be loaded";
  }
  return library;
}

// The folders of the system's search in ld.so's order: LD_LIBRARY_PATH as ld.so read it at start
// (an empty entry as "."), the run path, the installed folders.
std::vector<std::string> SystemSearchFolders() {
  std::vector<std::string> folders;
  void* self = ::dlopen(nullptr, RTLD_NOW);
  if (self == nullptr) return folders;
  Dl_serinfo size{};
  if (::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
    std::vector<max_align_t> block(size.dls_size / sizeof(max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(block.data());
    if (::dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 &&
        ::dlinfo(self, RTLD_DI_SERINFO, info) == 0)
      for (unsigned i = 0; i < info->dls_cnt; ++i)
        if (info->dls_serpath[i].dls_name != nullptr)
          folders.emplace_back(info->dls_serpath[i].dls_name);
  }
  ::dlclose(self);
  return folders;
}

void* OpenBySystemSearch(const std::string& file) {
  // dlopen runs a library's initialisers as it loads it, so a library the search would take from
  // the current folder must be passed over before it is loaded. The folders are walked in ld.so's
  // order and the first other one holding the file is opened by its full path; when only a
  // current-folder entry holds it, dlopen by name would take that one, so nothing is loaded.
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  const bool knowCurrent = !ec;
  bool passedOver = false;
  for (const std::string& folder : SystemSearchFolders()) {
    const fs::path candidate = fs::path(folder) / file;
    if (!fs::is_regular_file(candidate, ec)) continue;
    const bool here =
        fs::path(folder).is_relative() ||
        (knowCurrent && SameFolder(folder, current) && !SameFolder(folder, ProgramFolder()));
    if (here) {
      passedOver = true;
      continue;
    }
    if (void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
  }
  if (passedOver) return nullptr;
  // Libraries only ld.so.cache knows of.
  void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  // Should the cache lead into the current folder, the library found there is not taken either.
  char origin[PATH_MAX] = {};
  if (::dlinfo(library, RTLD_DI_ORIGIN, origin) == 0 && knowCurrent &&
      SameFolder(origin, current) && !SameFolder(origin, ProgramFolder())) {
    ::dlclose(library);
    return nullptr;
  }
  return library;
}

}  // namespace

std::string LastLoadLibraryError() {
  return t_loadError;
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  t_loadError.clear();
  std::string given = name;
  std::replace(given.begin(), given.end(), '\\', '/');
  const fs::path givenPath(given);
  const std::string file = MapLibraryFileName(givenPath.filename().string());

  void* library = nullptr;
  if (given.find('/') == std::string::npos) {
    library = OpenFrom(fs::path(ProgramFolder()) / file);
    if (library == nullptr) library = OpenBySystemSearch(file);
  } else {
    // A relative folder is taken from the program's folder, not the current one.
    const fs::path folder = givenPath.is_absolute()
                                ? givenPath.parent_path()
                                : fs::path(ProgramFolder()) / givenPath.parent_path();
    library = OpenFrom(folder / file);
    if (library == nullptr && file != givenPath.filename().string())
      library = OpenFrom(folder / givenPath.filename());
  }
  if (library == nullptr) {
    if (t_loadError.empty())
      t_loadError =
          file + ": not found in " + ProgramFolder() + " nor in the system's library folders";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto* module = new ModuleObject{library};
  std::lock_guard lock(g_moduleMutex);
  OpenModules().insert(module);
  return module;
}

void* GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == nullptr || name == nullptr || !IsOpenModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* entry = ::dlsym(module->library, name);
  if (entry == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return entry;
}

BOOL FreeLibrary(HMODULE module) {
  {
    std::lock_guard lock(g_moduleMutex);
    if (module == nullptr || OpenModules().erase(module) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  ::dlclose(module->library);
  delete module;
  return TRUE;
}
