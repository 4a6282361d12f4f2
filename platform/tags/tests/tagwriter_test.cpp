// Tags written into real files and read back; the audio behind them must stay as it was.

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
  t.title = title;
  t.artist = "アーティスト";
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
    EXPECT_EQ(ReadMediaTags(path).title, std::string(3000, 'x'));
    EXPECT_EQ(ReadMediaTags(path).artist, "アーティスト");
    EXPECT_TRUE(DecodeWithFfmpeg(path) == before);

    r = WriteMediaTags(path, c.container, Tags("short", 0));
    EXPECT_TRUE(r.reason.empty()) << r.reason;
    EXPECT_EQ(ReadMediaTags(path).title, "short");
    EXPECT_TRUE(DecodeWithFfmpeg(path) == before);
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
