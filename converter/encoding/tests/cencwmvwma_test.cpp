#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "converter/encoding/cencwmvwma.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

using wavro::test::TestPath;

namespace {

// Tones come through the codec far above this; a shifted, swapped or garbled channel falls below.
constexpr double kMinSnr = 30;

// Exposes what the encoder holds.
class Probe : public CEncWMVWMA {
 public:
  wmf::IWMProfile* Profile() const { return m_pProfile.Get(); }
  wmf::IWMWriter* Writer() const { return m_pWriter.Get(); }
  bool HoldsNothing() const {
    return !m_pProfile && !m_pWriter && !m_pVideoProps && !m_pAudioProps && !m_pPreprocess;
  }
};

std::u16string ProfileName(wmf::IWMProfile* profile) {
  DWORD length = 0;
  EXPECT_EQ(profile->GetName(nullptr, &length), S_OK);
  std::u16string name(length, u'\0');
  EXPECT_EQ(profile->GetName(name.data(), &length), S_OK);
  name.resize(length - 1);
  return name;
}

std::u16string SystemProfileName(wmf::WMT_VERSION version, DWORD index) {
  wmf::IWMProfileManager* m = nullptr;
  EXPECT_EQ(wmf::WMCreateProfileManager(&m), S_OK);
  wmf::IWMProfileManager2* m2 = nullptr;
  EXPECT_EQ(m->QueryInterface(wmf::IID_IWMProfileManager2, reinterpret_cast<void**>(&m2)), S_OK);
  EXPECT_EQ(m2->SetSystemProfileVersion(version), S_OK);
  wmf::IWMProfile* p = nullptr;
  EXPECT_EQ(m->LoadSystemProfile(index, &p), S_OK);
  std::u16string name = ProfileName(p);
  p->Release();
  m2->Release();
  m->Release();
  return name;
}

// A PRX file as a profile editor saves it: UTF-16 little-endian with a byte order mark.
std::string WritePrx(const std::string& name, const std::string& text, bool extraByte = false) {
  const std::string path = TestPath(name);
  std::ofstream out(path, std::ios::binary);
  out.put('\xFF');
  out.put('\xFE');
  for (char c : text) {
    out.put(c);
    out.put('\0');
  }
  if (extraByte) out.put('\n');
  return path;
}

std::string AudioPrx(const std::string& streamAttrs, int formatTag = 353) {
  return "<profile version=\"589824\" name=\"Test\">\n"
         "  <streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
         "bitrate=\"128000\" " +
         streamAttrs +
         ">\n    <wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\">\n"
         "      <waveformatex wFormatTag=\"" +
         std::to_string(formatTag) +
         "\" nChannels=\"2\" nSamplesPerSec=\"44100\" nAvgBytesPerSec=\"16000\" "
         "nBlockAlign=\"5945\" wBitsPerSample=\"16\"/>\n    </wmmediatype>\n  </streamconfig>\n"
         "</profile>\n";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

const std::string kVideoStream =
    "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\">"
    "<wmmediatype subtype=\"{33564D57-0000-0010-8000-00AA00389B71}\"/></streamconfig>";

// Feeds PCM in blocks as the conversion job does; the first non-zero result ends it.
int Feed(CEncWMVWMA& enc, const std::vector<std::uint8_t>& pcm, size_t block = 17640) {
  for (size_t at = 0; at < pcm.size(); at += block) {
    const int n = static_cast<int>(std::min(block, pcm.size() - at));
    const int r = enc.WriteAudio(pcm.data() + at, n);
    if (r != 0) return r;
  }
  return 0;
}

// The job's loop: IsTwoPass + 1 passes over the whole input, EndPass after each while two-pass.
int Convert(CEncWMVWMA& enc, const std::string& path, const std::vector<std::uint8_t>& pcm,
            int rate = 44100, WORD channels = 2, int* passes = nullptr) {
  int r = enc.Open(path, nullptr, 0, static_cast<DWORD>(rate), channels, 16);
  if (r != 0) return r;
  const int count = enc.IsTwoPass() + 1;
  if (passes) *passes = count;
  for (int pass = 0; pass < count; ++pass) {
    r = Feed(enc, pcm);
    if (r != 0) return r;
    if (enc.IsTwoPass()) {
      r = enc.EndPass();
      if (r != 0) return r;
    }
  }
  return 0;
}

TEST(CEncWMVWMA, SystemProfileNumbersAreOneBased) {
  Probe enc;
  ASSERT_EQ(enc.LoadSystemProfile(0, 11, 24, 1), 0);
  ASSERT_TRUE(enc.Profile());
  EXPECT_EQ(ProfileName(enc.Profile()), SystemProfileName(wmf::WMT_VER_4_0, 10));
  ASSERT_EQ(enc.LoadSystemProfile(1, 11, 24, 1), 0);
  EXPECT_EQ(ProfileName(enc.Profile()), SystemProfileName(wmf::WMT_VER_7_0, 23));

  // Outside the lists, and the version 8 family, which has no system profiles here.
  for (auto [kind, v4, v7] : {std::tuple{0, 12, 24}, std::tuple{0, 0, 24}, std::tuple{1, 11, 25},
                              std::tuple{1, 11, 0}, std::tuple{2, 11, 24}}) {
    EXPECT_EQ(enc.LoadSystemProfile(kind, v4, v7, 1), 3001) << kind << " " << v4 << " " << v7;
    EXPECT_TRUE(enc.HoldsNothing());
  }
  // Any other kind loads nothing and is no error.
  EXPECT_EQ(enc.LoadSystemProfile(3, 11, 24, 1), 0);
  EXPECT_TRUE(enc.HoldsNothing());
}

struct DialogEntry {
  int select, wma4, wma7;
  const char* codec;
  int channels, rate;
};

class DialogEntries : public ::testing::TestWithParam<DialogEntry> {};

// Every entry of the WMA settings' lists writes a file with the profile's channels and rate, the
// source's length and the tone.
TEST_P(DialogEntries, WriteDecodableFile) {
  const DialogEntry e = GetParam();
  CEncWMVWMA enc;
  ASSERT_EQ(enc.LoadSystemProfile(e.select, e.wma4, e.wma7, 1), 0);
  const std::string path = TestPath("out.wma");
  const double seconds = 0.6;
  ASSERT_EQ(Convert(enc, path, wavro::test::TonePcm(44100, 2, 16, seconds, e.channels == 1)), 0);
  EXPECT_EQ(enc.Close(), S_OK);

  const wavro::test::DecodedFile d = wavro::test::DecodeFile(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.codec, e.codec);
  EXPECT_EQ(d.channels, e.channels);
  EXPECT_EQ(d.rate, e.rate);
  const auto frames = static_cast<std::int64_t>(seconds * e.rate);
  EXPECT_GE(d.Frames(), frames);
  EXPECT_LE(d.Frames(), frames + 2 * 2048);
  for (int c = 0; c < d.channels; ++c) {
    EXPECT_GE(wavro::test::ToneSnr(d, c, e.channels == 2 ? c : 0, frames), kMinSnr) << c;
  }
}

INSTANTIATE_TEST_SUITE_P(
    V4AndV7, DialogEntries,
    ::testing::Values(
        DialogEntry{0, 4, 24, "wmav1", 1, 8000}, DialogEntry{0, 5, 24, "wmav1", 1, 16000},
        DialogEntry{0, 6, 24, "wmav1", 1, 22050}, DialogEntry{0, 7, 24, "wmav1", 2, 22050},
        DialogEntry{0, 8, 24, "wmav1", 2, 22050}, DialogEntry{0, 9, 24, "wmav1", 2, 44100},
        DialogEntry{0, 10, 24, "wmav1", 2, 44100}, DialogEntry{0, 11, 24, "wmav1", 2, 44100},
        DialogEntry{1, 11, 17, "wmav2", 1, 8000}, DialogEntry{1, 11, 18, "wmav2", 1, 22050},
        DialogEntry{1, 11, 19, "wmav2", 2, 22050}, DialogEntry{1, 11, 20, "wmav2", 2, 22050},
        DialogEntry{1, 11, 21, "wmav2", 2, 32000}, DialogEntry{1, 11, 22, "wmav2", 2, 44100},
        DialogEntry{1, 11, 23, "wmav2", 2, 44100}, DialogEntry{1, 11, 24, "wmav2", 2, 44100}));

TEST(CEncWMVWMA, ProfileFilesRefused) {
  Probe enc;
  EXPECT_EQ(enc.LoadProfileFile(""), 3004);
  EXPECT_TRUE(enc.HoldsNothing());  // no writer was made

  std::filesystem::create_directory(TestPath("folder.prx"));
  ASSERT_EQ(mkfifo(TestPath("pipe.prx").c_str(), 0600), 0);
  const std::string cases[] = {
      TestPath("missing.prx"),
      TestPath("folder.prx"),
      TestPath("pipe.prx"),  // not a disk file; must not block either
      WritePrx("malformed.prx", AudioPrx("").substr(0, 150)),
      WritePrx("pro.prx", AudioPrx("", 354)),
      WritePrx("noaudio.prx", "<profile version=\"589824\">" + kVideoStream + "</profile>"),
      WritePrx("channels.prx", Replace(AudioPrx(""), "nChannels=\"2\"", "nChannels=\"65538\"")),
      WritePrx("rate.prx",
               Replace(AudioPrx(""), "nSamplesPerSec=\"44100\"", "nSamplesPerSec=\"4295011396\"")),
      WritePrx("large.prx", AudioPrx("") + std::string(1 << 20, ' ')),  // 2 MiB and more
  };
  for (const std::string& path : cases) {
    EXPECT_EQ(enc.LoadProfileFile(path), 3004) << path;
    EXPECT_TRUE(enc.HoldsNothing()) << path;
  }
}

TEST(CEncWMVWMA, ProfileFileLoads) {
  Probe enc;
  ASSERT_EQ(enc.LoadProfileFile(WritePrx("cbr.prx", AudioPrx(""))), 0);
  EXPECT_EQ(ProfileName(enc.Profile()), u"Test");
  // An odd number of bytes: the last byte and the terminating zero both stay inside the buffer.
  ASSERT_EQ(enc.LoadProfileFile(WritePrx("odd.prx", AudioPrx(""), true)), 0);
  ASSERT_TRUE(enc.Profile());
  // A new load drops the old profile first.
  EXPECT_EQ(enc.LoadProfileFile(TestPath("missing.prx")), 3004);
  EXPECT_TRUE(enc.HoldsNothing());
}

// The first pass feeds the preprocessing, the second writes the file with times from 0 again, so
// the file is as long as the input once.
TEST(CEncWMVWMA, TwoPassProfile) {
  Probe enc;
  enc.SetTwoPass(TRUE);
  ASSERT_EQ(enc.LoadProfileFile(WritePrx("vbr.prx", AudioPrx("vbrenabled=\"1\" vbrquality=\"0\""))),
            0);
  const std::string path = TestPath("twopass.wma");
  int passes = 0;
  ASSERT_EQ(Convert(enc, path, wavro::test::TonePcm(44100, 2, 16, 1.0), 44100, 2, &passes), 0);
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(enc.IsTwoPass());
  EXPECT_EQ(enc.Close(), S_OK);
  EXPECT_TRUE(enc.HoldsNothing());

  const wavro::test::DecodedFile d = wavro::test::DecodeFile(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.channels, 2);
  EXPECT_GE(d.Frames(), 44100);
  EXPECT_LE(d.Frames(), 44100 + 2 * 2048);
  EXPECT_GE(wavro::test::ToneSnr(d, 0, 0, 44100), 15);
  EXPECT_GE(wavro::test::ToneSnr(d, 1, 1, 44100), 15);
}

// The two mismatches between the profile and the two-pass setting, with their error numbers.
TEST(CEncWMVWMA, TwoPassSettingMismatch) {
  const auto pcm = wavro::test::TonePcm(44100, 2, 16, 0.2);
  {
    Probe enc;
    enc.SetTwoPass(FALSE);
    ASSERT_EQ(enc.LoadProfileFile(WritePrx("vbr.prx", AudioPrx("vbrenabled=\"1\""))), 0);
    EXPECT_EQ(Convert(enc, TestPath("814.wma"), pcm), 814);
    EXPECT_EQ(enc.Close(), S_OK);
    EXPECT_TRUE(enc.HoldsNothing());
  }
  {
    Probe enc;
    enc.SetTwoPass(TRUE);
    ASSERT_EQ(enc.LoadProfileFile(WritePrx("cbr.prx", AudioPrx(""))), 0);
    EXPECT_EQ(Convert(enc, TestPath("810.wma"), pcm), 810);
    EXPECT_EQ(enc.Close(), S_OK);
    EXPECT_TRUE(enc.HoldsNothing());
    EXPECT_FALSE(enc.IsTwoPass());
  }
}

TEST(CEncWMVWMA, SecondOpenDoesNothing) {
  Probe enc;
  ASSERT_EQ(enc.LoadSystemProfile(1, 11, 24, 1), 0);
  const std::string path = TestPath("a.wma");
  ASSERT_EQ(enc.Open(path, nullptr, 0, 44100, 2, 16), 0);
  wmf::IWMWriter* first = enc.Writer();
  EXPECT_EQ(enc.Open(TestPath("b.wma"), nullptr, 0, 22050, 1, 16), 0);
  EXPECT_EQ(enc.Writer(), first);
  EXPECT_FALSE(std::filesystem::exists(TestPath("b.wma")));
  ASSERT_EQ(Feed(enc, wavro::test::TonePcm(44100, 2, 16, 0.3)), 0);
  EXPECT_EQ(enc.Close(), S_OK);
  const wavro::test::DecodedFile d = wavro::test::DecodeFile(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.channels, 2);
  EXPECT_GE(d.Frames(), static_cast<std::int64_t>(0.3 * 44100));
}

// A failed Open is cleaned up by Close, and the same object converts again afterwards.
TEST(CEncWMVWMA, CloseAfterFailedOpen) {
  Probe enc;
  EXPECT_EQ(enc.Open(TestPath("noprofile.wma"), nullptr, 0, 44100, 2, 16), 3002);
  EXPECT_EQ(enc.Close(), S_OK);
  EXPECT_TRUE(enc.HoldsNothing());

  ASSERT_EQ(enc.LoadSystemProfile(1, 11, 24, 1), 0);
  EXPECT_EQ(enc.Open(TestPath("no-such-folder/x.wma"), nullptr, 0, 44100, 2, 16), 3003);
  EXPECT_EQ(enc.Close(), S_OK);
  EXPECT_TRUE(enc.HoldsNothing());

  // A profile with a video stream: the video input gets no format, so Open fails.
  ASSERT_EQ(enc.LoadProfileFile(WritePrx(
                "video.prx", AudioPrx("").insert(AudioPrx("").find("</profile>"), kVideoStream))),
            0);
  EXPECT_EQ(enc.Open(TestPath("video.wma"), nullptr, 0, 44100, 2, 16), 3003);
  EXPECT_EQ(enc.Close(), S_OK);
  EXPECT_TRUE(enc.HoldsNothing());

  ASSERT_EQ(enc.LoadSystemProfile(1, 11, 24, 1), 0);
  const std::string path = TestPath("again.wma");
  ASSERT_EQ(Convert(enc, path, wavro::test::TonePcm(22050, 1, 16, 0.3), 22050, 1), 0);
  EXPECT_EQ(enc.Close(), S_OK);
  EXPECT_TRUE(wavro::test::DecodeFile(path).ok);
}

// Writes to a device that is always full, so that EndWriting fails.
class FullDisk : public Probe {
 public:
  HRESULT CreateWriter(const std::string& path) override {
    const HRESULT hr = CEncWMV::CreateWriter(path);
    return FAILED(hr) ? hr : m_pWriter->SetOutputFilename(u"/dev/full");
  }
};

// When ending fails, Close returns the writer's code at once and keeps what it holds until the
// next profile load releases it.
TEST(CEncWMVWMA, CloseReturnsEndWritingFailure) {
  FullDisk enc;
  ASSERT_EQ(enc.LoadSystemProfile(1, 11, 24, 1), 0);
  ASSERT_EQ(enc.Open(TestPath("full.wma"), nullptr, 0, 44100, 2, 16), 0);
  ASSERT_EQ(Feed(enc, wavro::test::TonePcm(44100, 2, 16, 0.1)), 0);
  EXPECT_TRUE(FAILED(enc.Close()));
  EXPECT_TRUE(enc.Writer());
  EXPECT_TRUE(enc.Profile());
  ASSERT_EQ(enc.LoadSystemProfile(1, 11, 24, 1), 0);
  EXPECT_FALSE(enc.Writer());
}

// Records how the video input was set up.
class VideoProbe : public Probe {
 public:
  HRESULT SetupVideoInput() override { return videoSetup = CEncWMV::SetupVideoInput(); }
  HRESULT videoSetup = S_FALSE;
};

// The converter never gives a video format; with one, the video input takes it, but the writer
// here has no video encoder, so Open still fails.
TEST(CEncWMVWMA, VideoInputFromTheBitmapHeader) {
  const std::string prx =
      WritePrx("video.prx", AudioPrx("").insert(AudioPrx("").find("</profile>"), kVideoStream));
  const BYTE frame[32 * 16 * 3] = {};
  VideoProbe enc;
  EXPECT_EQ(enc.WriteVideoFrame(frame), 3008);  // nothing open
  ASSERT_EQ(enc.LoadProfileFile(prx), 0);
  EXPECT_EQ(enc.Open(TestPath("v0.wma"), nullptr, 0, 44100, 2, 16), 3003);
  EXPECT_EQ(enc.videoSetup, wmf::NS_E_INVALID_INPUT_FORMAT);  // the all-zero format
  EXPECT_EQ(enc.Close(), S_OK);

  ASSERT_EQ(enc.LoadProfileFile(prx), 0);
  wmf::BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = 32;
  bih.biHeight = 16;
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = wmf::BI_RGB;
  bih.biSizeImage = sizeof frame;
  EXPECT_EQ(enc.Open(TestPath("v1.wma"), &bih, 25 * 10000, 44100, 2, 16), 3003);
  EXPECT_EQ(enc.videoSetup, S_OK);
  EXPECT_EQ(enc.Close(), S_OK);
  EXPECT_TRUE(enc.HoldsNothing());
}

// Open replaces a read-only file of the same name.
TEST(CEncWMVWMA, ReplacesReadOnlyOutput) {
  const std::string path = TestPath("old.wma");
  { std::ofstream(path) << "old contents"; }
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  CEncWMVWMA enc;
  ASSERT_EQ(enc.LoadSystemProfile(1, 11, 24, 1), 0);
  ASSERT_EQ(Convert(enc, path, wavro::test::TonePcm(44100, 2, 16, 0.3)), 0);
  EXPECT_EQ(enc.Close(), S_OK);
  const wavro::test::DecodedFile d = wavro::test::DecodeFile(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.codec, "wmav2");
}

TEST(CEncWMVWMA, WriteWithoutOpenOrDataIsNoError) {
  CEncWMVWMA enc;
  const BYTE block[4] = {};
  EXPECT_EQ(enc.WriteAudio(block, 4), 0);
  ASSERT_EQ(enc.LoadSystemProfile(1, 11, 24, 1), 0);
  ASSERT_EQ(enc.Open(TestPath("empty.wma"), nullptr, 0, 44100, 2, 16), 0);
  EXPECT_EQ(enc.WriteAudio(block, 0), 0);
  EXPECT_EQ(enc.Close(), S_OK);
  EXPECT_EQ(enc.Close(), S_OK);  // twice
}

}  // namespace
