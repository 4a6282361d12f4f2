#pragma once
// Finds and loads the external MP3 encoder library "gogo.dll" and holds its entry points.

#include <string>

#include "converter/encoding/cencoderui.h"
#include "platform/gogo/gogo.h"
#include "platform/win/winbase.h"

class CGoGoStab {
 public:
  CGoGoStab() = default;
  CGoGoStab(const CGoGoStab&) = delete;
  CGoGoStab& operator=(const CGoGoStab&) = delete;
  // Ends the library (see End).
  virtual ~CGoGoStab();

  // Loads the library when none is loaded (by name, then from the path the library's installer
  // left in the registry), checks that every required entry point is there and initialises the
  // coder: the result of MPGE_initializeWork, or -2 when the library is missing or incomplete
  // (after telling the user through ui's message box).
  int Load(CEncoderUI& ui);
  // MPGE_endCoder when present; unloads the module when that answered 0; clears the entry points.
  void End();
  bool IsLoaded() const { return m_hModule != nullptr; }

  // What Load answers without a usable library, and each wrapper without its entry point.
  static constexpr int kMissing = -2;
  // Each wrapper answers kMissing without calling when its entry point is missing.
  int InitializeWork();
  int SetConfigure(MPGE_PARAM mode, MPGE_PARAM value1, MPGE_PARAM value2);
  int GetConfigure(MPGE_PARAM mode, void* value);
  int DetectConfigure();
  int ProcessFrame();
  int CloseCoder();
  int EndCoder();
  int GetVersion();
  int GetUnitStates();

  // Loads libName instead of "gogo.dll" (tests of the loader with stand-in libraries); an empty
  // name restores "gogo.dll".
  static void SetLibraryNameForTesting(const std::string& libName);

 private:
  void Unload();
  void ClearEntryPoints();

  HMODULE m_hModule = nullptr;
  MPGE_INITIALIZEWORK m_pInitializeWork = nullptr;
  MPGE_SETCONFIGURE m_pSetConfigure = nullptr;
  MPGE_GETCONFIGURE m_pGetConfigure = nullptr;
  MPGE_DETECTCONFIGURE m_pDetectConfigure = nullptr;
  MPGE_PROCESSFRAME m_pProcessFrame = nullptr;
  MPGE_CLOSECODER m_pCloseCoder = nullptr;
  MPGE_ENDCODER m_pEndCoder = nullptr;
  MPGE_GETVERSION m_pGetVersion = nullptr;
  MPGE_GETUNITSTATES m_pGetUnitStates = nullptr;
};
