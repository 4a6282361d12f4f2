#include "converter/control/caudioinfo.h"

#include "common/cinicreate.h"
#include "foundation/errornumbers.h"

namespace {

constexpr const char* kSection = "DATA";

}  // namespace

CAudioInfo::CAudioInfo(Role role) : m_role(role) {
  Load();
}

CAudioInfo::CAudioInfo(const CAudioInfo& other) : m_role(Role::Copy) {
  CopyFields(other);
}

CAudioInfo& CAudioInfo::operator=(const CAudioInfo& other) {
  if (this != &other) CopyFields(other);
  return *this;
}

CAudioInfo::~CAudioInfo() {
  if (m_role == Role::Master) Save();
}

void CAudioInfo::CopyFields(const CAudioInfo& other) {
  EncType = other.EncType;
  cbr_bps = other.cbr_bps;
  vbr = other.vbr;
  Qual = other.Qual;
  vbr_bps = other.vbr_bps;
  wma7 = other.wma7;
  wma4 = other.wma4;
  wmaPRX = other.wmaPRX;
  wma2Pass = other.wma2Pass;
  wmaSelect = other.wmaSelect;
  VOL = other.VOL;
}

void CAudioInfo::Load() {
  EncType = ProfileGetInt(kSection, "EncType", 1);
  cbr_bps = ProfileGetInt(kSection, "cbr_bps", 160);
  vbr = ProfileGetInt(kSection, "vbr", 0);
  Qual = ProfileGetInt(kSection, "Qual", 0);
  vbr_bps = ProfileGetInt(kSection, "vbr_bps", 160);
  wma7 = ProfileGetInt(kSection, "wma7", 24);
  wma4 = ProfileGetInt(kSection, "wma4", 11);
  wmaPRX = ProfileGetString(kSection, "wmaPRX", "");
  wma2Pass = ProfileGetInt(kSection, "wma2Pass", 0);
  wmaSelect = ProfileGetInt(kSection, "wmaSelect", 1);
  VOL = ProfileGetInt(kSection, "VOL", 100);
}

void CAudioInfo::Save() const {
  // Failing writes are not noticed: the record in memory keeps its values either way.
  ProfileWriteInt(kSection, "EncType", EncType);
  ProfileWriteInt(kSection, "cbr_bps", cbr_bps);
  ProfileWriteInt(kSection, "vbr", vbr);
  ProfileWriteInt(kSection, "Qual", Qual);
  ProfileWriteInt(kSection, "vbr_bps", vbr_bps);
  ProfileWriteInt(kSection, "wma7", wma7);
  ProfileWriteInt(kSection, "wma4", wma4);
  ProfileWriteString(kSection, "wmaPRX", wmaPRX);
  ProfileWriteInt(kSection, "wma2Pass", wma2Pass);
  ProfileWriteInt(kSection, "wmaSelect", wmaSelect);
  ProfileWriteInt(kSection, "VOL", VOL);
}

void CAudioInfo::ApplyErrorHint(int errorNumber) {
  if (errorNumber == kErrorNeedsTwoPasses)
    wma2Pass = 1;
  else if (errorNumber == kErrorVbrStartFailed)
    wma2Pass = 0;
}
