/*
 * Binds an external MP3 encoder library at run time and passes calls on to it. Load finds the
 * module, looks up its functions, checks the required ones and initialises the coder; End shuts
 * the coder down and lets the module go. In between, the wrappers call through the stored
 * pointers, and a null pointer turns a call into kMissing. Unloading clears the pointers together
 * with the module, so no wrapper can jump into code that is gone.
 */
#include "converter/encoding/cgogostab.h"

#include "platform/win/registry.h"

namespace {

constexpr char kLibraryName[] = "gogo.dll";
constexpr char kInstallKey[] = "Software\\MarineCat\\GOGO_DLL";
constexpr char kInstallValue[] = "INSTPATH";
constexpr char kNotFound[] = "It failed in reading GOGO.DLL";
constexpr char kIncomplete[] = "Gogo.DLL was not correct.";

// One name for all objects, created at first use, so it exists whichever code asks for it first.
std::string& LibraryName() {
  static std::string name = kLibraryName;
  return name;
}

// A missing function leaves a null pointer; Load judges afterwards whether it was needed.
template <typename F>
void Resolve(HMODULE module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(GetProcAddress(module, name));
}

// The library's path as its installer stored it, when that is a text value.
HMODULE LoadFromInstallPath() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kInstallKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return nullptr;
  HMODULE module = nullptr;
  char path[268] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof path - 1;  // keeps a terminating zero whatever is stored
  // With 267 of the 268 zeroed bytes on offer, the last one always stays zero. A longer value
  // makes the query fail, and nothing is loaded.
  if (RegQueryValueExA(key, kInstallValue, nullptr, &type, reinterpret_cast<LPBYTE>(path), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ)
    module = LoadLibraryA(path);
  RegCloseKey(key);
  return module;
}

}  // namespace

CGoGoStab::~CGoGoStab() {
  End();
}

// Takes effect at the next Load of an object that holds no module.
void CGoGoStab::SetLibraryNameForTesting(const std::string& libName) {
  LibraryName() = libName.empty() ? std::string(kLibraryName) : libName;
}

int CGoGoStab::Load(CEncoderUI& ui) {
  // With a module already held, the search and the lookup are skipped; the check and the
  // initialisation run again.
  if (m_hModule == nullptr) {
    m_hModule = LoadLibraryA(LibraryName().c_str());
    if (m_hModule == nullptr) m_hModule = LoadFromInstallPath();
    if (m_hModule == nullptr) {
      ui.ShowMessage(kNotFound);
      return kMissing;
    }
    Resolve(m_hModule, "MPGE_initializeWork", m_pInitializeWork);
    Resolve(m_hModule, "MPGE_setConfigure", m_pSetConfigure);
    Resolve(m_hModule, "MPGE_getConfigure", m_pGetConfigure);
    Resolve(m_hModule, "MPGE_detectConfigure", m_pDetectConfigure);
    Resolve(m_hModule, "MPGE_processFrame", m_pProcessFrame);
    Resolve(m_hModule, "MPGE_closeCoder", m_pCloseCoder);
    Resolve(m_hModule, "MPGE_endCoder", m_pEndCoder);
    Resolve(m_hModule, "MPGE_getVersion", m_pGetVersion);
    Resolve(m_hModule, "MPGE_getUnitStates", m_pGetUnitStates);
  }
  // MPGE_closeCoder is optional: older libraries flush on their own.
  if (m_pInitializeWork == nullptr || m_pSetConfigure == nullptr || m_pGetConfigure == nullptr ||
      m_pDetectConfigure == nullptr || m_pProcessFrame == nullptr || m_pEndCoder == nullptr ||
      m_pGetVersion == nullptr || m_pGetUnitStates == nullptr) {
    ui.ShowMessage(kIncomplete);
    // Drops the unusable module, so that a later Load searches afresh.
    Unload();
    return kMissing;
  }
  // A failure of the initialisation is returned as it is, and the module stays loaded.
  return InitializeWork();
}

void CGoGoStab::End() {
  // When the coder does not confirm its end with 0, the module stays in memory and IsLoaded stays
  // true.
  if (m_pEndCoder != nullptr && m_pEndCoder() == 0) Unload();
  ClearEntryPoints();
}

// The pointers lead into the module, so both are given up together.
void CGoGoStab::Unload() {
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
  m_hModule = nullptr;
  ClearEntryPoints();
}

void CGoGoStab::ClearEntryPoints() {
  m_pInitializeWork = nullptr;
  m_pSetConfigure = nullptr;
  m_pGetConfigure = nullptr;
  m_pDetectConfigure = nullptr;
  m_pProcessFrame = nullptr;
  m_pCloseCoder = nullptr;
  m_pEndCoder = nullptr;
  m_pGetVersion = nullptr;
  m_pGetUnitStates = nullptr;
}

int CGoGoStab::InitializeWork() {
  return m_pInitializeWork ? m_pInitializeWork() : kMissing;
}
int CGoGoStab::SetConfigure(MPGE_PARAM mode, MPGE_PARAM value1, MPGE_PARAM value2) {
  return m_pSetConfigure ? m_pSetConfigure(mode, value1, value2) : kMissing;
}
int CGoGoStab::GetConfigure(MPGE_PARAM mode, void* value) {
  return m_pGetConfigure ? m_pGetConfigure(mode, value) : kMissing;
}
int CGoGoStab::DetectConfigure() {
  return m_pDetectConfigure ? m_pDetectConfigure() : kMissing;
}
int CGoGoStab::ProcessFrame() {
  return m_pProcessFrame ? m_pProcessFrame() : kMissing;
}
// Can answer kMissing even after a successful Load, because this entry point is not required.
int CGoGoStab::CloseCoder() {
  return m_pCloseCoder ? m_pCloseCoder() : kMissing;
}
// Only ends the coder; releasing the module is left to End.
int CGoGoStab::EndCoder() {
  return m_pEndCoder ? m_pEndCoder() : kMissing;
}
int CGoGoStab::GetVersion() {
  return m_pGetVersion ? m_pGetVersion() : kMissing;
}
int CGoGoStab::GetUnitStates() {
  return m_pGetUnitStates ? m_pGetUnitStates() : kMissing;
}
