// Every field a music library keeps, and a 1 MB cover, into every container the outputs use,
// read back by ffprobe (what players built on FFmpeg show) and by TagLib where FFmpeg does not
// read a field; and read again as a source of a further conversion.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include "platform/tags/mediatags.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using namespace wavro::test;

MediaTags EveryField(std::size_t coverBytes) {
  MediaTags t;
  t.fields = EveryTagField();
  for (std::size_t i = 0; i < coverBytes; ++i)
    t.cover.push_back(static_cast<unsigned char>((i * 2654435761u) >> 13));
  t.coverMime = "image/jpeg";
  return t;
}

// The attached picture as ffmpeg copies it out of the file; empty without one.
std::vector<unsigned char> ProbeCover(const std::string& path) {
  const std::string command = "ffmpeg -nostdin -v quiet -i " + Quote(path) +
                              " -map 0:v:0 -c copy -f image2pipe - 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<unsigned char> bytes;
  if (pipe == nullptr) return bytes;
  unsigned char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  ::pclose(pipe);
  return bytes;
}

TEST(TagTable, EveryFieldAndTheCoverInEveryContainer) {
  const struct {
    const char* name;
    const char* options;
    TagContainer container;
    bool ffmpegSeesCover;  // a WMA keeps a cover over 64 KB where FFmpeg does not read
  } cases[] = {
      {"t.mp3", "-c:a libmp3lame -b:a 128k", TagContainer::Id3v2, true},
      {"pcm.wav", "-c:a pcm_s16le", TagContainer::RiffWav, true},
      {"l3.wav", "-c:a libmp3lame -b:a 192k", TagContainer::RiffWav, true},
      {"t.wma", "-c:a wmav2 -b:a 128k", TagContainer::Asf, false},
      {"t.flac", "-c:a flac", TagContainer::Flac, true},
      {"t.ogg", "-c:a libvorbis -q:a 4", TagContainer::OggVorbis, true},
      {"t.opus", "-c:a libopus -b:a 96k", TagContainer::OggOpus, true},
      {"aac.m4a", "-c:a aac -b:a 128k", TagContainer::Mp4, true},
      {"alac.m4a", "-c:a alac", TagContainer::Mp4, true},
      // the movie atom in front of the audio: its chunk offsets move with the tags
      {"fast.m4a", "-c:a aac -b:a 128k -movflags +faststart", TagContainer::Mp4, true},
  };
  const MediaTags tags = EveryField(1 << 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudio(c.name, kStereoTone, c.options + std::string(" -vn"));
    const std::vector<std::int16_t> audio = DecodeWithFfmpeg(path);
    const double untagged = ProbeDuration(path);
    ASSERT_FALSE(audio.empty());

    const TagWriteResult r = WriteMediaTags(path, c.container, tags);
    ASSERT_TRUE(r.reason.empty()) << r.reason;
    EXPECT_TRUE(DecodeWithFfmpeg(path) == audio) << "the audio changed";
    EXPECT_NEAR(ProbeDuration(path), untagged, 0.001);

    const std::string probe =
        RunFfprobe("-show_entries format_tags:stream_tags -of default=nw=1", path);
    const TagLib::FileRef file(path.c_str());
    ASSERT_FALSE(file.isNull());
    const TagLib::PropertyMap props = file.file()->properties();
    for (const auto& [name, value] : EveryTagField()) {
      // Each value is found under the container's own name for the field.
      const bool byFfmpeg = probe.find("=" + value + "\n") != std::string::npos;
      const auto it = props.find(TagLib::String(name, TagLib::String::UTF8));
      const bool byTagLib = it != props.end() && it->second.toString().to8Bit(true) == value;
      EXPECT_TRUE(byFfmpeg || byTagLib) << name << " in\n" << probe;
    }

    if (c.ffmpegSeesCover) {
      EXPECT_TRUE(ProbeCover(path) == tags.cover) << "ffprobe does not show the cover";
    } else {
      TagLib::ASF::File asf(path.c_str());
      const auto& pictures = asf.tag()->attribute("WM/Picture");
      ASSERT_EQ(pictures.size(), 1u);
      EXPECT_EQ(pictures.front().toPicture().picture().size(), tags.cover.size());
    }

    // Read as the source of a further conversion, the file gives its fields back (an MP4's tempo
    // atom FFmpeg reads nowhere).
    const MediaTags again = ReadMediaTags(path);
    for (const auto& [name, value] : EveryTagField()) {
      if (c.container == TagContainer::Mp4 && name == "BPM") continue;
      EXPECT_EQ(again.Get(name), value) << name;
    }
    if (c.ffmpegSeesCover) {
      EXPECT_TRUE(again.cover == tags.cover);
    }
  }
}

