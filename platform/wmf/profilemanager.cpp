// Profiles, their streams, the system profile lists and the profile manager.

#include <cstring>

#include "platform/wmf/wmfobjects.h"

namespace wmf {

namespace {

// Turns profile data into COM objects. A manager makes a Profile from XML text or from an index
// into the built-in list for its selected version, the Profile makes one StreamConfig per request
// for a stream, and StreamMediaType rebuilds the format record from the stream's fields. The
// ProfileData behind a Profile is const and shared, so loading the same list entry twice copies
// nothing. A media type leaves through MediaTypeCopy, which first owns the format bytes and then
// lays them out in the caller's block.
class StreamConfig final : public CUnknown, public IWMStreamConfig, public IWMMediaProps {
 public:
  explicit StreamConfig(const StreamInfo& stream) : CUnknown("StreamConfig"), stream_(stream) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    // IUnknown has to be tied to one of the two bases, because both derive from it and COM expects
    // the same pointer for every IUnknown query.
    return AnswerQueryInterface(
        iid, object,
        {{{IID_IUnknown, IID_IWMStreamConfig}, static_cast<IWMStreamConfig*>(this)},
         {{IID_IWMMediaProps}, static_cast<IWMMediaProps*>(this)}});
  }
  HRESULT GetStreamType(GUID* type) override {
    if (!type) return E_POINTER;
    *type = stream_.majorType;
    return S_OK;
  }
  HRESULT GetStreamNumber(WORD* number) override {
    if (!number) return E_POINTER;
    *number = stream_.number;
    return S_OK;
  }
  HRESULT GetBitrate(DWORD* bitrate) override {
    if (!bitrate) return E_POINTER;
    *bitrate = stream_.bitrate;
    return S_OK;
  }
  HRESULT GetType(GUID* type) override { return GetStreamType(type); }
  // Callers ask twice: with a null type to learn the size, then with a block of that size. The
  // type is rebuilt from stream_ each time.
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    return StreamMediaType(stream_).CopyOut(type, size);
  }
  // A loaded profile is not edited through this layer.
  HRESULT SetMediaType(WM_MEDIA_TYPE*) override { return E_NOTIMPL; }

 private:
  // A copy of its own, so the configuration stays usable after the Profile that made it is
  // released.
  StreamInfo stream_;
};

class ProfileManager final : public CUnknown, public IWMProfileManager2 {
 public:
  ProfileManager() : CUnknown("ProfileManager") {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    return AnswerQueryInterface(iid, object,
                                {{{IID_IUnknown, IID_IWMProfileManager, IID_IWMProfileManager2},
                                  static_cast<IWMProfileManager2*>(this)}});
  }

  // The result is cleared before parsing, so a failed load leaves null and not a stale pointer.
  // Text the parser refuses, including a well-formed profile whose audio cannot be encoded, gives
  // E_INVALIDARG.
  HRESULT LoadProfileByData(const WCHAR* profile, IWMProfile** result) override {
    if (!profile || !result) return E_POINTER;
    *result = nullptr;
    auto data = ParseProfileXml(std::u16string(profile));
    if (!data) return E_INVALIDARG;
    return HandOut(new Profile(std::move(data)), result);
  }

  HRESULT GetSystemProfileCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(SystemProfiles(version_).size());
    return S_OK;
  }

  HRESULT LoadSystemProfile(DWORD index, IWMProfile** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    const auto& list = SystemProfiles(version_);
    // The index counts from zero within the list of the current version: 0 to 10 for version 4.0,
    // 0 to 23 for 7.0. The same index names another profile after SetSystemProfileVersion.
    if (index >= list.size()) return E_INVALIDARG;
    return HandOut(new Profile(list[index]), result);
  }

  HRESULT GetSystemProfileVersion(WMT_VERSION* version) override {
    if (!version) return E_POINTER;
    *version = version_;
    return S_OK;
  }

  HRESULT SetSystemProfileVersion(WMT_VERSION version) override {
    // Only versions with a built-in list are accepted, so version_ never selects the empty one. A
    // refused version leaves the current choice in place.
    if (version != WMT_VER_4_0 && version != WMT_VER_7_0) return E_INVALIDARG;
    version_ = version;
    return S_OK;
  }

 private:
  WMT_VERSION version_ = WMT_VER_7_0;
};

// The rows in SystemProfiles fill these fields by position: bits per second, hertz, channels.
struct SystemEntry {
  DWORD bitrate;
  DWORD rate;
  WORD channels;
};

std::u16string ProfileName(WMT_VERSION version, const SystemEntry& e) {
  // Working in tenths keeps one decimal without floating point: 6500 gives 65, written "6.5",
  // while 64000 gives 640, written "64".
  const int kbps10 = static_cast<int>(e.bitrate / 100);  // tenths of kbit/s
  std::string text = version == WMT_VER_4_0 ? "Windows Media Audio V4 " : "Windows Media Audio V7 ";
  text += std::to_string(kbps10 / 10);
  if (kbps10 % 10) text += "." + std::to_string(kbps10 % 10);
  text += " kbps, " + std::to_string(e.rate / 1000);
  // The rate is cut to one decimal, and a zero decimal is dropped: 44100 gives "44.1", but 22050
  // leaves 50, below 100, and gives "22".
  if (e.rate % 1000 >= 100) text += "." + std::to_string(e.rate % 1000 / 100);
  text += " kHz, ";
  text += e.channels == 1 ? "mono" : "stereo";
  // Widening unit by unit is correct only because the text is plain ASCII.
  return std::u16string(text.begin(), text.end());
}

