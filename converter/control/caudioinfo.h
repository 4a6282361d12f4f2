#pragma once
// The encoding settings record: MP3, WMA and volume settings, kept in the profile section "DATA",
// one value per field under the field's name.

#include <string>

class CAudioInfo {
 public:
  // The master record saves itself when it is destroyed; a copy never writes anything.
  enum class Role { Copy, Master };

  // Loads itself from the profile.
  explicit CAudioInfo(Role role = Role::Copy);
  // Copies the fields only; the new record is a copy and the profile is not touched.
  CAudioInfo(const CAudioInfo& other);
  // Copies the fields only; the record keeps its role.
  CAudioInfo& operator=(const CAudioInfo& other);
  virtual ~CAudioInfo();

  // Every field from "DATA", the field's default when its value is missing.
  void Load();
  // Every field to "DATA" in one replacement of the stored file; nothing is written when the
  // store holds these values already.
  void Save() const;
  // The WMA writer demanded the other mode: 814 turns two-pass encoding on, 810 turns it off.
  void ApplyErrorHint(int errorNumber);

  bool IsMaster() const { return m_role == Role::Master; }

  // Fields, named after their profile values. No range is checked anywhere: a value is used as
  // it is stored.
  int EncType = 1;     // MP3 channel mode 0..4
  int cbr_bps = 160;   // MP3 constant bit rate, kbit/s
  int vbr = 0;         // MP3 variable bit rate on
  int Qual = 0;        // MP3 VBR quality, 0 best
  int vbr_bps = 160;   // MP3 variable bit rate, kbit/s
  int wma7 = 24;       // 1-based version 7 system profile
  int wma4 = 11;       // 1-based version 4 system profile
  std::string wmaPRX;  // PRX profile file
  int wma2Pass = 0;    // two passes for PRX profiles
  int wmaSelect = 1;   // 0 version 4, 1 version 7, 2 PRX file
  int VOL = 100;       // output volume, percent

 private:
  struct Defaults {};
  // The in-class defaults, without loading.
  explicit CAudioInfo(Defaults) : m_role(Role::Copy) {}
  void CopyFields(const CAudioInfo& other);

  Role m_role;
};
