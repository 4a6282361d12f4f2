#include "converter/encoding/cwavefileacm.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "converter/encoding/tests/answeringui.h"
#include "platform/acm/acmchoose.h"
#include "platform/acm/acmformats.h"
#include "platform/acmchooser/formatchoosedialog.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::acm::FindFormat;
using wavro::acm::FormatRecord;
using wavro::acm::MakePcm;
using wavro::test::Le16;
using wavro::test::Le32;

const FormatRecord kSource = MakePcm(44100, 16, 2);  // what the decoder hands over

// The chunks of a file this writer made, at the offsets the layout fixes.
struct WaveFile {
  std::vector<BYTE> bytes;
  DWORD formatSize = 0;
  std::vector<BYTE> format;
  DWORD fact = 0;
  std::vector<BYTE> data;
  // Set last, so it stays false after an early return, even though some fields may be filled by
  // then. Tests assert it before they look at the rest.
  bool valid = false;

  // Walks the chunks in the order the writer lays them down. With a 16-byte format, fact is at 36
  // and data at 48; an odd format size moves both by its pad byte. It suits files of this writer,
  // not WAVE files in general, where other chunks may stand between.
  explicit WaveFile(const std::string& path) : bytes(wavro::test::ReadBytes(path)) {
    if (bytes.size() < 48 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0)
      return;
    formatSize = Le32(&bytes[16]);
    format.assign(bytes.begin() + 20, bytes.begin() + 20 + formatSize);
    size_t at = 20 + formatSize + (formatSize & 1);
    if (std::memcmp(&bytes[at], "fact", 4) != 0 || Le32(&bytes[at + 4]) != 4) return;
    fact = Le32(&bytes[at + 8]);
    at += 12;
    if (std::memcmp(&bytes[at], "data", 4) != 0) return;
    const DWORD size = Le32(&bytes[at + 4]);
    if (at + 8 + size > bytes.size()) return;
    data.assign(bytes.begin() + static_cast<long>(at) + 8,
                bytes.begin() + static_cast<long>(at + 8 + size));
    // The RIFF size must match the real length, so a header that was not brought up to date at the
    // close makes the file invalid.
    valid = Le32(&bytes[4]) == bytes.size() - 8;
  }
  const WAVEFORMATEX& wfx() const { return *reinterpret_cast<const WAVEFORMATEX*>(format.data()); }
};

// Hands the writer blocks of blockBytes (the last one shorter), as the job does.
bool WriteBlocks(CWaveFileACM& w, const std::vector<BYTE>& pcm, size_t blockBytes) {
  for (size_t at = 0; at < pcm.size(); at += blockBytes) {
    const LONG n = static_cast<LONG>(std::min(blockBytes, pcm.size() - at));
    // Write reports the bytes it took. A short count or the -1 of a failed write both end the loop
    // as failure.
    if (w.Write(pcm.data() + at, n) != n) return false;
  }
  return true;
}

// The tone at another shape: same signal, mixed to mono when asked.
std::vector<int16_t> Reference(int rate, int channels, int frames) {
  // Mono is averaged from the stereo tone, since that is what the writer was given. The sum is
  // formed as int, so 30000 + 30000 gives 60000 and then 30000, without wrapping.
  const auto stereo = wavro::test::Tone(rate, 2, frames);
  if (channels == 2) return stereo;
  std::vector<int16_t> mono(static_cast<size_t>(frames));
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) / 2);
  return mono;
}

using wavro::test::AnsweringUI;

// Two seconds at 44100 Hz and 77 frames more, 88277 in all, so that the last block handed over is
// a short one and codecs get an end to pad.
constexpr int kFrames = 44100 * 2 + 77;

TEST(CWaveFileACM, TheDecodersOwnPcmIsWrittenUnchanged) {
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, kFrames));
  // A target equal to the source has to behave like no target: both rounds expect no stream and a
  // null TargetFormat.
  for (bool viaTarget : {true, false}) {
    SCOPED_TRACE(viaTarget ? "target equal to the source" : "no target");
    CWaveFileACM w;
    w.SetSourceFormat(&kSource.wfx());
    w.SetTargetFormat(viaTarget ? &kSource.wfx() : nullptr);
    const std::string path = wavro::test::TestPath("plain.wav");
    ASSERT_TRUE(w.OpenWrite(path));
    EXPECT_FALSE(w.Converter().HasStreams());
    EXPECT_EQ(w.Converter().TargetFormat(), nullptr);
    // 17642 bytes is half a frame more than 4410 frames, so block borders fall inside a frame. The
    // fact count must come from the total bytes, not from frames counted block by block.
    ASSERT_TRUE(WriteBlocks(w, pcm, 4410 * 4 + 2));
    EXPECT_EQ(w.Close(), 0);

    const WaveFile f(path);
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.formatSize, 16u);
    // A PCM record goes into the file without cbSize, hence 16 bytes and not the 18 of the
    // structure.
    EXPECT_EQ(std::memcmp(f.format.data(), kSource.data(), 16), 0);
    EXPECT_EQ(std::memcmp(&f.bytes[36], "fact", 4), 0);
    EXPECT_EQ(std::memcmp(&f.bytes[48], "data", 4), 0);
    EXPECT_EQ(f.data, pcm);
    EXPECT_EQ(f.fact, pcm.size() / 4);
  }
}