std::vector<std::shared_ptr<const ProfileData>> MakeList(WMT_VERSION version, WORD formatTag,
                                                         std::initializer_list<SystemEntry> rows) {
  std::vector<std::shared_ptr<const ProfileData>> list;
  for (const SystemEntry& e : rows) {
    auto data = std::make_shared<ProfileData>();
    data->version = version;
    data->name = ProfileName(version, e);
    StreamInfo s;
    s.majorType = MEDIATYPE_Audio;
    s.number = 1;
    s.name = u"Audio Stream";
    s.inputName = u"Audio";
    s.formatTag = formatTag;
    s.channels = e.channels;
    s.rate = e.rate;
    s.bitrate = e.bitrate;
    data->streams.push_back(std::move(s));
    // From here the data is reachable only as const, which lets many Profile objects share it.
    list.push_back(std::move(data));
  }
  return list;
}

}  // namespace

// ---- Profile
// --------------------------------------------------------------------------------------

HRESULT Profile::NonDelegatingQueryInterface(REFIID iid, void** object) {
  return AnswerQueryInterface(iid, object,
                              {{{IID_IUnknown, IID_IWMProfile}, static_cast<IWMProfile*>(this)}});
}

HRESULT Profile::GetVersion(WMT_VERSION* version) {
  if (!version) return E_POINTER;
  *version = data_->version;
  return S_OK;
}

HRESULT Profile::GetName(WCHAR* name, DWORD* length) {
  return CopyOutText(data_->name, name, length);
}

HRESULT Profile::GetStreamCount(DWORD* count) {
  if (!count) return E_POINTER;
  *count = static_cast<DWORD>(data_->streams.size());
  return S_OK;
}

HRESULT Profile::GetStream(DWORD index, IWMStreamConfig** config) {
  if (!config) return E_POINTER;
  *config = nullptr;
  // This is a zero-based position, not the stream number: a system profile's only stream has index
  // 0 and number 1.
  if (index >= data_->streams.size()) return E_INVALIDARG;
  return HandOut(new StreamConfig(data_->streams[index]), config);
}

// ---- media types
// ----------------------------------------------------------------------------------

void MediaTypeCopy::Assign(const WM_MEDIA_TYPE& type) {
  type_ = type;
  // The pointer is dropped because no reference is taken on the object behind it.
  type_.pUnk = nullptr;
  // Pointer and length must both be given; if either is missing, both are cleared so that they
  // agree.
  if (type.pbFormat && type.cbFormat > 0) {
    format_.assign(type.pbFormat, type.pbFormat + type.cbFormat);
  } else {
    format_.clear();
    type_.cbFormat = 0;
  }
  // Set after the assignment, which may move the buffer. The pointer must refer to format_, not to
  // the caller's bytes.
  type_.pbFormat = format_.empty() ? nullptr : format_.data();
}

// Header and format go into one block, the format directly behind the header. On entry size is the
// room available, on return the bytes needed; when the room is too small, out is left untouched.
HRESULT MediaTypeCopy::CopyOut(WM_MEDIA_TYPE* out, DWORD* size) const {
  if (!size) return E_POINTER;
  const auto needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + format_.size());
  if (!out) {
    *size = needed;
    return S_OK;
  }
  if (*size < needed) {
    *size = needed;
    return E_INVALIDARG;
  }
  *out = type_;
  BYTE* tail = reinterpret_cast<BYTE*>(out) + sizeof(WM_MEDIA_TYPE);
  if (!format_.empty()) std::memcpy(tail, format_.data(), format_.size());
  // The copied header still points into this object's buffer, so it is redirected to the bytes in
  // the caller's block.
  out->pbFormat = format_.empty() ? nullptr : tail;
  *size = needed;
  return S_OK;
}

MediaTypeCopy StreamMediaType(const StreamInfo& stream) {
  WM_MEDIA_TYPE t{};
  t.majortype = stream.majorType;
  if (!stream.IsAudio()) {
    t.formattype = WMFORMAT_VideoInfo;
    t.bTemporalCompression = TRUE;
    t.cbFormat = static_cast<ULONG>(stream.videoFormat.size());
    t.pbFormat = const_cast<BYTE*>(stream.videoFormat.data());
    return MediaTypeCopy(t);
  }
  WAVEFORMATEX wf{};
  wf.wFormatTag = stream.formatTag;
  wf.nChannels = stream.channels;
  wf.nSamplesPerSec = stream.rate;
  // Whole bytes only: 128000 gives 16000, but 6500 gives 812, which is 6496 bits. GetBitrate still
  // reports the exact figure.
  wf.nAvgBytesPerSec = stream.bitrate / 8;
  wf.nBlockAlign = 1;
  wf.wBitsPerSample = 16;
  t.subtype =
      stream.formatTag == WAVE_FORMAT_MSAUDIO1 ? WMMEDIASUBTYPE_MSAudio1 : WMMEDIASUBTYPE_WMAudioV2;
  t.bFixedSizeSamples = TRUE;
  t.lSampleSize = 1;
  t.formattype = WMFORMAT_WaveFormatEx;
  t.cbFormat = sizeof wf;
  // wf is local, so its bytes must be copied before this function returns; MediaTypeCopy keeps
  // them in format_.
  t.pbFormat = reinterpret_cast<BYTE*>(&wf);
  return MediaTypeCopy(t);
}

