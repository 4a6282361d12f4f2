/*
 * Packs the build's four version numbers into two DWORDs, then unpacks three of them for the text
 * after the program's file title; the low word of the second is not shown.
 */
#include "converter/settings/versionline.h"

#include <cstdio>

#include "common/filefunctions.h"
#include "foundation/pathfunctions.h"
#include "platform/win/winmessages.h"

FileVersion ProgramFileVersion() {
  // Minor and tweak are not masked, so each must stay below 65536 or it would alter the number
  // above it.
  return {(static_cast<DWORD>(WAVRO_VERSION_MAJOR) << 16) | WAVRO_VERSION_MINOR,
          (static_cast<DWORD>(WAVRO_VERSION_PATCH) << 16) | WAVRO_VERSION_TWEAK};
}

std::string FormatVersionLine(const std::string& programTitle, DWORD versionMS, DWORD versionLS) {
  // Three 16-bit numbers need at most 17 bytes with the dot and terminator.
  char number[40];
  std::snprintf(number, sizeof number, "%d.%d%d", static_cast<int>(HIWORD(versionMS)),
                static_cast<int>(LOWORD(versionMS)), static_cast<int>(HIWORD(versionLS)));
  return programTitle + " Version " + number;
}

std::string ProgramVersionLine() {
  const FileVersion version = ProgramFileVersion();
  return FormatVersionLine(GetPathTitle(GetModulePath()), version.dwFileVersionMS,
                           version.dwFileVersionLS);
}