TEST(CWaveFileACM, PcmOfAnotherShapeGoesThroughOneStream) {
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, kFrames));
  // Rate, sample size and channel count change at once, yet one PCM-to-PCM stream does it and no
  // intermediate format is set up.
  const FormatRecord target = MakePcm(22050, 8, 1);
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  w.SetTargetFormat(&target.wfx());
  const std::string path = wavro::test::TestPath("shape.wav");
  ASSERT_TRUE(w.OpenWrite(path));
  EXPECT_TRUE(w.Converter().HasStreams());
  EXPECT_EQ(w.Converter().IntermediateFormat(), nullptr);
  ASSERT_TRUE(WriteBlocks(w, pcm, 8192));
  w.Close();

  const WaveFile f(path);
  ASSERT_TRUE(f.valid);
  EXPECT_EQ(f.formatSize, 16u);
  EXPECT_EQ(std::memcmp(f.format.data(), target.data(), 16), 0);
  EXPECT_NEAR(static_cast<double>(f.data.size()), kFrames / 2.0, 64);
  // 8-bit mono has one byte a frame, so the fact value equals the byte count, about 44138.
  EXPECT_EQ(f.fact, f.data.size());  // frames of the file's own rate
  const auto decoded = wavro::test::DecodeWithFfmpeg(path);
  EXPECT_GE(wavro::test::Snr(Reference(22050, 1, kFrames / 2), decoded, 1, 64), 25);
}

// One row of the codec table. twoStreams says whether a PCM format is expected between source and
// codec; minSnr is the quality floor, and maxDelay the frames by which the decoded signal may lag
// the tone.
struct CodecCase {
  const char* name;
  FormatRecord target;
  bool twoStreams;
  double minSnr;
  int maxDelay;
};
// GoogleTest finds this overload by the argument's type and prints the name instead of the bytes
// of the structure.
void PrintTo(const CodecCase& c, std::ostream* os) {
  *os << c.name;
}

// Looks up a complete record, codec bytes included, among the formats on offer. When there is none
// it records a failure and returns an empty record, so the caller goes on.
FormatRecord Offered(WORD tag, DWORD rate, WORD bits, WORD ch, DWORD avg = 0) {
  auto f = FindFormat(tag, rate, bits, ch, avg);
  EXPECT_TRUE(f.has_value());
  return f.value_or(FormatRecord{});
}

class CompressedFile : public ::testing::TestWithParam<CodecCase> {};

// The file opens in FFmpeg, sounds like the source, states the samples it holds, and reads
// back through the reading side as FFmpeg decodes it.
TEST_P(CompressedFile, DecodesBackToTheSource) {
  const CodecCase& c = GetParam();
  const WAVEFORMATEX& t = c.target.wfx();
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, kFrames));
  const std::string path = wavro::test::TestPath(std::string(c.name) + ".wav");

  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  w.SetTargetFormat(&c.target.wfx());
  ASSERT_TRUE(w.OpenWrite(path));
  EXPECT_TRUE(w.Converter().HasStreams());
  EXPECT_EQ(w.Converter().IntermediateFormat() != nullptr, c.twoStreams);
  // The first stage settles rate and channels, leaving the codec stage to change the encoding
  // alone; so the middle format has the target's shape at 16 bits.
  if (c.twoStreams) {
    const WAVEFORMATEX& mid = *w.Converter().IntermediateFormat();
    EXPECT_EQ(mid.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(mid.nSamplesPerSec, t.nSamplesPerSec);
    EXPECT_EQ(mid.nChannels, t.nChannels);
    EXPECT_EQ(mid.wBitsPerSample, 16);
  }
  // 4608 bytes are 1152 frames of the source, a size that need not match the codec's blocks.
  ASSERT_TRUE(WriteBlocks(w, pcm, 4608));
  w.Close();

  const WaveFile f(path);
  ASSERT_TRUE(f.valid);
  EXPECT_EQ(f.formatSize, c.target.size());
  EXPECT_EQ(f.format, std::vector<BYTE>(c.target.data(), c.target.data() + c.target.size()));
  // The file must end on a whole codec block, also when the input ran out in the middle of one.
  EXPECT_EQ(f.data.size() % t.nBlockAlign, 0u);

  const int ch = t.nChannels;
  const int rate = static_cast<int>(t.nSamplesPerSec);
  // The source length at the file's rate, rounded down: 88277 frames become 44138 at 22050 Hz and
  // 16013 at 8000 Hz.
  const long sourceFrames = static_cast<long>(static_cast<double>(kFrames) * rate / 44100);
  const auto decoded = wavro::test::DecodeWithFfmpeg(path);
  ASSERT_FALSE(decoded.empty());
  const long decodedFrames = static_cast<long>(decoded.size()) / ch;
  EXPECT_GE(decodedFrames, sourceFrames);  // nothing lost at the end, also on the first stage
  // More frames than the source are expected, since the last block is padded and an encoder adds
  // delay. 3 * 1152 = 3456 frames are allowed for that on top of maxDelay.
  EXPECT_LE(decodedFrames, sourceFrames + c.maxDelay + 3 * 1152);
  // For MP3 the fact value is held to the source length within three MP3 frames. For the other
  // codecs it must be exactly what FFmpeg decodes, padding included.
  if (t.wFormatTag == WAVE_FORMAT_MPEGLAYER3)
    EXPECT_NEAR(static_cast<double>(f.fact), sourceFrames,
                3.0 * wavro::acm::Mp3FrameSamples(t.nSamplesPerSec));
  else
    EXPECT_EQ(static_cast<long>(f.fact), decodedFrames);
  EXPECT_GE(wavro::test::Snr(Reference(rate, ch, static_cast<int>(sourceFrames)), decoded, ch,
                             c.maxDelay),
            c.minSnr);

  CWaveFileACM r;
  ASSERT_TRUE(r.OpenRead(path));
  EXPECT_EQ(r.PcmFormat()->wBitsPerSample, 16);
  EXPECT_EQ(r.PcmFormat()->nChannels, t.nChannels);
  std::vector<BYTE> back;
  std::vector<BYTE> buf(7000);
  // Read gives the bytes delivered; zero at the end or a negative result stops the loop. The last
  // read may be short, so n bytes are kept and not the whole buffer.
  for (LONG n; (n = r.Read(buf.data(), static_cast<LONG>(buf.size()))) > 0;)
    back.insert(back.end(), buf.begin(), buf.begin() + n);
  r.Close();
  // Requests larger than the decoder's buffer are decoded into the caller's memory: same bytes.
  ASSERT_TRUE(r.OpenRead(path));
  // At 1 MiB a request is far above the 7000 bytes of the first pass. Reopening the same object
  // also shows that Close left it ready for another file.
  std::vector<BYTE> large(1 << 20), whole;
  for (LONG n; (n = r.Read(large.data(), static_cast<LONG>(large.size()))) > 0;)
    whole.insert(whole.end(), large.begin(), large.begin() + n);
  r.Close();
  EXPECT_EQ(whole, back);
  const auto own = wavro::test::Samples(back);
  // The two decoders may treat delay and the last frames differently, so the lengths may be 2304
  // frames apart; the signal itself is measured next.
  EXPECT_NEAR(static_cast<double>(own.size()), static_cast<double>(decoded.size()),
              2.0 * 1152 * ch);
  EXPECT_GE(
      wavro::test::Snr(Reference(rate, ch, static_cast<int>(sourceFrames)), own, ch, c.maxDelay),
      c.minSnr);
}

