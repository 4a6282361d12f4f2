#include "converter/control/caudioinfo.h"

#include <utility>
#include <variant>
#include <vector>

#include "common/cinicreate.h"
#include "foundation/errornumbers.h"

namespace {

constexpr const char* kSection = "DATA";

// Every field with its value's name, in the record's order: the one list that Load and Save go
// through.
struct Field {
  const char* name;
  std::variant<int CAudioInfo::*, std::string CAudioInfo::*> member;
};
const Field kFields[] = {
    {"EncType", &CAudioInfo::EncType},   {"cbr_bps", &CAudioInfo::cbr_bps},
    {"vbr", &CAudioInfo::vbr},           {"Qual", &CAudioInfo::Qual},
    {"vbr_bps", &CAudioInfo::vbr_bps},   {"wma7", &CAudioInfo::wma7},
    {"wma4", &CAudioInfo::wma4},         {"wmaPRX", &CAudioInfo::wmaPRX},
    {"wma2Pass", &CAudioInfo::wma2Pass}, {"wmaSelect", &CAudioInfo::wmaSelect},
    {"VOL", &CAudioInfo::VOL},
};

}  // namespace

CAudioInfo::CAudioInfo(Role role) : m_role(role) {
  Load();
}

// Taking over the Master role would make both records save, and the one destroyed last would win.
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
  for (const Field& field : kFields)
    std::visit([&](auto member) { this->*member = other.*member; }, field.member);
}

void CAudioInfo::Load() {
  // A record that has not loaded itself holds the defaults.
  const CAudioInfo defaults(Defaults{});
  for (const Field& field : kFields) {
    if (const auto* number = std::get_if<int CAudioInfo::*>(&field.member))
      this->** number = ProfileGetInt(kSection, field.name, defaults.**number);
    else {
      const auto text = std::get<std::string CAudioInfo::*>(field.member);
      this->*text = ProfileGetString(kSection, field.name, defaults.*text);
    }
  }
}

void CAudioInfo::Save() const {
  // One replacement of the stored file with every field, so that a crash cannot leave half a
  // record, and none when the store holds these values already. Failing writes are not noticed:
  // the record in memory keeps its values either way.
  std::vector<std::pair<std::string, RegistryValue>> values;
  for (const Field& field : kFields) {
    if (const auto* number = std::get_if<int CAudioInfo::*>(&field.member))
      values.emplace_back(field.name, static_cast<DWORD>(this->**number));
    else
      values.emplace_back(field.name, this->*std::get<std::string CAudioInfo::*>(field.member));
  }
  ProfileWriteValues(kSection, values);
}

// Changes memory only; other error numbers leave the record alone. The conversion job passes
// wma2Pass on only when wmaSelect is 2.
void CAudioInfo::ApplyErrorHint(int errorNumber) {
  if (errorNumber == kErrorNeedsTwoPasses)
    wma2Pass = 1;
  else if (errorNumber == kErrorVbrStartFailed)
    wma2Pass = 0;
}
