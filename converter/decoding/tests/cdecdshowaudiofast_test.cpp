#include "converter/decoding/cdecdshowaudiofast.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/stallingpipe.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace wavro::test {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, cut off rather than rounded, so 0.9 ms counts as 0. The steady clock keeps
// the span right even if the system time is set meanwhile.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What one run of ReadAll gathered. progress gets one entry per non-empty block, so its length
// equals blocks.
struct Decoded {
  std::vector<uint8_t> bytes;
  int blocks = 0;
  int largestBlock = 0;
  int last = 0;              // the result that ended the reading
  long long lastReadMs = 0;  // how long that last Read took
  std::vector<int> progress;
};

// Reads until a negative result, which is left in last. Each block is copied before the next Read,
// because the decoder may reuse its buffer from then on.
Decoded ReadAll(CDecAudio& dec) {
  Decoded d;
  for (;;) {
    unsigned char* block = nullptr;
    const auto start = Clock::now();
    const int n = dec.Read(&block, 2048);
    // A result of 0 is an empty sample, not the end: last takes it for the moment, the loop goes
    // on, and a later negative result overwrites it.
    if (n <= 0) {
      d.last = n;
      d.lastReadMs = MsSince(start);
      if (n < 0) {
        return d;
      }
      continue;
    }
    d.bytes.insert(d.bytes.end(), block, block + n);
    ++d.blocks;
    d.largestBlock = std::max(d.largestBlock, n);
    // Asked before the next Read, so the value belongs to the block just copied.
    d.progress.push_back(dec.GetProgress());
  }
}

// One input and the format expected from it. sourceChannels is what the file holds, channels and
// rate are what the decoder must report: the surround file has 6 channels and comes out with 2.
struct FormatCase {
  const char* name;
  const char* source;
  const char* options;
  int sourceChannels;
  WORD channels;
  DWORD rate;
  // True asks for identical samples, false allows a difference of 1 per sample.
  bool lossless;
};

const FormatCase kFormats[] = {
    {"u8.wav", kStereoTone, "-c:a pcm_u8", 2, 2, 44100, true},
    {"s16.wav", kStereoTone, "-c:a pcm_s16le", 2, 2, 44100, true},
    {"s24.wav", kStereoTone, "-c:a pcm_s24le", 2, 2, 44100, true},
    {"f32.wav", kStereoTone, "-c:a pcm_f32le", 2, 2, 44100, true},
    {"tone.flac", kStereoTone, "-c:a flac -sample_fmt s16", 2, 2, 44100, true},
    {"tone.mp3", kStereoTone, "-c:a libmp3lame -b:a 128k", 2, 2, 44100, false},
    {"tone.ogg", kStereoTone, "-c:a libvorbis", 2, 2, 44100, false},
    {"tone.m4a", kStereoTone, "-c:a aac -b:a 128k", 2, 2, 44100, false},
    {"surround.flac", kSurroundTone, "-c:a flac", 6, 2, 48000, true},
    {"mono.wav", kMonoTone, "-c:a pcm_s16le", 1, 1, 22050, true},
};

