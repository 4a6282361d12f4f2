#pragma once
// The WMA settings: the profile source (version 4 or 7 system profile, or a PRX file), the
// bit-rate entry of each system profile family, the PRX file and its two-pass switch.

#include <string>

#include "converter/control/caudioinfo.h"
#include "converter/dialogs/cbasedialog.h"
#include "converter/encoding/systemprofilecount.h"

// A combo box with images that owns its 16 x 16 image list.
class CComboBoxImgEx : public CComboBoxEx {
 public:
  CImageList m_imageList;
};

class CSetWMA : public CBaseDialog {
 public:
  explicit CSetWMA(CWnd* parent = nullptr);
  ~CSetWMA() override;

  CAudioInfo m_info;
  // Overridable for tests: how many system profiles a version has.
  virtual int ProfileCount(DWORD version) { return SystemProfileCount(version); }

  // One dropped file: the PRX path becomes that path.
  void OnDropFile(const std::string& path) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { EndDialog(IDCANCEL); }
  void OnBrowse();
  void OnVersionChange();
  void EnableControls();

  DECLARE_MESSAGE_MAP()

 private:
  std::string m_strPrx;
  CComboBoxImgEx m_Version;
  CComboBox m_Wma4;
  CComboBox m_Wma7;
};