// Two streams are expected wherever rate or channels differ from the 44100 Hz stereo source, so
// even GSM at 44100 Hz needs them for the mix to mono. Rows that change the rate allow at least 64
// frames of delay, and MP3 allows 2400. The last argument of the MP3 rows is bytes a second: 16000
// is 128 kbit/s.
INSTANTIATE_TEST_SUITE_P(
    Formats, CompressedFile,
    ::testing::Values(
        CodecCase{"ima_adpcm", Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2), false, 32, 0},
        CodecCase{"ms_adpcm", Offered(WAVE_FORMAT_ADPCM, 44100, 4, 2), false, 25, 0},
        CodecCase{"alaw", Offered(WAVE_FORMAT_ALAW, 44100, 8, 2), false, 34, 0},
        CodecCase{"mulaw_22k_mono", Offered(WAVE_FORMAT_MULAW, 22050, 8, 1), true, 25, 64},
        CodecCase{"gsm_44k", Offered(WAVE_FORMAT_GSM610, 44100, 0, 1), true, 16, 0},
        CodecCase{"gsm_8k", Offered(WAVE_FORMAT_GSM610, 8000, 0, 1), true, 12, 64},
        CodecCase{"mp3_128", Offered(WAVE_FORMAT_MPEGLAYER3, 44100, 0, 2, 16000), false, 20, 2400},
        CodecCase{"mp3_22k_mono", Offered(WAVE_FORMAT_MPEGLAYER3, 22050, 0, 1, 4000), true, 18,
                  2400}),
    [](const auto& p) { return std::string(p.param.name); });

// Follows BytesMoved to see when the converter passes data on. With 2041 frames a block the source
// buffer holds 6 * 2041 * 4 = 48984 bytes: twelve writes of 4000 stay in it, the thirteenth fills
// it and six blocks go out.
TEST(CWaveFileACM, SmallBlocksWaitForAFullBufferAndTheRestComesAtClose) {
  const FormatRecord ima = Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2);
  const DWORD spb = wavro::acm::SamplesPerBlock(ima.wfx());
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  w.SetTargetFormat(&ima.wfx());
  const std::string path = wavro::test::TestPath("small.wav");
  ASSERT_TRUE(w.OpenWrite(path));
  // The destination holds 12288 / 2048 = 6 blocks, so the source buffer 6 * spb frames.
  const auto pcm =
      wavro::test::PcmBytes(wavro::test::Tone(44100, 2, static_cast<int>(6 * spb + spb / 2)));
  const LONG small = 1000 * 4;
  ASSERT_EQ(w.Write(pcm.data(), small), small);
  EXPECT_EQ(w.Converter().BytesMoved(), 0u);
  LONG at = small;
  // Stops while one more write would still fit, so the next write outside the loop is the one that
  // crosses the border.
  while (at + small <= static_cast<LONG>(6 * spb * 4)) {
    ASSERT_EQ(w.Write(pcm.data() + at, small), small);
    at += small;
  }
  EXPECT_EQ(w.Converter().BytesMoved(), 0u);
  ASSERT_EQ(w.Write(pcm.data() + at, small), small);  // fills the buffer: six blocks go out
  at += small;
  EXPECT_EQ(w.Converter().BytesMoved(), 6u * 2048);
  ASSERT_EQ(w.Write(pcm.data() + at, static_cast<LONG>(pcm.size()) - at),
            static_cast<LONG>(pcm.size()) - at);
  w.Close();
  const WaveFile f(path);
  ASSERT_TRUE(f.valid);
  EXPECT_EQ(f.data.size(), 7u * 2048);  // the half block, padded, at close
  // The fact value counts the padded block in full, not the half block of real input.
  EXPECT_EQ(f.fact, 7 * spb);
}

// A block the size of the whole source buffer or more is converted where the caller holds it.
TEST(CWaveFileACM, LargeBlocksAreConvertedInPlaceAndGiveTheSameFile) {
  const FormatRecord ms = Offered(WAVE_FORMAT_ADPCM, 22050, 4, 2);
  const FormatRecord src = MakePcm(22050, 16, 2);
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(22050, 2, 50000));
  std::vector<std::vector<BYTE>> files;
  // First blocks of 4096 bytes that are gathered in the buffer, then all 200000 bytes in one call.
  // The source here already has the codec's rate and channels, so a single stream is tested.
  for (size_t block : {size_t{4096}, pcm.size()}) {
    CWaveFileACM w;
    w.SetSourceFormat(&src.wfx());
    w.SetTargetFormat(&ms.wfx());
    const std::string path = wavro::test::TestPath("large" + std::to_string(block) + ".wav");
    ASSERT_TRUE(w.OpenWrite(path));
    EXPECT_EQ(w.Converter().IntermediateFormat(), nullptr);
    ASSERT_TRUE(WriteBlocks(w, pcm, block));
    w.Close();
    files.push_back(wavro::test::ReadBytes(path));
  }
  // Byte equality covers headers as well as audio, so the two ways must also agree on the fact
  // value and the padding at the end.
  EXPECT_EQ(files[0], files[1]);
}