TEST(CDecDShowAudioFast, DecodesEachFormatToTheRecordedPcm) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudio(c.name, c.source, c.options);
    CDecDShowAudioFast dec;
    ASSERT_EQ(0, dec.Open(path.c_str()));
    const WAVEFORMATEX* wfx = dec.GetFormat();
    EXPECT_EQ(WAVE_FORMAT_PCM, wfx->wFormatTag);
    EXPECT_EQ(16, wfx->wBitsPerSample);
    EXPECT_EQ(c.channels, wfx->nChannels);
    EXPECT_EQ(c.rate, wfx->nSamplesPerSec);
    // Two bytes per 16-bit sample: stereo gives blocks of 4 bytes, and at 44100 Hz 176400 bytes
    // per second.
    EXPECT_EQ(c.channels * 2, wfx->nBlockAlign);
    EXPECT_EQ(c.rate * c.channels * 2, wfx->nAvgBytesPerSec);
    EXPECT_EQ(0, wfx->cbSize);

    const Decoded d = ReadAll(dec);
    EXPECT_EQ(CDecAudio::READ_END, d.last);
    const std::vector<int16_t> got = Samples(d.bytes);
    // The reference is mixed down like the decoder's output: 6 channels become 2, while mono stays
    // 1.
    const std::vector<int16_t> want = DecodeWithFfmpeg(path, std::min(c.sourceChannels, 2));
    ASSERT_FALSE(want.empty());
    if (c.lossless) {
      EXPECT_EQ(want, got);
    } else {
      // The length must match exactly even here; only the sample values may be off by one 16-bit
      // step.
      EXPECT_EQ(want.size(), got.size());
      EXPECT_LE(MaxDifference(want, got), 1);
    }
    // Progress rises with the position of the blocks and gets near the end.
    ASSERT_FALSE(d.progress.empty());
    // Equal neighbours count as sorted, which matters because short blocks often fall within the
    // same whole percent.
    EXPECT_TRUE(std::is_sorted(d.progress.begin(), d.progress.end()));
    EXPECT_GE(d.progress.back(), 50);
    EXPECT_LE(d.progress.back(), 100);

    // The throw-away file holds one buffer (every capture sample lands at offset 0) and goes
    // away with the decoder's Close.
    const std::string temp = dec.TempFileName();
    // Copied while the decoder is open, since Close empties the name.
    ASSERT_FALSE(temp.empty());
    // Writing a shorter sample at offset 0 does not shorten the file, so its size stays that of
    // the largest block.
    EXPECT_EQ(static_cast<std::uintmax_t>(d.largestBlock), std::filesystem::file_size(temp));
    dec.Close();
    EXPECT_TRUE(dec.TempFileName().empty());
  }
}

// The clip carries a video stream first and the audio second, so the decoder has to pick the audio
// out by itself.
TEST(CDecDShowAudioFast, TakesTheAudioOfAVideoFile) {
  const std::string path = TestPath("clip.mp4");
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=64x48:rate=10:d=2 -f lavfi -i \"" +
                        std::string(kStereoTone) + "\" -map 0:v -map 1:a -c:v mpeg4 -c:a aac " +
                        Quote(path)));
  CDecDShowAudioFast dec;
  ASSERT_EQ(0, dec.Open(path.c_str()));
  const Decoded d = ReadAll(dec);
  EXPECT_EQ(CDecAudio::READ_END, d.last);
  const std::vector<int16_t> want = DecodeWithFfmpeg(path, 2);
  // Two bytes make one sample, hence the halved byte count.
  EXPECT_EQ(want.size(), d.bytes.size() / 2);
  EXPECT_LE(MaxDifference(want, Samples(d.bytes)), 1);
}

// Channel counts FFmpeg has no layout for are mixed down all the same: every channel carries the
// same tone, so both outputs carry it at its level, for the whole length of the input.
TEST(CDecDShowAudioFast, AnyChannelCountIsMixedToStereo) {
  struct Case {
    int channels;
    const char* codec;
  };
  for (const Case c : {Case{9, "pcm_s16le"}, Case{12, "pcm_f32le"}, Case{33, "pcm_s16le"},
                       Case{64, "pcm_s24le"}}) {
    SCOPED_TRACE(c.channels);
    std::string tones = "0.5*sin(2*PI*440*t)";
    // The source filter takes one expression per channel, separated by bars; for 9 channels, 8 are
    // appended to the first.
    for (int i = 1; i < c.channels; ++i) tones += "|0.5*sin(2*PI*440*t)";
    const std::string path =
        MakeAudio("wide" + std::to_string(c.channels) + ".wav",
                  "aevalsrc=" + tones + ":s=22050:d=1", std::string("-c:a ") + c.codec);
    CDecDShowAudioFast dec;
    ASSERT_EQ(0, dec.Open(path.c_str()));
    EXPECT_EQ(2, dec.GetFormat()->nChannels);
    const Decoded d = ReadAll(dec);
    EXPECT_EQ(CDecAudio::READ_END, d.last);
    const std::vector<int16_t> got = Samples(d.bytes);
    // One second at 22050 Hz in two channels makes 44100 samples.
    ASSERT_EQ(got.size(), 2u * 22050);
    for (int side = 0; side < 2; ++side) {
      double sum = 0;
      // Samples are interleaved, so side 0 walks the even indexes and side 1 the odd ones, 22050
      // values each.
      for (std::size_t i = side; i < got.size(); i += 2) sum += double(got[i]) * got[i];
      // The effective level of a sine is its peak divided by the root of 2: 16383.5 becomes about
      // 11585. The margin of 300 is under 3 percent, so a lost or doubled level would fail.
      EXPECT_NEAR(std::sqrt(sum / 22050), 0.5 * 32767 / std::sqrt(2.0), 300) << side;
    }
  }
}

