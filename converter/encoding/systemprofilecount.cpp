/*
 * Asks a Windows Media profile manager for its count of system profiles, with any failed step
 * giving 0, so callers cannot tell an error from an empty list.
 */
#include "converter/encoding/systemprofilecount.h"

#include "platform/com/comptr.h"
#include "platform/wmf/wmsdk.h"

int SystemProfileCount(DWORD version) {
  ComPtr<wmf::IWMProfileManager> manager;
  if (FAILED(wmf::WMCreateProfileManager(manager.Put()))) return 0;
  ComPtr<wmf::IWMProfileManager2> manager2;
  if (FAILED(manager.As(wmf::IID_IWMProfileManager2, &manager2))) return 0;
  // Has to precede the count, which is for the version set here.
  if (FAILED(manager2->SetSystemProfileVersion(static_cast<wmf::WMT_VERSION>(version)))) return 0;
  DWORD count = 0;
  if (FAILED(manager2->GetSystemProfileCount(&count))) return 0;
  return static_cast<int>(count);
}

int WmaSystemProfileCount(int wmaSelect) {
  return SystemProfileCount(wmaSelect == 0 ? wmf::WMT_VER_4_0 : wmf::WMT_VER_7_0);
}
