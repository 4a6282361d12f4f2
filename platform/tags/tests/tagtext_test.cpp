// Tags as older taggers and absurd inputs leave them: text in a code page instead of UTF-8,
// texts too long for a WMA's content description, covers too large to carry.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <taglib/asffile.h>

#include "platform/tags/mediatags.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using namespace wavro::test;

void Append(std::vector<std::uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

void AppendLe32(std::vector<std::uint8_t>& bytes, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A PCM WAV whose INFO list holds the two texts as bytes.
std::string WavWithInfo(const std::string& name, const std::string& title,
                        const std::string& artist) {
  const std::vector<std::uint8_t> pcm = PcmBytes(Tone(44100, 2, 44100));
  const std::uint8_t fmt[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
  std::vector<std::uint8_t> file = MakeWave(fmt, 16, 44100, pcm);
  std::vector<std::uint8_t> info;
  Append(info, "INFO");
  for (const auto& [id, text] : {std::pair{"INAM", title}, std::pair{"IART", artist}}) {
    Append(info, id);
    AppendLe32(info, static_cast<std::uint32_t>(text.size() + 1));
    Append(info, text);
    info.push_back(0);
    if (info.size() & 1) info.push_back(0);
  }
  Append(file, "LIST");
  AppendLe32(file, static_cast<std::uint32_t>(info.size()));
  file.insert(file.end(), info.begin(), info.end());
  const auto riff = static_cast<std::uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
  const std::string path = TestPath(name);
  WriteBytes(path, file);
  return path;
}

// An MP3 with an ID3v1 tag only, whose title and artist are these bytes.
std::string Mp3WithId3v1(const std::string& name, const std::string& title,
                         const std::string& artist) {
  const std::string path = MakeAudio(name, kMonoTone, "-c:a libmp3lame -id3v2_version 0");
  std::vector<std::uint8_t> file = ReadBytes(path);
  std::vector<std::uint8_t> tag(128, 0);
  std::copy_n("TAG", 3, tag.begin());
  std::copy(title.begin(), title.end(), tag.begin() + 3);
  std::copy(artist.begin(), artist.end(), tag.begin() + 33);
  tag[127] = 255;
  file.insert(file.end(), tag.begin(), tag.end());
  WriteBytes(path, file);
  return path;
}

// Text that is not UTF-8 is kept: as Shift-JIS where it is that cleanly, else as Windows-1252.
TEST(TagText, CodePageTextIsReadAndKept) {
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x89\xcc";  // 日本語の歌
  const struct {
    const char* what;
    std::string path;
    std::string title, artist;
  } cases[] = {
      {"CP1252 in a WAV's INFO list", WavWithInfo("cp1252.wav", "Caf\xe9 del Mar", "Bj\xf6rk"),
       "Café del Mar", "Björk"},
      {"Shift-JIS in a WAV's INFO list", WavWithInfo("sjis.wav", sjis, "Bj\xf6rk"), "日本語の歌",
       "Björk"},
      {"bad UTF-8 in Vorbis comments",
       MakeAudio("bad.flac", kMonoTone,
                 "-c:a flac -metadata title=" + Quote("Caf\xe9 \x80 del Mar") +
                     " -metadata artist=" + Quote("Bj\xf6rk")),
       "Café € del Mar", "Björk"},
      {"ID3v1", Mp3WithId3v1("v1.mp3", "Caf\xe9 del Mar", "Bj\xf6rk"), "Café del Mar", "Björk"},
      {"UTF-8 stays as it is", WavWithInfo("utf8.wav", "日本語の歌", "Björk"), "日本語の歌",
       "Björk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MediaTags tags = ReadMediaTags(c.path);
    EXPECT_EQ(tags.Get("TITLE"), c.title);
    EXPECT_EQ(tags.Get("ARTIST"), c.artist);
  }
}

// The content description's texts have 16-bit sizes: one of 32,767 characters or more would
// overflow into the next and make up an artist and a copyright. Such a text is cut, on a
// character's boundary, with a detail; other long fields go where ASF allows them.
TEST(TagText, LongWmaTextsKeepTheHeaderWhole) {
  const std::string path = MakeAudio("long.wma", kStereoTone, "-c:a wmav2 -b:a 128k");
  const std::string smiley = "\xF0\x9F\x98\x80";  // two UTF-16 units
  for (const std::string& title :
       {std::string(32767, 't'), std::string(32765, 't') + smiley + "tail"}) {
    MediaTags t;
    t.Set("TITLE", title);
    t.Set("ARTIST", "The Artist");
    t.Set("ALBUM", std::string(40000, 'a'));
    const TagWriteResult r = WriteMediaTags(path, TagContainer::Asf, t);
    ASSERT_TRUE(r.reason.empty()) << r.reason;
    ASSERT_EQ(r.details.size(), 1u);
    EXPECT_NE(r.details[0].find("title"), std::string::npos) << r.details[0];

    const std::string probe = RunFfprobe("-show_entries format_tags -of default=nw=1", path);
    EXPECT_NE(probe.find("TAG:artist=The Artist\n"), std::string::npos) << probe.substr(0, 300);
    EXPECT_EQ(probe.find("TAG:copyright="), std::string::npos);
    TagLib::ASF::File file(path.c_str());
    ASSERT_TRUE(file.isValid());
    const std::string cut = file.tag()->title().to8Bit(true);
    EXPECT_EQ(cut, title.substr(0, title.size() > 32767 ? 32765 : 32766));
    EXPECT_EQ(file.tag()->artist().to8Bit(true), "The Artist");
    EXPECT_EQ(file.tag()->album().size(), 40000u);
    EXPECT_FALSE(DecodeWithFfmpeg(path).empty());
  }
}

// A source's cover over 16 MB is not carried (it would cost the conversion its memory); one that
// a FLAC metadata block cannot hold is not written into a FLAC.
TEST(TagText, CoversTooLargeAreLeftOutWithADetail) {
  const std::string path = MakeAudio("big.mp3", kMonoTone, "-c:a libmp3lame");
  MediaTags t;
  t.Set("TITLE", "big");
  t.cover.assign(kMaxCoverBytes + 1, 0x5A);
  t.coverMime = "image/png";
  ASSERT_TRUE(WriteMediaTags(path, TagContainer::Id3v2, t).reason.empty());
  const MediaTags read = ReadMediaTags(path);
  EXPECT_EQ(read.Get("TITLE"), "big");
  EXPECT_TRUE(read.cover.empty());
  EXPECT_NE(read.coverSkipped.find("16 MB"), std::string::npos) << read.coverSkipped;

  t.cover.resize(kMaxCoverBytes);
  ASSERT_TRUE(WriteMediaTags(path, TagContainer::Id3v2, t).reason.empty());
  EXPECT_EQ(ReadMediaTags(path).cover.size(), kMaxCoverBytes);

  const std::string flac = MakeAudio("big.flac", kMonoTone, "-c:a flac");
  const TagWriteResult r = WriteMediaTags(flac, TagContainer::Flac, t);
  EXPECT_TRUE(r.reason.empty()) << r.reason;
  ASSERT_EQ(r.details.size(), 1u);
  EXPECT_NE(r.details[0].find("FLAC"), std::string::npos);
  EXPECT_EQ(ReadMediaTags(flac).Get("TITLE"), "big");
  EXPECT_FALSE(DecodeWithFfmpeg(flac).empty());
}

}  // namespace