// Made for the source's own resolution, the decoder hands over the decoder's own samples with
// their whole record: the extensible form (significant bits, speaker mask) past two channels or
// 16 bits, floating point as such, and bytes that equal ffmpeg's decoding of the file.
TEST(CDecDShowAudioFast, NativeResolutionKeepsTheSourcesSamples) {
  struct Case {
    const char* name;
    const char* source;
    const char* options;
    WORD tag, bits, valid, channels;
    DWORD rate, mask;
    const char* ffmpegFormat;  // the raw form ffmpeg decodes the file to, for the comparison
  } cases[] = {
      {"hi.flac", kSurroundTone, "-c:a flac -sample_fmt s32 -ar 96000", WAVE_FORMAT_EXTENSIBLE, 32,
       24, 6, 96000, 0x3F, "s32le"},
      {"hi2.flac", kStereoTone, "-c:a flac -sample_fmt s32", WAVE_FORMAT_EXTENSIBLE, 32, 24, 2,
       44100, 0x3, "s32le"},
      {"cd.wav", kStereoTone, "-c:a pcm_s16le", WAVE_FORMAT_PCM, 16, 16, 2, 44100, 0, "s16le"},
      {"f.wav", kStereoTone, "-c:a pcm_f32le", WAVE_FORMAT_IEEE_FLOAT, 32, 32, 2, 44100, 0,
       "f32le"},
      {"m.mp3", kStereoTone, "-c:a libmp3lame -b:a 192k", WAVE_FORMAT_IEEE_FLOAT, 32, 32, 2, 44100,
       0, "f32le"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudio(c.name, c.source, c.options);
    CDecDShowAudioFast dec(CDecDShowAudioFast::SAMPLE_TIMEOUT_MS,
                           CDecDShowAudioFast::Resolution::Native);
    ASSERT_EQ(0, dec.Open(path.c_str()));
    const WAVEFORMATEX* wfx = dec.GetFormat();
    EXPECT_EQ(c.tag, wfx->wFormatTag);
    EXPECT_EQ(c.bits, wfx->wBitsPerSample);
    EXPECT_EQ(c.channels, wfx->nChannels);
    EXPECT_EQ(c.rate, wfx->nSamplesPerSec);
    EXPECT_EQ(c.channels * c.bits / 8, wfx->nBlockAlign);
    if (c.tag == WAVE_FORMAT_EXTENSIBLE) {
      ASSERT_EQ(22, wfx->cbSize);
      WAVEFORMATEXTENSIBLE ext;  // the record is packed: read a copy
      std::memcpy(&ext, wfx, sizeof ext);
      const WORD valid = ext.wValidBitsPerSample;
      const DWORD mask = ext.dwChannelMask;
      EXPECT_EQ(c.valid, valid);
      EXPECT_EQ(c.mask, mask);
      EXPECT_TRUE(ext.SubFormat == MEDIASUBTYPE_PCM);
    } else {
      EXPECT_EQ(0, wfx->cbSize);
    }
    const Decoded d = ReadAll(dec);
    EXPECT_EQ(CDecAudio::READ_END, d.last);
    std::vector<std::uint8_t> want;
    const std::string command = "ffmpeg -nostdin -v error -i " + Quote(path) + " -f " +
                                c.ffmpegFormat + " -c:a pcm_" + c.ffmpegFormat + " -";
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      std::uint8_t buffer[65536];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        want.insert(want.end(), buffer, buffer + n);
      ::pclose(pipe);
    }
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(want == d.bytes) << want.size() << " bytes from ffmpeg, " << d.bytes.size();
  }
}

TEST(CDecDShowAudioFast, EndOfInputComesRightAfterTheLastBlock) {
  const std::string path = MakeAudio("tone.flac", kStereoTone, "-c:a flac");
  CDecDShowAudioFast dec;
  ASSERT_EQ(0, dec.Open(path.c_str()));
  const Decoded d = ReadAll(dec);
  EXPECT_EQ(CDecAudio::READ_END, d.last);
  // Far below the stall guard: the graph said the stream ended.
  EXPECT_LT(d.lastReadMs, 1000);
  // Reading on after the end keeps saying so, at once.
  unsigned char* block = nullptr;
  const auto start = Clock::now();
  // The end is a lasting state: a further Read must neither block nor start the input again.
  EXPECT_EQ(CDecAudio::READ_END, dec.Read(&block, 2048));
  EXPECT_LT(MsSince(start), 1000);
}