// The child process writes under a file-size limit; the write that passes it fails.
void WriteUnderLimit(const FormatRecord* target, rlim_t bytes) {
  // By default this signal kills a process that writes past the limit. Ignored, it lets the write
  // call fail instead, and that failure is what the writer has to report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  w.SetTargetFormat(target ? &target->wfx() : nullptr);
  // Each way out has its own status, so a failing death test tells where it stopped: 3 no limit
  // set, 4 not opened, 5 a negative result other than -1, 6 no failure at all. 0 is the wanted -1.
  if (!w.OpenWrite(wavro::test::TestPath("full.wav"))) std::_Exit(4);
  // GSM 6.10 at 8000 Hz first writes after 7.5 seconds: its source buffer holds that much.
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, 44100));
  // Ten seconds of source, about 1.7 MB, are offered in blocks of 8192 bytes; a buffering codec
  // may report the failure many blocks after the first.
  for (int second = 0; second < 10; ++second)
    for (size_t at = 0; at < pcm.size(); at += 8192) {
      const LONG r =
          w.Write(pcm.data() + at, static_cast<LONG>(std::min<size_t>(8192, pcm.size() - at)));
      if (r < 0) {
        w.Close();
        std::_Exit(r == -1 ? 0 : 5);
      }
    }
  std::_Exit(6);  // the whole tone fitted: the limit did not bite
}

TEST(CWaveFileACMDeathTest, AShortWriteEndsTheConversion) {
  // In this style the child starts the test program anew and runs the test up to its own
  // EXPECT_EXIT, instead of going on from a fork of the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteUnderLimit(nullptr, 64 * 1024), ::testing::ExitedWithCode(0), "");
  const FormatRecord ima = Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2);
  EXPECT_EXIT(WriteUnderLimit(&ima, 64 * 1024), ::testing::ExitedWithCode(0), "");
  const FormatRecord gsm = Offered(WAVE_FORMAT_GSM610, 8000, 0, 1);
  // GSM 6.10 packs 320 samples into 65 bytes, 1625 bytes a second at 8000 Hz. Ten seconds make
  // 16250 bytes and would fit under 64 KiB, so this limit is much lower.
  EXPECT_EXIT(WriteUnderLimit(&gsm, 2048), ::testing::ExitedWithCode(0), "");
}

// Writes the tone whole: 0 when the close reports a write failure.
int WriteWhole(const FormatRecord* target, const std::string& path) {
  // Used twice: without a limit to learn the file's full size, and in the child to see the close
  // fail. Status 5 means that a block already failed, which is not the case wanted here.
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  w.SetTargetFormat(target ? &target->wfx() : nullptr);
  if (!w.OpenWrite(path)) return 4;
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, 44100));
  if (!WriteBlocks(w, pcm, 8192)) return 5;
  // 901 is what Close returns when writing the rest fails. A close that succeeds ends up as 6, the
  // expected outcome of the run without a limit.
  return w.Close() == 901 ? 0 : 6;
}

[[noreturn]] void WriteWholeUnderLimit(const FormatRecord* target, rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  std::_Exit(WriteWhole(target, wavro::test::TestPath("cut.wav")));
}

// The end of the file is written at the close: when its last byte does not fit, the close says so.
TEST(CWaveFileACMDeathTest, AFileThatDoesNotFitAtTheCloseIsAWriteFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FormatRecord ima = Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2);
  // The null pointer stands for plain PCM without a codec; the cast gives both list entries one
  // type, which the loop needs to deduce the list.
  for (const FormatRecord* target : {static_cast<const FormatRecord*>(nullptr), &ima}) {
    const std::string path = wavro::test::TestPath("whole.wav");
    // The result is ignored: this run just leaves a complete file whose size is measured. One byte
    // less then becomes the limit of the child.
    WriteWhole(target, path);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(path));
    EXPECT_EXIT(WriteWholeUnderLimit(target, size - 1), ::testing::ExitedWithCode(0), "");
  }
}

// A file that another program cut while it was written cannot be finished: its chunks are gone.
TEST(CWaveFileACM, AFileThatCannotBeFinishedIs6006) {
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  const std::string path = wavro::test::TestPath("cut.wav");
  ASSERT_TRUE(w.OpenWrite(path));
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, 4410));
  ASSERT_TRUE(WriteBlocks(w, pcm, 8192));
  // Cuts the file through the file system while the writer still has it open, so the blocks were
  // written without error and the trouble shows at the close.
  std::filesystem::resize_file(path, 0);
  // Not the 901 of a failed write: the caller can tell a file that cannot be completed from a full
  // disk.
  EXPECT_EQ(w.Close(), 6006);
  EXPECT_EQ(w.Close(), 0);  // closed: nothing left to finish
}

TEST(CWaveFileACM, ChooserOpensOnTheSourceAndItsAnswerBecomesTheFormat) {
  const FormatRecord gsm = Offered(WAVE_FORMAT_GSM610, 22050, 0, 1);
  int asked = 0;
  AnsweringUI ui([&](ACMFORMATCHOOSEA& afc) {
    ++asked;
    EXPECT_TRUE(afc.fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT);
    EXPECT_EQ(afc.cbwfx, 50u);
    // On entry the buffer holds the source format to preselect; the answer is then put into the
    // same buffer, so this has to be compared before answering.
    EXPECT_EQ(FormatRecord(*afc.pwfx), kSource);
    return wavro::acm::AnswerFormatChoose(afc, gsm.wfx());
  });
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  ASSERT_TRUE(w.ChooseFormat(nullptr, ui));
  EXPECT_EQ(FormatRecord(*w.FileFormat()), gsm);
  EXPECT_EQ(asked, 1);
  w.Close();  // every conversion starts without a target
  // Close drops the target but keeps the source, and without a target the file format is the
  // source format again.
  EXPECT_EQ(FormatRecord(*w.FileFormat()), kSource);
}

