/*
 * Checks the two ways of getting a profile from the profile manager: by index from the built-in
 * list of a version, and by parsing profile XML handed over as UTF-16. The version set through the
 * second manager interface selects the list that counting and loading then use, so it is set
 * before either. The XML tests put their texts together from small string builders, vary one
 * detail at a time and load the result. What was loaded is read back through the stream
 * interfaces, or from the concrete profile class where those do not show a value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/wmf/wmfobjects.h"
#include "platform/wmf/wmsdk.h"

using namespace wmf;

namespace {

// Both pointers lead to the same manager object, so a version set through m2 decides what m counts
// and loads. The checks are EXPECT_ because gtest's ASSERT_ macros return from the function and
// cannot stand in a constructor; the same holds for the helpers below that return a value.
struct Manager {
  Manager() {
    IWMProfileManager* raw = nullptr;
    EXPECT_EQ(WMCreateProfileManager(&raw), S_OK);
    m = ComPtr<IWMProfileManager>::Adopt(raw);
    IWMProfileManager2* raw2 = nullptr;
    EXPECT_EQ(m->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&raw2)), S_OK);
    m2 = ComPtr<IWMProfileManager2>::Adopt(raw2);
  }
  ComPtr<IWMProfileManager> m;
  ComPtr<IWMProfileManager2> m2;
};

// The profile the text gives, which must load when `loads` and else be refused with nothing
// given back.
ComPtr<IWMProfile> LoadOrRefuse(Manager& mgr, const std::u16string& text, bool loads) {
  // Starts out null so that the check after a refusal can tell whether a pointer was written.
  IWMProfile* raw = nullptr;
  const HRESULT hr = mgr.m->LoadProfileByData(text.c_str(), &raw);
  // Taken over before the checks, so that an object handed out against expectation is still
  // released; raw stays usable for the comparison below.
  auto profile = ComPtr<IWMProfile>::Adopt(raw);
  if (loads) {
    EXPECT_EQ(hr, S_OK);
  } else {
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(raw, nullptr);
  }
  return profile;
}

// What a stream reports about itself. The fields start as zero, so a stream without a wave format
// fails the comparisons on tag and channels instead of giving stray values.
struct AudioFormat {
  GUID major{};
  DWORD bitrate = 0;
  WAVEFORMATEX wf{};
};

// Reads the stream at a 0-based index: major type and bit rate come from the stream configuration,
// the wave format from the media type behind its IWMMediaProps interface.
AudioFormat StreamFormat(IWMProfile* profile, DWORD index) {
  AudioFormat out;
  IWMStreamConfig* raw = nullptr;
  EXPECT_EQ(profile->GetStream(index, &raw), S_OK);
  auto config = ComPtr<IWMStreamConfig>::Adopt(raw);
  EXPECT_EQ(config->GetStreamType(&out.major), S_OK);
  EXPECT_EQ(config->GetBitrate(&out.bitrate), S_OK);
  IWMMediaProps* props = nullptr;
  EXPECT_EQ(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)), S_OK);
  auto hold = ComPtr<IWMMediaProps>::Adopt(props);
  DWORD size = 0;
  // The first call, with a null record, only asks for the size of the record and its format bytes
  // together.
  EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
  std::vector<BYTE> block(size);
  // The record lies at the start of the block and its pbFormat points at bytes that follow it
  // there, so the block has to live until the copy below is made.
  auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
  EXPECT_EQ(props->GetMediaType(mt, &size), S_OK);
  // Only a wave format of at least the fixed size is copied. Codec bytes that follow the fixed
  // part are left behind.
  if (mt->formattype == WMFORMAT_WaveFormatEx && mt->cbFormat >= sizeof out.wf) {
    std::memcpy(&out.wf, mt->pbFormat, sizeof out.wf);
  }
  return out;
}

// One expected row. In the table below the 4.0 rows run from 4 to 11 and the 7.0 rows from 17 to
// 24, so both groups end at the last profile of their version.
struct Entry {
  WMT_VERSION version;
  DWORD index;  // 1-based, as the WMA settings store it
  DWORD bitrate;
  WORD channels;
};

// The bit rates and channels the WMA settings' labels name.
constexpr Entry kDialogEntries[] = {
    {WMT_VER_4_0, 4, 6500, 1},    {WMT_VER_4_0, 5, 16000, 1},   {WMT_VER_4_0, 6, 20000, 1},
    {WMT_VER_4_0, 7, 20000, 2},   {WMT_VER_4_0, 8, 32000, 2},   {WMT_VER_4_0, 9, 64000, 2},
    {WMT_VER_4_0, 10, 96000, 2},  {WMT_VER_4_0, 11, 128000, 2}, {WMT_VER_7_0, 17, 6500, 1},
    {WMT_VER_7_0, 18, 20000, 1},  {WMT_VER_7_0, 19, 20000, 2},  {WMT_VER_7_0, 20, 32000, 2},
    {WMT_VER_7_0, 21, 48000, 2},  {WMT_VER_7_0, 22, 64000, 2},  {WMT_VER_7_0, 23, 96000, 2},
    {WMT_VER_7_0, 24, 128000, 2},
};

TEST(SystemProfiles, DialogEntriesCarryTheirLabels) {
  Manager mgr;
  for (const Entry& e : kDialogEntries) {
    // The major version sits in the high 16 bits: 0x00070000 >> 16 prints as 7.
    SCOPED_TRACE("version " + std::to_string(e.version >> 16) + " entry " +
                 std::to_string(e.index));
    // Has to come before the load, as an index means something only within the selected version's
    // list: entry 17 exists for 7.0 but not among the 11 profiles of 4.0.
    ASSERT_EQ(mgr.m2->SetSystemProfileVersion(e.version), S_OK);
    IWMProfile* raw = nullptr;
    // The stored index counts from 1 and the manager from 0, so entry 24 loads index 23.
    ASSERT_EQ(mgr.m->LoadSystemProfile(e.index - 1, &raw), S_OK);
    auto profile = ComPtr<IWMProfile>::Adopt(raw);
    WMT_VERSION v{};
    ASSERT_EQ(profile->GetVersion(&v), S_OK);
    EXPECT_EQ(v, e.version);
    DWORD streams = 0;
    ASSERT_EQ(profile->GetStreamCount(&streams), S_OK);
    ASSERT_EQ(streams, 1u);
    const AudioFormat f = StreamFormat(profile.Get(), 0);
    EXPECT_EQ(f.major, MEDIATYPE_Audio);
    // The rate the profile states, even below what is encoded: 6500 is expected here, although
    // StreamInfo::EncodedBitrate would raise it to 24000.
    EXPECT_EQ(f.bitrate, e.bitrate);
    EXPECT_EQ(f.wf.nChannels, e.channels);
    EXPECT_EQ(f.wf.wFormatTag, e.version == WMT_VER_4_0 ? 0x160 : 0x161);
    // The table holds no sample rates, so only the range is checked.
    EXPECT_GE(f.wf.nSamplesPerSec, 8000u);
    EXPECT_LE(f.wf.nSamplesPerSec, 48000u);
  }
}

TEST(SystemProfiles, CountsVersionsAndRange) {
  Manager mgr;
  WMT_VERSION v{};
  ASSERT_EQ(mgr.m2->GetSystemProfileVersion(&v), S_OK);
  // A new manager starts at 7.0 without any version having been set.
  EXPECT_EQ(v, WMT_VER_7_0);
  for (auto [version, count] : {std::pair{WMT_VER_4_0, 11u}, std::pair{WMT_VER_7_0, 24u}}) {
    ASSERT_EQ(mgr.m2->SetSystemProfileVersion(version), S_OK);
    DWORD n = 0;
    ASSERT_EQ(mgr.m->GetSystemProfileCount(&n), S_OK);
    EXPECT_EQ(n, count);
    IWMProfile* p = nullptr;
    // The count itself is the first index past the end: 11 for 4.0 and 24 for 7.0.
    EXPECT_EQ(mgr.m->LoadSystemProfile(count, &p), E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mgr.m->LoadSystemProfile(0xFFFFFFFFu, &p), E_INVALIDARG);  // index 0 minus 1
  }
  // 8.0 is a named version constant, yet there is no list to select for it.
  EXPECT_EQ(mgr.m2->SetSystemProfileVersion(WMT_VER_8_0), E_INVALIDARG);
  void* other = nullptr;
  EXPECT_EQ(mgr.m->QueryInterface(IID_IWMWriter, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST(SystemProfiles, NameInTwoCalls) {
  Manager mgr;
  IWMProfile* raw = nullptr;
  // Index 23 is the last 7.0 profile. No version is set first because 7.0 is the default.
  ASSERT_EQ(mgr.m->LoadSystemProfile(23, &raw), S_OK);
  auto profile = ComPtr<IWMProfile>::Adopt(raw);
  DWORD length = 0;
  ASSERT_EQ(profile->GetName(nullptr, &length), S_OK);
  // Filled with question marks so that characters the second call fails to write show in the
  // comparison.
  std::u16string name(length, u'?');
  // The name has 49 characters, so length is 50 with the terminating zero and this is 49: room for
  // the text but not for the zero, which must be refused. A separate variable keeps length intact
  // for the next call.
  DWORD tooShort = length - 1;
  EXPECT_EQ(profile->GetName(name.data(), &tooShort), E_INVALIDARG);
  ASSERT_EQ(profile->GetName(name.data(), &length), S_OK);
  // Drops the terminating zero, which std::u16string would otherwise compare as a character.
  name.resize(length - 1);
  EXPECT_EQ(name, u"Windows Media Audio V7 128 kbps, 44.1 kHz, stereo");
}

// Turns each byte into one UTF-16 unit, which is right for ASCII only; names with other characters
// are written as u"" literals instead.
std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Builds one stream element: attrs goes into the streamconfig tag, wfx into the waveformatex tag.
// Stream number 1, bit rate 64000 and the 0161 subtype are fixed, so a wfx with another tag or
// byte rate disagrees with them, and the tests rely on the wfx values winning.
std::string AudioStream(const std::string& attrs, const std::string& wfx) {
  return "<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
         "bitrate=\"64000\" " +
         attrs +
         "><wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\" "
         "bfixedsizesamples=\"1\"><waveformatex " +
         wfx + "/></wmmediatype></streamconfig>";
}

// 353 is 0x161 in decimal. The 16000 bytes per second make 128000 bits per second, unlike the
// 64000 in the streamconfig tag, so a test can tell which one was used.
const std::string kStereo =
    "wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"44100\" nAvgBytesPerSec=\"16000\" "
    "nBlockAlign=\"5945\" wBitsPerSample=\"16\" codecdata=\"008800000F0036B30000\"";
// Numbered 2 so that it can follow the audio stream in one profile.
const std::string kVideo =
    "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\">"
    "<wmmediatype subtype=\"{33564D57-0000-0010-8000-00AA00389B71}\"><videoinfoheader "
    "dwbitrate=\"250000\"><bitmapinfoheader biwidth=\"320\" biheight=\"240\"/></videoinfoheader>"
    "</wmmediatype></streamconfig>";

// Version 589824 is 0x00090000, WMT_VER_9_0: a profile given as text may carry a version that has
// no system list. This function hides the class of the same name, hence the wmf::Profile in the
// casts.
std::string Profile(const std::string& body) {
  return "<profile version=\"589824\" storageformat=\"1\" name=\"Mine\" description=\"\">" + body +
         "</profile>";
}

TEST(PrxProfiles, AudioStreamFromTheFormatRecord) {
  Manager mgr;
  // With a byte order mark and an XML declaration, as profile editors save them.
  const std::u16string text =
      u"\xFEFF" + Wide("<?xml version=\"1.0\"?>\n" + Profile(AudioStream("", kStereo)));
  IWMProfile* raw = nullptr;
  ASSERT_EQ(mgr.m->LoadProfileByData(text.c_str(), &raw), S_OK);
  auto profile = ComPtr<IWMProfile>::Adopt(raw);
  const AudioFormat f = StreamFormat(profile.Get(), 0);
  EXPECT_EQ(f.wf.wFormatTag, 0x161);
  EXPECT_EQ(f.wf.nChannels, 2);
  EXPECT_EQ(f.wf.nSamplesPerSec, 44100u);
  // Eight times nAvgBytesPerSec, not the 64000 of the bitrate attribute.
  EXPECT_EQ(f.bitrate, 128000u);  // 16000 bytes per second
  // IWMProfile has no call for the variable bit rate mode, so it is read from the concrete class.
  // The reference is good only while profile holds the object.
  const auto& data = dynamic_cast<wmf::Profile*>(profile.Get())->Data();
  EXPECT_EQ(data.streams[0].vbr, VbrMode::kConstant);
  EXPECT_EQ(data.name, u"Mine");
}

// vbr and streams are looked at only when loads is true; the refused cases fill them with {} and
// 0.
struct PrxCase {
  const char* what;
  std::string text;
  bool loads;
  VbrMode vbr;
  size_t streams;
};

TEST(PrxProfiles, AcceptedAndRefused) {
  // Has no nBlockAlign, wBitsPerSample or codecdata, and must load without them.
  const std::string mono8k =
      "wFormatTag=\"0x160\" nChannels=\"1\" nSamplesPerSec=\"8000\" nAvgBytesPerSec=\"2000\"";
  // With vbrenabled set, the quality decides the mode: 90 gives kQuality, while 0, or a bitratemax
  // without a quality, gives kBitrate. The malformed text is cut after 120 characters, in the
  // middle of the streamconfig tag.
  const PrxCase cases[] = {
      {"wma1 mono, hexadecimal tag", Profile(AudioStream("", mono8k)), true, VbrMode::kConstant, 1},
      {"bit-rate vbr", Profile(AudioStream("vbrenabled=\"1\" vbrquality=\"0\"", kStereo)), true,
       VbrMode::kBitrate, 1},
      {"peak-constrained vbr",
       Profile(AudioStream("vbrenabled=\"1\" bitratemax=\"192000\"", kStereo)), true,
       VbrMode::kBitrate, 1},
      {"quality vbr", Profile(AudioStream("vbrenabled=\"1\" vbrquality=\"90\"", kStereo)), true,
       VbrMode::kQuality, 1},
      {"audio and video", Profile(AudioStream("", kStereo) + kVideo), true, VbrMode::kConstant, 2},
      {"malformed", Profile(AudioStream("", kStereo)).substr(0, 120), false, {}, 0},
      {"not a profile", "<settings/>", false, {}, 0},
      {"empty", "", false, {}, 0},
      {"wma pro",
       Profile(AudioStream("",
                           "wFormatTag=\"354\" nChannels=\"2\" nSamplesPerSec=\"44100\" "
                           "nAvgBytesPerSec=\"16000\"")),
       false,
       {},
       0},
      {"wma voice",
       Profile(AudioStream(
           "",
           "wFormatTag=\"10\" nChannels=\"1\" nSamplesPerSec=\"16000\" nAvgBytesPerSec=\"2000\"")),
       false,
       {},
       0},
      {"six channels",
       Profile(AudioStream("",
                           "wFormatTag=\"353\" nChannels=\"6\" nSamplesPerSec=\"48000\" "
                           "nAvgBytesPerSec=\"24000\"")),
       false,
       {},
       0},
      {"96 kHz",
       Profile(AudioStream("",
                           "wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"96000\" "
                           "nAvgBytesPerSec=\"24000\"")),
       false,
       {},
       0},
      {"no format record",
       Profile("<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\"/>"),
       false,
       {},
       0},
      {"video only", Profile(kVideo), false, {}, 0},
      {"no streams", Profile(""), false, {}, 0},
      {"two audio streams",
       Profile(AudioStream("", kStereo) + AudioStream("", kStereo)),
       false,
       {},
       0},
  };
  // One manager takes all the cases, so a refused text must not disturb the loads after it.
  Manager mgr;
  for (const PrxCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ComPtr<IWMProfile> profile = LoadOrRefuse(mgr, Wide(c.text), c.loads);
    if (!c.loads) continue;
    // The helper's failed checks do not stop the test, so this one keeps a null profile from being
    // used below.
    ASSERT_TRUE(profile);
    DWORD n = 0;
    ASSERT_EQ(profile->GetStreamCount(&n), S_OK);
    EXPECT_EQ(n, c.streams);
    // The audio stream comes first in the case with video too, so index 0 is right for all the
    // accepted cases.
    EXPECT_EQ(dynamic_cast<wmf::Profile*>(profile.Get())->Data().streams[0].vbr, c.vbr);
  }
}

// Bytes of a UTF-8 file taken as UTF-16 are no profile.
TEST(PrxProfiles, EightBitTextIsRefused) {
  const std::string utf8 = Profile(AudioStream("", kStereo));
  // Half the byte count rounded up, plus one unit that stays zero as the terminator: 5 bytes would
  // need 3 units and get 4.
  std::u16string asWide((utf8.size() + 1) / 2 + 1, u'\0');
  // Two bytes fall into each unit, so on a little-endian machine the opening "<p" becomes 0x703C
  // and the text no longer starts with a tag.
  std::memcpy(asWide.data(), utf8.data(), utf8.size());
  Manager mgr;
  IWMProfile* raw = nullptr;
  EXPECT_TRUE(FAILED(mgr.m->LoadProfileByData(asWide.c_str(), &raw)));
  EXPECT_EQ(mgr.m->LoadProfileByData(nullptr, &raw), E_POINTER);
}

}  // namespace

namespace {

// A number that does not fit its field is not taken modulo the field's size.
TEST(PrxProfiles, NumbersOutsideTheirFieldsAreRefused) {
  // Replaces the first match only. If there is none, the check records it and replace then throws
  // std::out_of_range, so a misspelt edit cannot pass as a refusal.
  const auto with = [](const std::string& text, const std::string& from, const std::string& to) {
    std::string out = text;
    const size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return out.replace(at, from.size(), to);
  };
  const std::string stereo = Profile(AudioStream("", kStereo));
  // Apart from "two" and "-2", the new numbers equal the old ones modulo the field's size, such as
  // 65538 = 65536 + 2 and 71481 = 65536 + 5945. A parser that cut them down would load the profile
  // as if nothing had changed.
  const std::pair<std::string, std::string> edits[] = {
      {"nChannels=\"2\"", "nChannels=\"65538\""},
      {"nChannels=\"2\"", "nChannels=\"two\""},
      {"nChannels=\"2\"", "nChannels=\"-2\""},
      {"nSamplesPerSec=\"44100\"", "nSamplesPerSec=\"4295011396\""},  // 2^32 + 44100
      {"wFormatTag=\"353\"", "wFormatTag=\"0x10161\""},
      {"nAvgBytesPerSec=\"16000\"", "nAvgBytesPerSec=\"4294983296\""},
      {"nBlockAlign=\"5945\"", "nBlockAlign=\"71481\""},
      {"wBitsPerSample=\"16\"", "wBitsPerSample=\"65552\""},
      {"streamnumber=\"1\"", "streamnumber=\"65537\""},
      {"bitrate=\"64000\"", "bitrate=\"4295031296\""},
      {"version=\"589824\"", "version=\"4295557120\""},
  };
  Manager mgr;
  IWMProfile* raw = nullptr;
  // The unedited text must load, or the refusals below would prove nothing about the edits.
  ASSERT_EQ(mgr.m->LoadProfileByData(Wide(stereo).c_str(), &raw), S_OK);
  raw->Release();
  for (const auto& [from, to] : edits) {
    SCOPED_TRACE(to);
    // Clears the pointer to the profile released above, so that the null check means something.
    raw = nullptr;
    EXPECT_EQ(mgr.m->LoadProfileByData(Wide(with(stereo, from, to)).c_str(), &raw), E_INVALIDARG);
    EXPECT_EQ(raw, nullptr);
  }
}

TEST(PrxProfiles, ATextLargerThanOneMebibyteIsRefused) {
  const std::string profile = Profile(AudioStream("", kStereo));
  // Padded with blanks, which change nothing else, to the limit and one character over it.
  const std::size_t limit = kMaxProfileBytes / sizeof(char16_t);
  Manager mgr;
  // The limit is 2^20 bytes / 2 = 524288 characters, the terminating zero not counted: 524288 must
  // load and 524289 must not.
  for (const std::size_t length : {limit, limit + 1}) {
    std::u16string text = Wide(profile);
    // Relies on the profile being shorter than the limit, since the unsigned subtraction would
    // wrap otherwise.
    text.append(length - text.size(), u' ');
    IWMProfile* raw = nullptr;
    EXPECT_EQ(mgr.m->LoadProfileByData(text.c_str(), &raw), length <= limit ? S_OK : E_INVALIDARG);
    if (raw != nullptr) raw->Release();
  }
}

}  // namespace

namespace {

// Replaces all matches and goes on searching behind the inserted text, so a replacement that
// contains the pattern, as wm:wmmediatype does, is not matched again. The pattern must not be
// empty, or the search would never end.
std::u16string Replaced(std::u16string text, const std::u16string& from, const std::u16string& to) {
  for (std::size_t at = text.find(from); at != std::u16string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The forms profile files come in: element names in any case, numbers with blanks around them
// or in hexadecimal, a declaration naming another encoding than the UTF-16 the text is (which
// decides nothing); and what no profile holds.
TEST(PrxProfiles, TextForms) {
  const std::u16string stereo = Wide(Profile(AudioStream("", kStereo)));
  // The first letter exists in Latin-1 and the second does not, so the name survives only if the
  // declared encoding is ignored.
  const std::u16string named = Replaced(stereo, u"name=\"Mine\"", u"name=\"Stimme \u00FC \u58F0\"");
  const std::u16string upper =
      Replaced(Replaced(Replaced(stereo, u"profile", u"PROFILE"), u"streamconfig", u"StreamConfig"),
               u"waveformatex", u"WaveFormatEx");
  // The tab is written as a character reference because an XML parser turns a literal tab in an
  // attribute into a space.
  const std::u16string blanks = Replaced(Replaced(stereo, u"\"353\"", u"\"&#9;0X161 \""),
                                         u"nChannels=\"2\"", u"nChannels=\" 2  \"");
  struct Case {
    const char* what;
    std::u16string text;
    bool loads;
    std::u16string name;
  };
  // The plain document type declares no entity and is refused all the same. In the last case only
  // the prefix is at fault, as it is bound to no namespace.
  const Case cases[] = {
      {"element names in any case", upper, true, u"Mine"},
      {"blanks around numbers, 0X", blanks, true, u"Mine"},
      {"declared Latin-1", u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + named, true,
       u"Stimme \u00FC \u58F0"},
      {"declared UTF-16", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + named, true,
       u"Stimme \u00FC \u58F0"},
      {"document type", u"<!DOCTYPE profile>" + stereo, false, {}},
      {"external entity",
       u"<!DOCTYPE profile [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>" +
           Replaced(stereo, u"name=\"Mine\"", u"name=\"&x;\""),
       false,
       {}},
      {"unpaired surrogate", Replaced(stereo, u"Mine", u"Mi\xD800ne"), false, {}},
      {"undeclared prefix", Replaced(stereo, u"wmmediatype", u"wm:wmmediatype"), false, {}},
  };
  Manager mgr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ComPtr<IWMProfile> profile = LoadOrRefuse(mgr, c.text, c.loads);
    if (!c.loads) continue;
    ASSERT_TRUE(profile);
    const AudioFormat f = StreamFormat(profile.Get(), 0);
    // The accepted texts differ only in spelling, declaration and name, so one set of expected
    // values serves them all.
    EXPECT_EQ(f.wf.wFormatTag, 0x161);
    EXPECT_EQ(f.wf.nChannels, 2);
    EXPECT_EQ(f.wf.nSamplesPerSec, 44100u);
    EXPECT_EQ(dynamic_cast<wmf::Profile*>(profile.Get())->Data().name, c.name);
  }
}

}  // namespace
