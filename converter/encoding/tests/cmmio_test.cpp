/*
 * Checks CMMio, which writes and reads RIFF WAVE files, from three sides: raw bytes at fixed
 * offsets, its own reading side, and FFmpeg. WriteWave drives a write in the order the class is
 * used: create, format record, BeginData, audio, FinishWrite, Close. FormatBytes supplies the
 * record both for writing and for comparing. WriteRaw builds a file without CMMio, so that opening
 * can be tested on headers the writer does not make.
 */
#include "converter/encoding/cmmio.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Assembles a little-endian value, as RIFF stores it; at() throws when a short file has no such
// offset, so the test fails there instead of reading past the end.
DWORD U32(const Bytes& b, std::size_t at) {
  return static_cast<DWORD>(b.at(at)) | (static_cast<DWORD>(b.at(at + 1)) << 8) |
         (static_cast<DWORD>(b.at(at + 2)) << 16) | (static_cast<DWORD>(b.at(at + 3)) << 24);
}

std::string Four(const Bytes& b, std::size_t at) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

Bytes FormatBytes(DWORD size) {
  WAVEFORMATEX wf{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  Bytes b(size, 0xEE);  // anything past the 18-byte record stands for codec bytes
  // Copies at most the 18 bytes of the record: size 16 drops cbSize, and size 21 leaves three 0xEE
  // bytes after it.
  std::memcpy(b.data(), &wf, std::min<std::size_t>(size, sizeof wf));
  return b;
}

// Writes a file the way the WAV writer does: format record, fact 0, audio, final fact.
void WriteWave(const std::string& path, DWORD formatSize, const Bytes& audio, DWORD fact) {
  CMMio io;
  // A fatal assertion here leaves just this helper; the test that called it runs on with whatever
  // file there is.
  ASSERT_TRUE(io.CreateWave(path, formatSize));
  EXPECT_EQ(io.FormatSize(), formatSize);
  const Bytes fmt = FormatBytes(formatSize);
  ASSERT_EQ(io.Write(fmt.data(), static_cast<LONG>(fmt.size())), static_cast<LONG>(fmt.size()));
  ASSERT_TRUE(io.BeginData(0));
  if (!audio.empty()) {
    ASSERT_EQ(io.Write(audio.data(), static_cast<LONG>(audio.size())),
              static_cast<LONG>(audio.size()));
  }
  ASSERT_TRUE(io.FinishWrite(fact));
  io.Close();
  EXPECT_FALSE(io.IsOpen());
}

TEST(CMMio, PcmFileHasTheFixedLayout) {
  const std::string path = wavro::test::TestPath("pcm.wav");
  const Bytes audio = {1, 2, 3, 4, 5, 6, 7, 8};
  WriteWave(path, 16, audio, 2);
  const Bytes b = ReadAll(path);
  // 12 bytes of RIFF header, 8 + 16 of format, 12 of fact and 8 of data header make 56, then the 8
  // audio bytes.
  ASSERT_EQ(b.size(), 56u + 8u);
  EXPECT_EQ(Four(b, 0), "RIFF");
  EXPECT_EQ(U32(b, 4), b.size() - 8);
  EXPECT_EQ(Four(b, 8), "WAVE");
  EXPECT_EQ(Four(b, 12), "fmt ");
  EXPECT_EQ(U32(b, 16), 16u);
  EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 36), FormatBytes(16));
  EXPECT_EQ(Four(b, 36), "fact");
  EXPECT_EQ(U32(b, 40), 4u);
  EXPECT_EQ(U32(b, 44), 2u);  // rewritten by FinishWrite
  EXPECT_EQ(Four(b, 48), "data");
  EXPECT_EQ(U32(b, 52), 8u);
  EXPECT_EQ(Bytes(b.begin() + 56, b.end()), audio);
}

TEST(CMMio, OddSizesGetAZeroPadByteNotCountedInTheChunk) {
  const std::string path = wavro::test::TestPath("odd.wav");
  const Bytes audio = {9, 9, 9};
  WriteWave(path, 21, audio, 77);  // 18 + 3 extra bytes
  const Bytes b = ReadAll(path);
  EXPECT_EQ(U32(b, 16), 21u);
  EXPECT_EQ(b.at(41), 0);  // pad after the 21 format bytes at 20..40
  EXPECT_EQ(Four(b, 42), "fact");
  EXPECT_EQ(U32(b, 50), 77u);
  EXPECT_EQ(Four(b, 54), "data");
  EXPECT_EQ(U32(b, 58), 3u);
  // The audio lies at 62 to 64 and its pad at 65. The RIFF size, 58, counts both pads although the
  // chunk sizes do not.
  ASSERT_EQ(b.size(), 62u + 3u + 1u);
  EXPECT_EQ(b.back(), 0);
  EXPECT_EQ(U32(b, 4), b.size() - 8);
}