TEST(CWaveFileACM, CancelledOrEmptyChoiceIsNoFormat) {
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  {
    AnsweringUI ui([](ACMFORMATCHOOSEA&) { return ACMERR_CANCELED; });
    EXPECT_FALSE(w.ChooseFormat(nullptr, ui));
  }
  {
    AnsweringUI ui([](ACMFORMATCHOOSEA& afc) {
      // The chooser reports success here but leaves a record without a format. ChooseFormat has to
      // refuse that too and set no target.
      afc.pwfx->wFormatTag = WAVE_FORMAT_UNKNOWN;
      return MMSYSERR_NOERROR;
    });
    EXPECT_FALSE(w.ChooseFormat(nullptr, ui));
    EXPECT_EQ(w.Converter().TargetFormat(), nullptr);
  }
  w.Close();
  EXPECT_FALSE(std::filesystem::exists(wavro::test::TestDir() / "any.wav"));
}

// The job's batch: the chooser for the first file, a copy of its answer for the others.
TEST(CWaveFileACM, ABatchChoosesOnceAndWritesEveryFileAlike) {
  const FormatRecord ima = Offered(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1);
  int asked = 0;
  AnsweringUI ui([&](ACMFORMATCHOOSEA& afc) {
    ++asked;
    return wavro::acm::AnswerFormatChoose(afc, ima.wfx());
  });
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, 30000));
  CWaveFileACM w;
  std::vector<BYTE> saved;
  for (int i = 0; i < 3; ++i) {
    w.SetSourceFormat(&kSource.wfx());
    if (saved.empty()) {
      ASSERT_TRUE(w.ChooseFormat(nullptr, ui));
      const WAVEFORMATEX* chosen = w.FileFormat();
      const auto* p = reinterpret_cast<const BYTE*>(chosen);
      // Copies the 18 fixed bytes and the cbSize codec bytes behind them. The copy is needed
      // because the Close at the end of the round drops the writer's target.
      saved.assign(p, p + 18 + chosen->cbSize);
    } else {
      // Has to be set again for every later file, as each Close has cleared it; otherwise the file
      // would come out as plain PCM.
      w.SetTargetFormat(reinterpret_cast<const WAVEFORMATEX*>(saved.data()));
    }
    const std::string path = wavro::test::TestPath("batch" + std::to_string(i) + ".wav");
    ASSERT_TRUE(w.OpenWrite(path));
    ASSERT_TRUE(WriteBlocks(w, pcm, 4096));
    w.Close();
    const WaveFile f(path);
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.format, std::vector<BYTE>(ima.data(), ima.data() + ima.size()));
  }
  EXPECT_EQ(asked, 1);
}

TEST(CWaveFileACM, ReadingSideGivesBackAPcmFileAndRefusesWhatItCannot) {
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, 12345));
  const std::string path = wavro::test::TestPath("back.wav");
  {
    CWaveFileACM w;
    w.SetSourceFormat(&kSource.wfx());
    ASSERT_TRUE(w.OpenWrite(path));
    EXPECT_FALSE(w.OpenWrite(path));  // already open
    // A writer that is open for writing answers a read with 0 and does not need the buffer.
    EXPECT_EQ(w.Read(nullptr, 10), 0);
    ASSERT_TRUE(WriteBlocks(w, pcm, 1000));
    w.Close();
  }
  CWaveFileACM r;
  ASSERT_TRUE(r.OpenRead(path));
  EXPECT_FALSE(r.OpenRead(path));
  EXPECT_EQ(FormatRecord(*r.PcmFormat()), kSource);
  std::vector<BYTE> back(pcm.size() + 100);
  LONG got = 0;
  // 3001 is odd, so reads end in the middle of a sample, and the joined pieces must still equal
  // the PCM byte for byte.
  for (LONG n; (n = r.Read(back.data() + got, 3001)) > 0;) got += n;
  back.resize(static_cast<size_t>(got));
  EXPECT_EQ(back, pcm);
  EXPECT_EQ(r.Write(pcm.data(), 4), 0);  // not open for writing
  r.Close();
  EXPECT_EQ(r.Read(back.data(), 10), 0);

  EXPECT_FALSE(r.OpenRead(wavro::test::TestPath("missing.wav")));
  // A codec's record that no codec reads: the reading side refuses the file.
  std::vector<BYTE> odd(20, 0);
  // The assignment fills the 18 fixed bytes; the two codec bytes behind them stay zero. With a
  // block size of 300 as well, the record fits no IMA format on offer.
  auto* w = reinterpret_cast<WAVEFORMATEX*>(odd.data());
  *w = Offered(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1).wfx();
  w->nBlockAlign = 300;
  wavro::test::WriteBytes(wavro::test::TestPath("odd.wav"),
                          wavro::test::MakeWave(odd.data(), 20, 0, std::vector<BYTE>(600)));
  EXPECT_FALSE(r.OpenRead(wavro::test::TestPath("odd.wav")));
}

TEST(CWaveFileACM, OpenWriteFailsForAFormatNoCodecMakes) {
  FormatRecord odd = Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2);
  // Only the block size is changed, so tag, rate and channels still look valid and the refusal has
  // to come from the codec side.
  odd.wfx().nBlockAlign = 1000;
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  w.SetTargetFormat(&odd.wfx());
  EXPECT_FALSE(w.OpenWrite(wavro::test::TestPath("odd.wav")));
  w.Close();  // as the job always does
  // A later conversion on the same object starts clean.
  w.SetSourceFormat(&kSource.wfx());
  // No target is set this time. The Close above cleared the refused one, so the file is opened as
  // plain PCM.
  EXPECT_TRUE(w.OpenWrite(wavro::test::TestPath("next.wav")));
  w.Close();
  EXPECT_TRUE(WaveFile(wavro::test::TestPath("next.wav")).valid);
}

}  // namespace

