#pragma once
// Internals of the Windows Media stand-in shared by the profile manager and the writer.

#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/cunknown.h"
#include "platform/wmf/wmsdk.h"

namespace wmf {

inline constexpr WORD WAVE_FORMAT_MSAUDIO1 = 0x0160;  // WMA version 1 (FFmpeg's wmav1)
inline constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x0161;  // WMA version 2 (FFmpeg's wmav2)
// FFmpeg's WMA encoders refuse lower bit rates; streams nominally below are written at this rate.
inline constexpr DWORD kMinEncodedBitrate = 24000;

// Hands a new object of the layer out through an out parameter, with its first reference.
template <class T, class I>
HRESULT HandOut(T* object, I** out) {
  object->AddRef();
  *out = object;
  return S_OK;
}

enum class VbrMode {
  kConstant,  // constant bit rate: one pass
  kQuality,   // variable bit rate by quality: one pass
  kBitrate,   // variable bit rate by bit rate (also peak-constrained): needs a preprocessing pass
};

struct StreamInfo {
  GUID majorType = GUID_NULL;
  WORD number = 0;
  std::u16string name;
  std::u16string inputName;
  // Audio streams.
  WORD formatTag = 0;
  WORD channels = 0;
  DWORD rate = 0;
  DWORD bitrate = 0;  // as the profile states it
  VbrMode vbr = VbrMode::kConstant;
  // Video streams: the profile's video description is kept, not interpreted.
  std::vector<BYTE> videoFormat;

  bool IsAudio() const { return majorType == MEDIATYPE_Audio; }
  DWORD EncodedBitrate() const {
    return bitrate < kMinEncodedBitrate ? kMinEncodedBitrate : bitrate;
  }
};

struct ProfileData {
  WMT_VERSION version = WMT_VER_7_0;
  std::u16string name;
  std::vector<StreamInfo> streams;
};

class Profile final : public CUnknown, public IWMProfile {
 public:
  explicit Profile(std::shared_ptr<const ProfileData> data)
      : CUnknown("Profile"), data_(std::move(data)) {}
  const ProfileData& Data() const { return *data_; }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT GetVersion(WMT_VERSION* version) override;
  HRESULT GetName(WCHAR* name, DWORD* length) override;
  HRESULT GetStreamCount(DWORD* count) override;
  HRESULT GetStream(DWORD index, IWMStreamConfig** config) override;

 private:
  std::shared_ptr<const ProfileData> data_;
};

// The media type record with its format bytes, owned.
class MediaTypeCopy {
 public:
  MediaTypeCopy() = default;
  explicit MediaTypeCopy(const WM_MEDIA_TYPE& type) { Assign(type); }
  void Assign(const WM_MEDIA_TYPE& type);
  const WM_MEDIA_TYPE& Type() const { return type_; }
  const std::vector<BYTE>& Format() const { return format_; }
  // The two-call copy-out of IWMMediaProps::GetMediaType.
  HRESULT CopyOut(WM_MEDIA_TYPE* out, DWORD* size) const;
  MediaTypeCopy(const MediaTypeCopy& o) { Assign(o.type_); }
  MediaTypeCopy& operator=(const MediaTypeCopy& o) {
    if (this != &o) Assign(o.type_);
    return *this;
  }

 private:
  WM_MEDIA_TYPE type_{};
  std::vector<BYTE> format_;
};

// The media type a stream of a profile describes (the compressed format for audio).
MediaTypeCopy StreamMediaType(const StreamInfo& stream);
// The PCM input type a writer offers for an audio stream before the caller sets its own.
MediaTypeCopy DefaultInputType(const StreamInfo& stream);

// The system profile list of a version; empty for versions this layer has none of.
const std::vector<std::shared_ptr<const ProfileData>>& SystemProfiles(WMT_VERSION version);

// Reads the profile XML; null when it is malformed or describes nothing the writer can encode.
std::shared_ptr<const ProfileData> ParseProfileXml(const std::u16string& text);

// Helper for the two-call text copies: length in characters, terminating zero included.
template <class Len>
HRESULT CopyOutText(const std::u16string& text, WCHAR* out, Len* length) {
  if (!length) return E_POINTER;
  const auto needed = static_cast<Len>(text.size() + 1);
  if (!out) {
    *length = needed;
    return S_OK;
  }
  if (*length < needed) {
    *length = needed;
    return E_INVALIDARG;
  }
  text.copy(out, text.size());
  out[text.size()] = 0;
  *length = needed;
  return S_OK;
}

}  // namespace wmf