TEST(CMMio, WrittenFilesReadBack) {
  for (DWORD formatSize : {16u, 21u}) {
    SCOPED_TRACE(formatSize);
    const std::string path = wavro::test::TestPath("back.wav");
    // Five bytes, so the data chunk carries a pad that DataSize must leave out.
    const Bytes audio = {10, 20, 30, 40, 50};
    WriteWave(path, formatSize, audio, 5);

    CMMio io;
    ASSERT_TRUE(io.OpenRead(path));
    EXPECT_EQ(io.FormatSize(), formatSize);
    Bytes fmt(formatSize);
    ASSERT_EQ(io.Read(fmt.data(), static_cast<LONG>(formatSize)), static_cast<LONG>(formatSize));
    EXPECT_EQ(fmt, FormatBytes(formatSize));
    ASSERT_TRUE(io.SeekData());
    ASSERT_EQ(io.DataSize(), audio.size());
    Bytes got(audio.size());
    ASSERT_EQ(io.Read(got.data(), 5), 5);
    EXPECT_EQ(got, audio);
    unsigned char more[4];
    EXPECT_EQ(io.Read(more, 4), 0);  // only the pad byte is left: no partial count
    EXPECT_TRUE(io.FinishRead());
  }
}

// Builds a RIFF file by hand: form type and a "fmt " chunk of the given size.
void WriteRaw(const std::string& path, const char* form, DWORD fmtSize) {
  Bytes b;
  auto four = [&b](const char* s) { b.insert(b.end(), s, s + 4); };
  auto u32 = [&b](DWORD v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  four("RIFF");
  // The RIFF size leaves out its own first 8 bytes: form type 4, format header 8, the format, data
  // header 8. For size 16 that is 36. No pad is written, so fmtSize has to be even.
  u32(4 + 8 + fmtSize + 8);
  four(form);
  four("fmt ");
  u32(fmtSize);
  const Bytes fmt = FormatBytes(fmtSize);
  b.insert(b.end(), fmt.begin(), fmt.end());
  four("data");
  u32(0);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(CMMio, OpenReadRefusesWhatIsNotAWaveWithAFullFormat) {
  struct Case {
    const char* form;
    DWORD fmtSize;
    bool ok;
  };
  // 14 bytes fall short of the 16-byte PCM record; the AVI case has a full format chunk, so its
  // form type alone decides.
  for (const Case& c : {Case{"WAVE", 16, true}, Case{"WAVE", 14, false}, Case{"AVI ", 16, false}}) {
    SCOPED_TRACE(std::string(c.form) + std::to_string(c.fmtSize));
    const std::string path = wavro::test::TestPath("raw.wav");
    WriteRaw(path, c.form, c.fmtSize);
    CMMio io;
    EXPECT_EQ(io.OpenRead(path), c.ok);
    io.Close();
    io.Close();  // idempotent
    EXPECT_FALSE(io.IsOpen());
  }
  CMMio io;
  EXPECT_FALSE(io.OpenRead(wavro::test::TestPath("missing.wav")));
  EXPECT_FALSE(io.IsOpen());
}

TEST(CMMio, CreateFailureLeavesItClosedAndAnExistingFileIsTruncated) {
  CMMio io;
  EXPECT_FALSE(io.CreateWave(wavro::test::TestPath("no/such/folder.wav"), 16));
  EXPECT_FALSE(io.IsOpen());

  const std::string path = wavro::test::TestPath("again.wav");
  WriteWave(path, 16, Bytes(100, 1), 25);
  WriteWave(path, 16, Bytes{2, 2}, 1);
  // 56 bytes of headers plus 2 of audio; without truncation the tail of the earlier 156-byte file
  // would still count.
  EXPECT_EQ(ReadAll(path).size(), 58u);
}

}  // namespace

namespace {

// FFmpeg's own WAV reader takes the file and gives back the same samples.
TEST(CMMio, PcmFileDecodesWithFfmpeg) {
  const std::string path = wavro::test::TestPath("ff.wav");
  Bytes audio(4000);
  // The cast wraps modulo 256, and as 7 is odd the pattern runs through 256 different values
  // before it repeats.
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<unsigned char>(i * 7);
  WriteWave(path, 16, audio, static_cast<DWORD>(audio.size() / 4));
  const std::string raw = wavro::test::TestPath("ff.raw");
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -i '" + path + "' -f s16le -c:a pcm_s16le '" + raw + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadAll(raw), audio);
}

}  // namespace
