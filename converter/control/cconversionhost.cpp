/*
 * Logs tag-step notes through the error channel; the conversion's result stays unaffected.
 */
#include "converter/control/cconversionhost.h"

#include "platform/win/diaglog.h"

void CConversionHost::OutputNote(const std::string& text) {
  wavro::diag::Error(text);
}