// A WAV whose "ID3 " chunk is version 2.3 and whose INFO list has no date (FFmpeg then reads none
// of the chunk's texts): the year and day frames make one date with hundreds of frames before
// them, as with a few.
TEST(TagTable, AVersion23DateIsOneDateBehindHundredsOfFrames) {
  const auto put = [](std::string& out, const char* id, std::uint32_t size, bool bigEndian) {
    out += id;
    for (int i = 0; i < 4; ++i) out += static_cast<char>(size >> (bigEndian ? 24 - 8 * i : 8 * i));
  };
  for (const int before : {10, 255, 600}) {
    SCOPED_TRACE(before);
    std::string frames;
    const auto frame = [&](const char* id, const std::string& text) {
      put(frames, id, static_cast<std::uint32_t>(text.size() + 1), true);
      frames += std::string(2, '\0') + '\0' + text;  // no flags, Latin-1
    };
    for (int i = 0; i < before; ++i) frame("TXXX", "N" + std::to_string(i) + '\0' + "v");
    frame("TYER", "2004");
    frame("TDAT", "0512");
    std::string tag = std::string("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
      tag += static_cast<char>(frames.size() >> shift & 0x7F);
    tag += frames;
    std::string chunks;
    put(chunks, "LIST", 4 + 8 + 4, false);
    chunks += "INFO";
    put(chunks, "INAM", 4, false);
    chunks += std::string("tit\0", 4);
    put(chunks, "ID3 ", static_cast<std::uint32_t>(tag.size()), false);
    chunks += tag + std::string(tag.size() & 1, '\0');

    const std::string path = MakeAudio("v23.wav", kStereoTone, "-c:a pcm_s16le -fflags +bitexact");
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.insert(bytes.end(), chunks.begin(), chunks.end());
    const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    WriteBytes(path, bytes);
    EXPECT_EQ(ReadMediaTags(path).Get("DATE"), "2004-12-05");
  }
}

// What an MP4 says of itself (its brands, its encoder, a track language left undetermined) is no
// tag, so an output gets none from it; a language that was set is one.
TEST(TagTable, AContainersOwnDetailsAreNoTags) {
  const MediaTags own = ReadMediaTags(MakeAudio("own.m4a", kStereoTone, "-c:a aac -b:a 96k"));
  EXPECT_TRUE(own.fields.empty()) << own.fields.front().first << "=" << own.fields.front().second;
  const std::string named =
      MakeAudio("named.m4a", kStereoTone, "-c:a aac -b:a 96k -metadata:s:a:0 language=jpn");
  EXPECT_EQ(ReadMediaTags(named).Get("LANGUAGE"), "jpn");
}

// A tag of thousands of fields, which TagLib reads and renders a share at a time, keeps every one
// of them, in the containers whose tags are ID3v2 (a WAV's chunk is read by TagLib alone), and
// the roles one frame holds together stay in one frame.
TEST(TagTable, ATagOfThousandsOfFieldsKeepsEveryOne) {
  MediaTags tags = EveryField(0);
  tags.fields.emplace_back("ARRANGER", "The Arranger");
  tags.fields.emplace_back("PRODUCER", "The Producer");
  for (int i = 0; i < 2000; ++i)
    tags.fields.emplace_back("FIELD" + std::to_string(i), "value " + std::to_string(i));
  const struct {
    const char* name;
    const char* options;
    TagContainer container;
  } cases[] = {
      {"many.mp3", "-c:a libmp3lame -b:a 128k", TagContainer::Id3v2},
      {"many.wav", "-c:a pcm_s16le", TagContainer::RiffWav},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudio(c.name, kStereoTone, c.options);
    const TagWriteResult r = WriteMediaTags(path, c.container, tags);
    ASSERT_TRUE(r.reason.empty()) << r.reason;
    const MediaTags again = ReadMediaTags(path);
    for (const auto& [name, value] : tags.fields) EXPECT_EQ(again.Get(name), value) << name;
    if (c.container == TagContainer::Id3v2) {
      TagLib::MPEG::File file(path.c_str());
      ASSERT_TRUE(file.hasID3v2Tag());
      EXPECT_EQ(file.ID3v2Tag()->frameListMap()["TIPL"].size(), 1u);
    }
  }
}

}  // namespace
