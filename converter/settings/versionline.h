#pragma once
// The about box's version line: the program file's name and its file version, as
// "Wavro Version 4.30" for version 4.3.0.1.

#include <string>

#include "platform/win/wintypes.h"

// The file version of the program in the two words of its version record: most significant
// (major << 16 | minor) and least significant (patch << 16 | build). Set by the build.
struct FileVersion {
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
};
FileVersion ProgramFileVersion();

// title " Version " then "%d.%d%d" of the major, minor and patch numbers.
std::string FormatVersionLine(const std::string& programTitle, DWORD versionMS, DWORD versionLS);
// The line of this program: its file name without folder and extension, and its version.
std::string ProgramVersionLine();