MediaTypeCopy DefaultInputType(const StreamInfo& stream) {
  if (!stream.IsAudio()) {
    // No format until the caller gives one.
    WM_MEDIA_TYPE t{};
    t.majortype = stream.majorType;
    t.formattype = WMFORMAT_VideoInfo;
    return MediaTypeCopy(t);
  }
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = stream.channels;
  wf.nSamplesPerSec = stream.rate;
  wf.wBitsPerSample = 16;
  // Two bytes per 16-bit sample. The byte rate below depends on this value: 44100 Hz stereo gives
  // 4 and then 176400.
  wf.nBlockAlign = static_cast<WORD>(stream.channels * 2);
  wf.nAvgBytesPerSec = stream.rate * wf.nBlockAlign;
  WM_MEDIA_TYPE t{};
  t.majortype = MEDIATYPE_Audio;
  t.subtype = WMMEDIASUBTYPE_PCM;
  t.bFixedSizeSamples = TRUE;
  t.lSampleSize = wf.nBlockAlign;
  t.formattype = WMFORMAT_WaveFormatEx;
  t.cbFormat = sizeof wf;
  t.pbFormat = reinterpret_cast<BYTE*>(&wf);
  return MediaTypeCopy(t);
}

// ---- system profiles
// ------------------------------------------------------------------------------

// The documented list (PROFILES.md): the entries the WMA settings offer carry the bit rates and
// channels of its labels; the others are further choices.
const std::vector<std::shared_ptr<const ProfileData>>& SystemProfiles(WMT_VERSION version) {
  // Both lists are built on the first call, whichever version is asked for, and live until the
  // program ends, so returned references stay valid. Row order is part of the interface: the row
  // marked 1 is index 0, and inserting a row shifts the indexes after it.
  static const std::vector<std::shared_ptr<const ProfileData>> v4 =
      MakeList(WMT_VER_4_0, WAVE_FORMAT_MSAUDIO1,
               {
                   {24000, 22050, 1},   // 1
                   {32000, 22050, 1},   // 2
                   {48000, 32000, 2},   // 3
                   {6500, 8000, 1},     // 4
                   {16000, 16000, 1},   // 5
                   {20000, 22050, 1},   // 6
                   {20000, 22050, 2},   // 7
                   {32000, 22050, 2},   // 8
                   {64000, 44100, 2},   // 9
                   {96000, 44100, 2},   // 10
                   {128000, 44100, 2},  // 11
               });
  static const std::vector<std::shared_ptr<const ProfileData>> v7 =
      MakeList(WMT_VER_7_0, WAVE_FORMAT_WMAUDIO2,
               {
                   {24000, 16000, 1},   // 1
                   {32000, 22050, 1},   // 2
                   {48000, 44100, 1},   // 3
                   {64000, 44100, 1},   // 4
                   {24000, 16000, 2},   // 5
                   {32000, 32000, 2},   // 6
                   {40000, 32000, 2},   // 7
                   {48000, 44100, 2},   // 8
                   {80000, 44100, 2},   // 9
                   {128000, 48000, 2},  // 10
                   {160000, 44100, 2},  // 11
                   {160000, 48000, 2},  // 12
                   {192000, 44100, 2},  // 13
                   {192000, 48000, 2},  // 14
                   {256000, 44100, 2},  // 15
                   {320000, 48000, 2},  // 16
                   {6500, 8000, 1},     // 17
                   {20000, 22050, 1},   // 18
                   {20000, 22050, 2},   // 19
                   {32000, 22050, 2},   // 20
                   {48000, 32000, 2},   // 21
                   {64000, 44100, 2},   // 22
                   {96000, 44100, 2},   // 23
                   {128000, 44100, 2},  // 24
               });
  static const std::vector<std::shared_ptr<const ProfileData>> none;
  switch (version) {
    case WMT_VER_4_0:
      return v4;
    case WMT_VER_7_0:
      return v7;
    // An unlisted version yields an empty list, which callers can count and index-check like the
    // others.
    default:
      return none;
  }
}

HRESULT WMCreateProfileManager(IWMProfileManager** manager) {
  if (!manager) return E_POINTER;
  // Each manager keeps its own version choice, starting at 7.0.
  return HandOut(new ProfileManager, manager);
}

}  // namespace wmf