namespace {

// The five cases of preparing a write, on the converter alone.
TEST(CWavACM, PrepareWriteSettlesTheStreamsNeeded) {
  const FormatRecord ima22m = Offered(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1);
  const FormatRecord ima44s = Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2);
  const FormatRecord pcm22m = MakePcm(22050, 16, 1);
  struct Case {
    const char* what;
    // The format set as source. In some rows it is a codec's format, which the converter has to
    // replace by PCM or refuse.
    const FormatRecord* pcmSide;
    const FormatRecord* target;
    bool ok;
    // Null marks the row where preparing fails; the checks on file format, intermediate and size
    // are then skipped.
    const FormatRecord* fileFormat;  // what the file will carry
    const FormatRecord* pcmAfter;
    bool intermediate;
  };
  // With a PCM source its format stays as it was, whatever the target. With a codec source it
  // becomes the PCM target itself, or the PCM suggested for the codec target: 22050 Hz mono for
  // the last row.
  const Case cases[] = {
      {"no target, PCM side", &kSource, nullptr, true, &kSource, &kSource, false},
      {"no target, codec side", &ima22m, nullptr, false, nullptr, &ima22m, false},
      {"the same PCM: no codec", &kSource, &kSource, true, &kSource, &kSource, false},
      {"other PCM: kept", &kSource, &pcm22m, true, &pcm22m, &kSource, false},
      {"codec of the same shape: one stream", &kSource, &ima44s, true, &ima44s, &kSource, false},
      {"codec of another shape: two streams", &kSource, &ima22m, true, &ima22m, &kSource, true},
      {"codec side, PCM target: taken over", &ima22m, &pcm22m, true, &pcm22m, &pcm22m, false},
      {"codec side, codec target: suggested PCM", &ima44s, &ima22m, true, &ima22m, &pcm22m, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWavACM acm;
    acm.SetSourceFormat(&c.pcmSide->wfx());
    acm.SetTargetFormat(c.target ? &c.target->wfx() : nullptr);
    EXPECT_EQ(acm.PrepareWrite(), c.ok);
    // Sixteen bytes leave out cbSize, which has no meaning for PCM.
    EXPECT_EQ(std::memcmp(acm.PcmFormat(), c.pcmAfter->data(), 16), 0);
    if (!c.fileFormat) continue;
    EXPECT_EQ(FormatRecord(*acm.FileFormat()), *c.fileFormat);
    EXPECT_EQ(acm.IntermediateFormat() != nullptr, c.intermediate);
    if (c.intermediate) {
      EXPECT_EQ(FormatRecord(*acm.IntermediateFormat()), pcm22m);
    }
    // The size to write into the format chunk: 16 for PCM, otherwise the record with its codec
    // bytes.
    EXPECT_EQ(acm.FormatSize(),
              c.fileFormat->wfx().wFormatTag == WAVE_FORMAT_PCM ? 16 : c.fileFormat->size());
  }
}

// An input that ends exactly on a full source buffer still gets the frames the encoder held;
// one that ends just short of it gets an end larger than the destination buffer.
TEST(CWaveFileACM, TheEncodersLastFramesAreKeptWhenTheBufferEndsEmptyOrFull) {
  const FormatRecord mp3 = Offered(WAVE_FORMAT_MPEGLAYER3, 44100, 0, 2, 16000);
  HACMSTREAM h = nullptr;
  ASSERT_EQ(acmStreamOpen(&h, nullptr, const_cast<LPWAVEFORMATEX>(&kSource.wfx()),
                          const_cast<LPWAVEFORMATEX>(&mp3.wfx()), nullptr, 0, 0, 0),
            MMSYSERR_NOERROR);
  DWORD srcSize = 0;
  // Asks the codec how much PCM fills a destination of 12288 bytes, the size the writer uses. That
  // gives the test the writer's source buffer size without reaching into it.
  ASSERT_EQ(acmStreamSize(h, 12288, &srcSize, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
  acmStreamClose(h, 0);

  // Three source buffers' frames, and four less one frame (4 bytes a frame).
  for (const int frames : {static_cast<int>(3 * srcSize / 4), static_cast<int>(srcSize - 1)}) {
    SCOPED_TRACE(frames);
    const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(44100, 2, frames));
    const std::string path = wavro::test::TestPath("boundary.wav");
    CWaveFileACM w;
    w.SetSourceFormat(&kSource.wfx());
    w.SetTargetFormat(&mp3.wfx());
    ASSERT_TRUE(w.OpenWrite(path));
    ASSERT_TRUE(WriteBlocks(w, pcm, srcSize));  // each block is converted where it lies
    w.Close();
    const auto decoded = wavro::test::DecodeWithFfmpeg(path);
    // Dividing by 2 turns stereo samples into frames. Losing the frames that the encoder still
    // holds at the close would push the count below this.
    EXPECT_GE(static_cast<long>(decoded.size() / 2), frames + 1105);  // the delay and the signal
    EXPECT_GE(wavro::test::Snr(wavro::test::Tone(44100, 2, frames), decoded, 2, 2400), 20);
  }
}

}  // namespace

namespace {

// A codec of a higher rate than the source: the first stage raises the rate, and small blocks
// fill the buffer up to less than one source frame of room.
TEST(CWaveFileACM, TwoStreamsRaisingTheRateTakeSmallBlocks) {
  const FormatRecord src = MakePcm(8000, 16, 1);
  const FormatRecord ima = Offered(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1);
  const int frames = 8000 * 3;
  const auto pcm = wavro::test::PcmBytes(wavro::test::Tone(8000, 1, frames, 0.5));
  const std::string path = wavro::test::TestPath("raise.wav");
  CWaveFileACM w;
  w.SetSourceFormat(&src.wfx());
  w.SetTargetFormat(&ima.wfx());
  ASSERT_TRUE(w.OpenWrite(path));
  ASSERT_NE(w.Converter().IntermediateFormat(), nullptr);
  // 98 bytes are 49 frames of 16-bit mono. One source frame becomes 2.76 frames at 22050 Hz, so
  // the room left in the second buffer seldom fits a whole number of them.
  ASSERT_TRUE(WriteBlocks(w, pcm, 98));
  w.Close();
  const auto decoded = wavro::test::DecodeWithFfmpeg(path);
  // 24000 * 22050 / 8000 = 66150 frames. Multiplying first keeps the division exact, and the
  // product, 529200000, still fits an int.
  const int out = frames * 22050 / 8000;
  EXPECT_GE(static_cast<long>(decoded.size()), out - 64);
  // Only the first partial of the tone's left channel: 440 and 1100 Hz, both below 4000 Hz.
  const auto expected = wavro::test::Tone(22050, 1, out, 0.5);
  EXPECT_GE(wavro::test::Snr(expected, decoded, 1, 64), 20);
}

}  // namespace

namespace {

// Files of another writer: the reading side decodes them as FFmpeg does.
TEST(CWaveFileACM, ReadingSideReadsFilesFfmpegWrote) {
  // The average-rate MP3 states 160 kbit/s but its frames are far shorter: more PCM comes out
  // of a source buffer than its destination buffer holds.
  const struct {
    // Pasted into the command after -c:a, so an entry can carry further options, as the last one
    // does.
    const char* codec;
    const char* seconds;
  } files[] = {{"adpcm_ima_wav", "2"}, {"adpcm_ms", "2"},   {"pcm_mulaw", "2"},
               {"pcm_alaw", "2"},      {"libmp3lame", "2"}, {"libmp3lame -abr 1 -b:a 160k", "8"}};
  for (const auto& [codec, seconds] : files) {
    SCOPED_TRACE(codec);
    // Seven characters of the codec name and the duration make the file name. The two MP3 entries
    // share the first part and differ by 2 and 8.
    const std::string path =
        wavro::test::TestPath(std::string(codec).substr(0, 7) + seconds + ".wav");
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=523:duration=" +
        std::string(seconds) + "' -ac 2 -ar 22050 -c:a " + codec + " '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto expected = wavro::test::DecodeWithFfmpeg(path);
    ASSERT_FALSE(expected.empty());

    CWaveFileACM r;
    ASSERT_TRUE(r.OpenRead(path));
    EXPECT_EQ(r.PcmFormat()->nSamplesPerSec, 22050u);
    EXPECT_EQ(r.PcmFormat()->nChannels, 2);
    std::vector<BYTE> back, buf(5000);
    for (LONG n; (n = r.Read(buf.data(), static_cast<LONG>(buf.size()))) > 0;)
      back.insert(back.end(), buf.begin(), buf.begin() + n);
    r.Close();
    const auto own = wavro::test::Samples(back);
    EXPECT_NEAR(static_cast<double>(own.size()), static_cast<double>(expected.size()),
                2 * 1152 * 2);
    // Much stricter than the limits for written files: both sides decode the same encoded data, so
    // the codec's own loss cancels out and just decoder differences remain.
    EXPECT_GE(wavro::test::Snr(expected, own, 2, 1200), 40);
  }
}

}  // namespace

namespace {

// The real chooser: it opens on the decoder's format, and OK there keeps the PCM unchanged.
TEST(CWaveFileACM, TheChooserWindowOpensOnTheDecodersFormat) {
  QString tag, attributes;
  // ChooseFormat blocks in the modal dialog, so the answer must be queued before it: the timer
  // fires once the dialog's event loop runs, reads the two lists and presses OK.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    tag = dialog->findChild<QComboBox*>("1101")->currentText();
    attributes = dialog->findChild<QComboBox*>("1102")->currentText();
    dialog->findChild<QPushButton*>("1")->click();
  });
  AnsweringUI ui(wavro::acm::ChooseFormatInDialog);
  CWaveFileACM w;
  w.SetSourceFormat(&kSource.wfx());
  ASSERT_TRUE(w.ChooseFormat(nullptr, ui));
  EXPECT_EQ(tag, "PCM");
  // 44100 * 4 = 176400 bytes a second, divided by 1024, is shown as 172 KB/s.
  EXPECT_EQ(attributes, "44.100 kHz, 16 Bit, Stereo   172 KB/s");
  EXPECT_EQ(FormatRecord(*w.FileFormat()), kSource);
  const std::string path = wavro::test::TestPath("chosen.wav");
  ASSERT_TRUE(w.OpenWrite(path));
  // The answer equals the source, so the chosen format brings in no codec and the PCM goes
  // straight to the file.
  EXPECT_FALSE(w.Converter().HasStreams());
  w.Close();
}

}  // namespace

