// Tags written into real files and read back; the audio behind them must stay as it was.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tags/mediatags.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using namespace wavro::test;

MediaTags Tags(const std::string& title, std::size_t coverBytes) {
  MediaTags t;
  t.Set("TITLE", title);
  t.Set("ARTIST", "アーティスト");
  for (std::size_t i = 0; i < coverBytes; ++i)
    t.cover.push_back(static_cast<unsigned char>(i * 7919 >> 3));
  if (!t.cover.empty()) t.coverMime = "image/png";
  return t;
}

// A large tag makes room by moving the audio up; a smaller one written over it moves the audio
// back down (and drops the WAV's id3 chunk). Either way every sample decodes as before.
TEST(TagWriter, TagsWrittenAndRewrittenKeepTheAudio) {
  const struct {
    const char* name;
    const char* options;
    TagContainer container;
  } cases[] = {
      {"t.mp3", "-c:a libmp3lame -b:a 128k", TagContainer::Id3v2},
      {"t.wav", "-c:a pcm_s16le", TagContainer::RiffWav},
      {"t.wma", "-c:a wmav2 -b:a 128k", TagContainer::Asf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudio(c.name, kStereoTone, c.options);
    const std::vector<std::int16_t> before = DecodeWithFfmpeg(path);
    ASSERT_FALSE(before.empty());

    TagWriteResult r = WriteMediaTags(path, c.container, Tags(std::string(3000, 'x'), 200000));
    EXPECT_TRUE(r.reason.empty()) << r.reason;
    EXPECT_EQ(ReadMediaTags(path).Get("TITLE"), std::string(3000, 'x'));
    EXPECT_EQ(ReadMediaTags(path).Get("ARTIST"), "アーティスト");
    EXPECT_TRUE(DecodeWithFfmpeg(path) == before);

    r = WriteMediaTags(path, c.container, Tags("short", 0));
    EXPECT_TRUE(r.reason.empty()) << r.reason;
    EXPECT_EQ(ReadMediaTags(path).Get("TITLE"), "short");
    EXPECT_TRUE(DecodeWithFfmpeg(path) == before);
  }
}

// Players built on FFmpeg read a compressed WAV's length from its bit rate over everything from
// the audio on, and a WMA's from its header only while the header's file size is right. A tagged
// file reads the length it read untagged, which is what decodes within the codec's frame (an
// MP3's also counts the encoder's delay and padding), with every size of cover.
TEST(TagWriter, TaggedFilesReadTheirRealDuration) {
  const struct {
    const char* name;
    const char* options;
    TagContainer container;
    int frame;  // samples a header may be off: the codec's frame
  } cases[] = {
      {"l3-192.wav", "-c:a libmp3lame -b:a 192k", TagContainer::RiffWav, 1152},
      {"l3-320.wav", "-c:a libmp3lame -b:a 320k", TagContainer::RiffWav, 1152},
      {"gsm.wav", "-ar 8000 -ac 1 -c:a gsm_ms", TagContainer::RiffWav, 320},
      {"pcm.wav", "-c:a pcm_s16le", TagContainer::RiffWav, 1},
      {"t.mp3", "-c:a libmp3lame -b:a 192k", TagContainer::Id3v2, 3 * 1152},
      {"t.wma", "-c:a wmav2 -b:a 128k", TagContainer::Asf, 2048},
  };
  for (const auto& c : cases) {
    const std::string path = MakeAudio(c.name, kStereoTone, c.options);
    const double rate = std::string(c.name) == "gsm.wav" ? 8000 : 44100;
    const double channels = std::string(c.name) == "gsm.wav" ? 1 : 2;
    const double real = static_cast<double>(DecodeWithFfmpeg(path).size()) / channels / rate;
    const double untagged = ProbeDuration(path);
    ASSERT_NEAR(untagged, real, c.frame / rate + 0.001) << c.name;
    for (const std::size_t cover : {1000u, 70000u, 1u << 20, 5u << 20}) {
      SCOPED_TRACE(std::string(c.name) + " with a cover of " + std::to_string(cover));
      const TagWriteResult r = WriteMediaTags(path, c.container, Tags("title", cover));
      ASSERT_TRUE(r.reason.empty()) << r.reason;
      EXPECT_NEAR(ProbeDuration(path), untagged, 0.001);
      EXPECT_EQ(ReadMediaTags(path).Get("TITLE"), "title");
    }
  }
}

// A PCM WAV's tags go behind its audio, which is not written again (an hour of it would be copied
// whole for a title): every byte up to the end of the data chunk stays as it was, through a tag
// written and one written again over it, also behind a data chunk of an odd size. A compressed
// WAV's go in front (above: its length stays right).
TEST(TagWriter, APcmWavKeepsItsAudioInPlace) {
  const char* const formats[] = {"-c:a pcm_s16le", "-ac 1 -ar 11025 -t 3 -c:a pcm_u8",
                                 "-c:a pcm_f32le", "-ac 3 -c:a pcm_s24le"};
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    const std::string path =
        MakeAudio("inplace.wav", kStereoTone, std::string(format) + " -fflags +bitexact");
    const std::vector<std::uint8_t> before = ReadBytes(path);
    const std::vector<std::int16_t> audio = DecodeWithFfmpeg(path);
    ASSERT_FALSE(audio.empty());
    for (const std::size_t cover : {70000u, 0u}) {
      const TagWriteResult r = WriteMediaTags(path, TagContainer::RiffWav, Tags("kept", cover));
      ASSERT_TRUE(r.reason.empty()) << r.reason;
      const std::vector<std::uint8_t> after = ReadBytes(path);
      ASSERT_GT(after.size(), before.size() + cover);
      // The RIFF size at 4 is the whole file's.
      EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8));
      EXPECT_EQ(ReadMediaTags(path).Get("TITLE"), "kept");
      EXPECT_TRUE(DecodeWithFfmpeg(path) == audio);
    }
  }
  // An odd data chunk whose pad byte is missing at the end gets it, and its tags behind it; an
  // even one cut a byte short has lost audio, and the pad byte must not stand in for it.
  for (const char* length : {"-t 3", "-t 2"}) {
    SCOPED_TRACE(length);
    const std::string path =
        MakeAudio("short.wav", kStereoTone,
                  std::string("-ac 1 -ar 11025 -c:a pcm_u8 -fflags +bitexact ") + length);
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.pop_back();
    WriteBytes(path, bytes);
    const std::vector<std::int16_t> audio = DecodeWithFfmpeg(path);
    const TagWriteResult r = WriteMediaTags(path, TagContainer::RiffWav, Tags("cut", 0));
    ASSERT_TRUE(r.reason.empty()) << r.reason;
    EXPECT_EQ(ReadMediaTags(path).Get("TITLE"), "cut");
    EXPECT_TRUE(DecodeWithFfmpeg(path) == audio);
  }
}

TEST(TagWriter, AFileItCannotReadIsLeftAsItWas) {
  const std::string text = TestPath("notes.wma");
  WriteBytes(text, std::vector<std::uint8_t>(5000, 'n'));
  TagWriteResult r = WriteMediaTags(text, TagContainer::Asf, Tags("t", 100));
  EXPECT_FALSE(r.reason.empty());
  EXPECT_FALSE(r.damaged);
  EXPECT_TRUE(ReadBytes(text) == std::vector<std::uint8_t>(5000, 'n'));

  r = WriteMediaTags(TestPath("missing.mp3"), TagContainer::Id3v2, Tags("t", 0));
  EXPECT_FALSE(r.reason.empty());
  EXPECT_FALSE(r.damaged);
}

}  // namespace