TEST(CDecDShowAudioFast, OpensTwiceOnOneObjectAndClosesTwice) {
  const std::string path = MakeAudio("tone.wav", kStereoTone, "-c:a pcm_s16le");
  CDecDShowAudioFast dec;
  ASSERT_EQ(0, dec.Open(path.c_str()));
  const Decoded first = ReadAll(dec);
  // The second pass of a two-pass conversion opens again without closing first.
  ASSERT_EQ(0, dec.Open(path.c_str()));
  // The first pass left the position near the end, so 0 shows that opening again has put it back.
  EXPECT_EQ(0, dec.GetProgress());
  const Decoded second = ReadAll(dec);
  EXPECT_EQ(first.bytes, second.bytes);
  EXPECT_EQ(DecodeWithFfmpeg(path, 2), Samples(second.bytes));
  dec.Close();
  dec.Close();
  EXPECT_EQ(0, dec.GetProgress());
  // Closing in the middle of the input, with the streaming thread held, is fine too.
  ASSERT_EQ(0, dec.Open(path.c_str()));
  unsigned char* block = nullptr;
  EXPECT_GT(dec.Read(&block, 2048), 0);
  dec.Close();
}

int ThreadsOfThisProcess() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

// Frame-threaded codecs hand out every frame in order on any number of threads; the others take
// the setting and decode as they always do. Noise, so that no two frames are alike.
TEST(CDecDShowAudioFast, DecodesTheSameBlocksOnOneThreadAndOnSeveral) {
  const char* noise = "aevalsrc=0.4*random(0)-0.2|0.3*random(1)-0.15:s=44100:d=6";
  struct Case {
    const char* name;
    const char* options;
    bool threaded;  // the codec decodes several frames at once
    bool damaged;   // with a run of bytes in the middle overwritten
  };
  const Case cases[] = {
      {"noise.flac", "-c:a flac", true, false},
      {"damaged.flac", "-c:a flac", true, true},
      {"noise.wv", "-c:a wavpack", true, false},
      {"noise.m4a", "-c:a alac", true, false},
      {"noise.mp3", "-c:a libmp3lame -b:a 128k", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudio(c.name, noise, c.options);
    if (c.damaged) {
      std::vector<uint8_t> bytes = ReadBytes(path);
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), 3000, 0x5A);
      WriteBytes(path, bytes);
    }
    std::vector<uint8_t> alone;
    int aloneThreads = 0;
    for (const DWORD threads : {DWORD{1}, DWORD{4}, CDecDShowAudioFast::DECODE_THREADS_ALL}) {
      SCOPED_TRACE(threads);
      CDecDShowAudioFast dec;
      dec.SetDecodeThreads(threads);
      const int before = ThreadsOfThisProcess();
      ASSERT_EQ(0, dec.Open(path.c_str()));
      const Decoded d = ReadAll(dec);
      // The graph still runs at the end of the input: its threads are all there.
      const int running = ThreadsOfThisProcess() - before;
      EXPECT_EQ(CDecAudio::READ_END, d.last);
      if (threads == 1) {
        alone = d.bytes;
        aloneThreads = running;
        if (!c.damaged) {
          ASSERT_EQ(DecodeWithFfmpeg(path, 2), Samples(alone));
        }
      } else {
        EXPECT_EQ(alone, d.bytes);
        if (threads == 4) {
          // At least two decoders more than alone: under ThreadSanitizer on two processors not
          // every one of the four is seen running at the end of the input.
          EXPECT_EQ(c.threaded, running >= aloneThreads + 2) << running << " " << aloneThreads;
        }
      }
    }
    // Stopped in the middle, with frames of several batches still in flight, and read again.
    CDecDShowAudioFast dec;
    dec.SetDecodeThreads(4);
    ASSERT_EQ(0, dec.Open(path.c_str()));
    unsigned char* block = nullptr;
    EXPECT_GT(dec.Read(&block, 2048), 0);
    dec.Close();
    ASSERT_EQ(0, dec.Open(path.c_str()));
    EXPECT_EQ(alone, ReadAll(dec).bytes);
  }
}