namespace {

// ---- the wider PCM forms ------------------------------------------------------------------------

// Samples at the top of 32 bits, from little-endian PCM of 16, 24 or 32 bits.
std::vector<int32_t> Top32(const std::vector<BYTE>& bytes, int bits) {
  const size_t width = static_cast<size_t>(bits / 8);
  std::vector<int32_t> out(bytes.size() / width);
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t u = 0;
    for (size_t b = 0; b < width; ++b)
      u |= uint32_t{bytes[i * width + b]} << (32 - 8 * (width - b));
    out[i] = static_cast<int32_t>(u);
  }
  return out;
}

// The file decoded by the ffmpeg program to 32-bit samples, as they are (no mixing).
std::vector<int32_t> FfmpegSamples32(const std::string& path) {
  const std::string raw = path + ".s32";
  if (!wavro::test::RunFfmpeg("-i " + wavro::test::Quote(path) + " -f s32le " +
                              wavro::test::Quote(raw)))
    return {};
  auto s = Top32(wavro::test::ReadBytes(raw), 32);
  std::filesystem::remove(raw);
  return s;
}

// The record the decoder gives at the source's own resolution for a 24-bit source: 32-bit
// containers with 24 valid bits.
FormatRecord Native24(DWORD rate, WORD channels) {
  FormatRecord r = wavro::acm::MakeExtensible(rate, 32, channels);
  auto* ext = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(const_cast<BYTE*>(r.data()));
  ext->wValidBitsPerSample = 24;
  return r;
}

