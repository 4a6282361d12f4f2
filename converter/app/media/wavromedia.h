#pragma once
// The entry points of the media library libWavroMedia.so: the decoder, the encoders and the
// windows that need the media libraries (FFmpeg and its many dependencies). The window program
// loads it after its window is up instead of at start, which would cost more than the whole
// rest of its start-up.

#include "converter/control/cconversionjob.h"
#include "platform/acm/acm.h"

extern "C" {
using WavroMakeProgramPartsProc = void (*)(CConversionParts* parts);
using WavroChooseFormatProc = MMRESULT (*)(ACMFORMATCHOOSEA* afc);
using WavroSystemProfileCountProc = int (*)(DWORD version);
// Hands the library's diagnostic lines to the program's log: the library keeps its own copy of
// the platform layer, whose log would otherwise go nowhere.
using WavroDiagnosticLineProc = void (*)(const char* line);
using WavroSetDiagnosticsProc = void (*)(WavroDiagnosticLineProc line);
}

inline constexpr const char* kWavroMediaLibrary = "WavroMedia.dll";
inline constexpr const char* kMakeProgramPartsEntry = "WavroMakeProgramParts";
inline constexpr const char* kChooseFormatEntry = "WavroChooseFormat";
inline constexpr const char* kSystemProfileCountEntry = "WavroSystemProfileCount";
inline constexpr const char* kSetDiagnosticsEntry = "WavroSetDiagnostics";