// Points the user's temporary folder at a folder of the test while it lives.
class TempFolder {
 public:
  // Changes the environment of the whole process, so it has to be in place before a decoder opens
  // its file.
  TempFolder() : m_path(TestPath("tmp")) {
    std::filesystem::create_directory(m_path);
    if (const char* old = std::getenv("TMPDIR")) {
      // Copied, because the setenv below may invalidate the pointer that getenv returned.
      m_old = old;
      m_hadOld = true;
    }
    setenv("TMPDIR", m_path.c_str(), 1);
  }
  // Unsets the variable when there was none before; an empty value would not be the same as no
  // value.
  ~TempFolder() {
    if (m_hadOld) {
      setenv("TMPDIR", m_old.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  const std::string& Path() const { return m_path; }
  bool Empty() const { return std::filesystem::is_empty(m_path); }

 private:
  std::string m_path;
  std::string m_old;
  bool m_hadOld = false;
};

// The throw-away file has no name in the temporary folder, even while the graph writes it, so
// nothing is left there however the process ends.
TEST(CDecDShowAudioFast, ThrowAwayFileIsOurOwnUniqueAndHasNoName) {
  const std::string path = MakeAudio("tone.wav", kStereoTone, "-c:a pcm_s16le");
  // Declared before the decoders and therefore destroyed after them, so the folder setting
  // outlasts both.
  TempFolder temp;
  CDecDShowAudioFast a;
  CDecDShowAudioFast b;
  ASSERT_EQ(0, a.Open(path.c_str()));
  ASSERT_EQ(0, b.Open(path.c_str()));
  unsigned char* block = nullptr;
  ASSERT_GT(a.Read(&block, 2048), 0);
  ASSERT_GT(b.Read(&block, 2048), 0);
  EXPECT_TRUE(temp.Empty());
  struct stat sa {};
  struct stat sb {};
  ASSERT_EQ(0, stat(a.TempFileName().c_str(), &sa));
  ASSERT_EQ(0, stat(b.TempFileName().c_str(), &sb));
  // Different inode numbers prove that two decoders open at once do not share a file.
  EXPECT_NE(sa.st_ino, sb.st_ino);
  for (const struct stat& st : {sa, sb}) {
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the owner may read or write the captured audio.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // No directory entry leads to the file, so the system frees it once the last descriptor is
    // closed, even after a crash.
    EXPECT_EQ(0u, st.st_nlink);
  }
  // One block of this decoder was taken above; this drains the rest.
  EXPECT_EQ(CDecAudio::READ_END, ReadAll(a).last);
  a.Close();
  b.Close();
  EXPECT_TRUE(temp.Empty());
  // A failed open leaves nothing behind either.
  EXPECT_EQ(5008, a.Open(TestPath("missing.wav").c_str()));
  a.Close();
  EXPECT_TRUE(temp.Empty());
}

TEST(CDecDShowAudioFast, StartRunsFromTheBeginningWhateverThePosition) {
  const std::string path = MakeAudio("tone.wav", kStereoTone, "-c:a pcm_s16le");
  CDecDShowAudioFast dec;
  ASSERT_EQ(0, dec.Open(path.c_str()));
  EXPECT_EQ(0, dec.Start(1.5));
  // Waits for the first sample directly instead of through Read. Had the position been used, that
  // sample would start later than 0 s.
  ASSERT_EQ(0, dec.WaitForData(1));
  EXPECT_EQ(0, dec.GetProgress());  // the first sample starts at 0 s
  dec.Close();
}

TEST(CDecDShowAudioFast, BadInputFailsToOpen) {
  const std::string folder = TestPath("folder");
  std::filesystem::create_directory(folder);
  WriteBytes(TestPath("empty.mp3"), {});
  std::vector<uint8_t> noise(200000);
  // The fixed seed yields the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (auto& b : noise) {
    b = static_cast<uint8_t>(random());
  }
  WriteBytes(TestPath("noise.mp3"), noise);
  // The same bytes under another extension: neither name may make the decoder accept them.
  WriteBytes(TestPath("noise.bin"), noise);
  const std::string video = TestPath("silent.mkv");
  // A valid file with a video stream only, so opening must fail for want of audio.
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=64x48:rate=10:d=1 -c:v mpeg4 " + Quote(video)));
  for (const std::string& path : {TestPath("missing.wav"), folder, TestPath("empty.mp3"),
                                  TestPath("noise.mp3"), TestPath("noise.bin"), video}) {
    SCOPED_TRACE(path);
    CDecDShowAudioFast dec;
    EXPECT_EQ(5008, dec.Open(path.c_str()));
    dec.Close();
  }
}

TEST(CDecDShowAudioFast, UnknownDurationDecodesWithProgressZero) {
  const std::string path = TestPath("streamed.flac");
  // Writing into a pipe keeps FFmpeg from going back to fill in the total length in the header, so
  // the file does not tell its duration.
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i \"" + std::string(kStereoTone) + "\" -f flac - | cat > " +
                        Quote(path)));
  CDecDShowAudioFast dec;
  ASSERT_EQ(0, dec.Open(path.c_str()));
  const Decoded d = ReadAll(dec);
  EXPECT_EQ(CDecAudio::READ_END, d.last);
  EXPECT_EQ(DecodeWithFfmpeg(path, 2), Samples(d.bytes));
  ASSERT_FALSE(d.progress.empty());
  for (int p : d.progress) {
    EXPECT_EQ(0, p);
  }
}