struct WideCase {
  const char* name;
  FormatRecord source;
  int sourceBits;  // of the tone the source carries (16 or 24)
  FormatRecord target;
  const char* probe;  // ffprobe's codec, channels and channel layout
  bool exact;         // the decoded file equals the source sample for sample
};

class WideFile : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideFile, RecordFactAndSamplesAreTheTargets) {
  const WideCase& c = GetParam();
  const WAVEFORMATEX& sw = c.source.wfx();
  const WAVEFORMATEX& tw = c.target.wfx();
  const double seconds = 0.3;
  // The tone at its own depth, laid into the source's containers.
  const auto tone = wavro::test::TonePcm(static_cast<int>(sw.nSamplesPerSec), sw.nChannels,
                                         c.sourceBits, seconds);
  const std::vector<int32_t> reference = Top32(tone, c.sourceBits);
  std::vector<BYTE> pcm(reference.size() * (sw.wBitsPerSample / 8));
  for (size_t i = 0; i < reference.size(); ++i) {
    const auto u = static_cast<uint32_t>(reference[i]);
    const size_t w = sw.wBitsPerSample / 8;
    for (size_t b = 0; b < w; ++b) pcm[i * w + b] = static_cast<BYTE>(u >> (32 - 8 * (w - b)));
  }
  const size_t frames = pcm.size() / sw.nBlockAlign;

  CWaveFileACM w;
  w.SetSourceFormat(&sw);
  w.SetTargetFormat(&tw);
  const std::string path = wavro::test::TestPath(std::string(c.name) + ".wav");
  ASSERT_TRUE(w.OpenWrite(path));
  ASSERT_TRUE(WriteBlocks(w, pcm, 4410 * sw.nBlockAlign + sw.nBlockAlign / 2));
  ASSERT_EQ(w.Close(), 0);

  const WaveFile f(path);
  ASSERT_TRUE(f.valid);
  // The whole extensible record: tag, cbSize 22, valid bits, the layout's mask, the subtype.
  ASSERT_EQ(f.formatSize, 40u);
  EXPECT_EQ(std::memcmp(f.format.data(), c.target.data(), 40), 0);
  EXPECT_EQ(Le16(&f.format[0]), WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(Le16(&f.format[16]), 22);
  EXPECT_EQ(Le16(&f.format[18]), tw.wBitsPerSample);
  EXPECT_EQ(Le32(&f.format[20]), wavro::acm::DefaultChannelMask(tw.nChannels));
  const bool isFloat = std::string(c.probe).find("f32") != std::string::npos;
  const BYTE subtype[16] = {static_cast<BYTE>(isFloat ? 3 : 1),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0x10,
                            0,
                            0x80,
                            0,
                            0,
                            0xAA,
                            0,
                            0x38,
                            0x9B,
                            0x71};
  EXPECT_EQ(std::memcmp(&f.format[24], subtype, 16), 0);
  // The fact chunk counts the file's own frames.
  EXPECT_EQ(f.fact, f.data.size() / tw.nBlockAlign);
  EXPECT_EQ(f.fact, frames);

  EXPECT_EQ(wavro::test::RunFfprobe(
                "-select_streams a:0 -show_entries stream=codec_name,channels,channel_layout "
                "-of csv=p=0",
                path),
            std::string(c.probe) + "\n");
  const std::vector<int32_t> decoded = FfmpegSamples32(path);
  ASSERT_EQ(decoded.size(), reference.size());
  if (c.exact) {
    EXPECT_EQ(decoded, reference);
  } else {
    // A reduction of depth: dithered, so within two steps of the target and not the source cut
    // off at the target's depth.
    const int64_t step = int64_t{1} << (32 - tw.wBitsPerSample);
    int64_t worst = 0;
    size_t truncated = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
      worst = std::max<int64_t>(worst, std::abs(int64_t{decoded[i]} - reference[i]));
      if ((reference[i] & ~(step - 1)) == decoded[i]) ++truncated;
    }
    EXPECT_LE(worst, 2 * step);
    EXPECT_LT(truncated, decoded.size() * 3 / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WideFile,
    ::testing::Values(
        WideCase{"s24_stereo_from_24", Native24(96000, 2), 24,
                 wavro::acm::MakeExtensible(96000, 24, 2), "pcm_s24le,2,stereo", true},
        WideCase{"s24_51_from_24", Native24(48000, 6), 24, wavro::acm::MakeExtensible(48000, 24, 6),
                 "pcm_s24le,6,5.1", true},
        WideCase{"f32_stereo_from_24", Native24(96000, 2), 24,
                 wavro::acm::MakeExtensible(96000, 32, 2, true), "pcm_f32le,2,stereo", true},
        WideCase{"s24_stereo_from_16", MakePcm(44100, 16, 2), 16,
                 wavro::acm::MakeExtensible(44100, 24, 2), "pcm_s24le,2,stereo", true},
        WideCase{"s16_51_from_24", Native24(48000, 6), 24, wavro::acm::MakeExtensible(48000, 16, 6),
                 "pcm_s16le,6,5.1", false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
