#pragma once
// The settings of a newer output type (FLAC, Opus, AAC, Ogg Vorbis, ALAC) on a copy of their
// record: the codec's own setting and the shape of the output (channels, sampling rate and, for
// the lossless types, bit depth). One class for the five, each with its own template.

#include "converter/control/cformatsettings.h"
#include "converter/control/outputtype.h"
#include "converter/dialogs/cbasedialog.h"

class CSetFormat : public CBaseDialog {
 public:
  explicit CSetFormat(OutputType type, CWnd* parent = nullptr);
  ~CSetFormat() override;

  // The template of a type in the resource library; 0 for the first four types.
  static UINT TemplateOf(OutputType type);

  CFormatSettings m_settings;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { EndDialog(IDCANCEL); }

 private:
  CComboBox* Combo(int id);

  OutputType m_type;
};
