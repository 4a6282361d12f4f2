// The tag step as a conversion runs it: a source with every field a music library keeps and a
// 1 MB cover, through the real encoders into every output type, read back by ffprobe and, where
// FFmpeg does not read a field, by TagLib. Lengths are compared at 44.1 kHz (Opus decodes at 48).

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using namespace wavro::test;

int RunCli(const std::vector<std::string>& args, std::string* err = nullptr) {
  std::string cmd = Quote((ProgramDir() / "wavro-cli").string());
  for (const auto& a : args) cmd += " " + Quote(a);
  const fs::path errFile = TestDir() / "cli.err";
  const int status = std::system((cmd + " >/dev/null 2>" + Quote(errFile.string())).c_str());
  if (err != nullptr) {
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    *err = s.str();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsGain(const std::string& name) {
  return name.rfind("REPLAYGAIN_", 0) == 0 || name.rfind("R128_", 0) == 0;
}

std::vector<unsigned char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The attached picture as ffmpeg copies it out of the file; empty without one.
std::vector<unsigned char> ProbeCover(const fs::path& file) {
  const fs::path out = TestDir() / "cover-out.bin";
  fs::remove(out);
  std::system(("ffmpeg -nostdin -v quiet -i " + Quote(file.string()) +
               " -map 0:v:0 -c copy -f image2pipe " + Quote(out.string()) + " 2>/dev/null")
                  .c_str());
  return fs::exists(out) ? Bytes(out) : std::vector<unsigned char>();
}

// Whether a field's value can be read back: ffprobe shows it under the container's name for
// it, or TagLib reads it under the common name.
bool Readable(const std::string& probe, const TagLib::PropertyMap& props, const std::string& name,
              const std::string& value) {
  if (probe.find("=" + value + "\n") != std::string::npos) return true;
  const auto it = props.find(TagLib::String(name, TagLib::String::UTF8));
  return it != props.end() && it->second.toString().to8Bit(true) == value;
}

TEST(CliTags, EveryFieldAndA1MBCoverInEveryType) {
  const fs::path dir = TestDir();
  const fs::path cover = dir / "cover.png";  // noise does not compress: about 1.1 MB
  ASSERT_EQ(std::system(("head -c 1080000 /dev/urandom | ffmpeg -nostdin -v error -y -f rawvideo "
                         "-pix_fmt rgb24 -s 600x600 -i - " +
                         Quote(cover.string()))
                            .c_str()),
            0);
  const std::vector<unsigned char> coverBytes = Bytes(cover);
  ASSERT_GT(coverBytes.size(), 1000000u);
  std::string metadata;
  for (const auto& [name, value] : EveryTagField())
    metadata += " -metadata " + Quote(name + "=" + value);
  const fs::path source = dir / "song.flac";
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i \"" + std::string(kStereoTone) + "\" -i " +
                        Quote(cover.string()) +
                        " -map 0:a -map 1:v -c:a flac -c:v copy -disposition:v attached_pic" +
                        metadata + " " + Quote(source.string())));

  const struct {
    const char* type;
    const char* name;
    int frame;  // samples the header's length may be off: the codec's frame (an MP3's counts the
                // encoder's delay and padding, which a decoder leaves out)
  } cases[] = {
      {"wav", "pcm.wav", 1},    {"l3wav", "l3.wav", 1152}, {"mp3", "t.mp3", 3 * 1152},
      {"wma", "t.wma", 2048},   {"flac", "t.flac", 1},     {"opus", "t.opus", 960},
      {"aac", "aac.m4a", 1024}, {"vorbis", "t.ogg", 2048}, {"alac", "alac.m4a", 4096},
  };
  for (const auto& c : cases) {
    for (const char* volume : {"100", "50"}) {
      SCOPED_TRACE(std::string(c.name) + " at volume " + volume);
      const fs::path out = dir / (std::string(volume) + c.name);
      const fs::path bare = dir / (std::string("bare-") + volume + c.name);
      std::string err;
      ASSERT_EQ(RunCli({"-t", c.type, "--mp3-bitrate", "192", "--volume", volume, "-o",
                        out.string(), source.string()},
                       &err),
                0)
          << err;
      EXPECT_TRUE(err.empty()) << err;
      ASSERT_EQ(RunCli({"--no-tags", "-t", c.type, "--mp3-bitrate", "192", "--volume", volume, "-o",
                        bare.string(), source.string()}),
                0);

      const std::string probe =
          RunFfprobe("-show_entries format_tags:stream_tags -of default=nw=1", out.string());
      const TagLib::FileRef file(out.c_str());
      ASSERT_FALSE(file.isNull());
      const TagLib::PropertyMap props = file.file()->properties();
      for (const auto& [name, value] : EveryTagField()) {
        // The gains would be wrong for samples at another volume.
        const bool expected = !IsGain(name) || std::string(volume) == "100";
        EXPECT_EQ(Readable(probe, props, name, value), expected) << name << " in\n" << probe;
      }
      if (std::string(c.type) == "wma") {
        // Over 64 KB the picture goes into the metadata library, which FFmpeg does not read.
        TagLib::ASF::File asf(out.c_str());
        const auto& pictures = asf.tag()->attribute("WM/Picture");
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures.front().toPicture().picture().size(), coverBytes.size());
      } else {
        EXPECT_TRUE(ProbeCover(out) == coverBytes) << "ffprobe shows no cover";
      }

      // Players read the length the untagged file has, the length that decodes.
      const double seconds =
          static_cast<double>(DecodeWithFfmpeg(out.string(), 2, 44100).size()) / 2 / 44100;
      EXPECT_NEAR(ProbeDuration(out.string()), ProbeDuration(bare.string()), 0.001);
      EXPECT_NEAR(ProbeDuration(out.string()), seconds, c.frame / 44100.0 + 0.001);
    }
  }
}

}  // namespace