TEST(CDecDShowAudioFast, TruncatedFileDecodesAsFarAsItGoesAndEnds) {
  const std::string full = MakeAudio("full.mp3", kStereoTone, "-c:a libmp3lame");
  std::vector<uint8_t> bytes = ReadBytes(full);
  // Cut before Open, so the shorter file is simply the input and its end is a normal end.
  bytes.resize(bytes.size() / 2);
  const std::string path = TestPath("cut.mp3");
  WriteBytes(path, bytes);
  CDecDShowAudioFast dec;
  ASSERT_EQ(0, dec.Open(path.c_str()));
  const Decoded d = ReadAll(dec);
  EXPECT_EQ(CDecAudio::READ_END, d.last);
  // 44100 frames of 4 bytes make one second: 352800 bytes would be 2.0 s.
  const double seconds = static_cast<double>(d.bytes.size()) / (44100 * 4);
  EXPECT_GT(seconds, 1.6);
  EXPECT_LT(seconds, 2.4);
}

// Cut shorter while it is being read, the same file has lost audio the reader was about to get.
TEST(CDecDShowAudioFast, FileCutShortWhileReadFails) {
  for (const char* name : {"cut.wav", "cut.flac", "cut.mp3"}) {
    SCOPED_TRACE(name);
    const std::string path =
        MakeAudio(name, "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=12",
                  std::string(name) == "cut.mp3" ? "-c:a libmp3lame" : "");
    CDecDShowAudioFast dec;
    ASSERT_EQ(0, dec.Open(path.c_str()));
    unsigned char* block = nullptr;
    // Reading has to be under way before the cut; otherwise this would be the case of the test
    // above.
    ASSERT_GT(dec.Read(&block, 2048), 0);
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path) / 2)));
    const Decoded d = ReadAll(dec);
    EXPECT_EQ(CDecAudio::READ_FAILED, d.last);
    // Audio already read ahead may still arrive after the cut; the failure comes behind it.
    EXPECT_GT(d.blocks, 0);
    dec.Close();
  }
}

TEST(CDecDShowAudioFast, StalledSourceFailsAfterTheGuard) {
  const std::string mp3 =
      MakeAudio("long.mp3", "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=60",
                "-c:a libmp3lame -b:a 128k");
  std::vector<uint8_t> stream = ReadBytes(mp3);
  // Worked out before the move below, after which the vector's size is no longer dependable. At
  // 128 kbit/s, 60 s are about 960000 bytes, so the limit lies near 576000.
  const std::size_t limit = stream.size() * 6 / 10;
  const std::string pipe = TestPath("stalling.mp3");
  StallingPipe feeder(pipe, std::move(stream), limit);
  constexpr DWORD kGuardMs = 500;  // shorter than the program's, for speed
  CDecDShowAudioFast dec(kGuardMs);
  ASSERT_EQ(0, dec.Open(pipe.c_str()));
  const Decoded d = ReadAll(dec);
  EXPECT_GT(d.blocks, 0);
  EXPECT_EQ(CDecAudio::READ_FAILED, d.last);
  // The 50 ms of slack allow for timer inaccuracy: 450 ms or more passes.
  EXPECT_GE(d.lastReadMs, kGuardMs - 50);
  dec.Close();
}

}  // namespace
}  // namespace wavro::test
