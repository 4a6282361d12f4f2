// libWavroMedia.so: the program's decoder and encoders, the codec manager's chooser and the
// Windows Media profile count, behind plain C entry points.

#include "converter/app/media/wavromedia.h"

#include <string>

#include "converter/control/cprogramparts.h"
#include "converter/encoding/systemprofilecount.h"
#include "platform/acmchooser/formatchoosedialog.h"
#include "platform/win/diaglog.h"

extern "C" {

__attribute__((visibility("default"))) void WavroMakeProgramParts(CConversionParts* parts) {
  *parts = MakeProgramParts();
}

__attribute__((visibility("default"))) MMRESULT WavroChooseFormat(ACMFORMATCHOOSEA* afc) {
  return wavro::acm::ChooseFormatInDialog(*afc);
}

__attribute__((visibility("default"))) int WavroSystemProfileCount(DWORD version) {
  return SystemProfileCount(version);
}

__attribute__((visibility("default"))) void WavroSetDiagnostics(WavroDiagnosticLineProc line) {
  if (line == nullptr) {
    wavro::diag::SetSink({});
    return;
  }
  wavro::diag::SetSink([line](const std::string& text) { line(text.c_str()); });
}

}  // extern "C"
