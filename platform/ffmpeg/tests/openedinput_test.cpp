#include "platform/ffmpeg/openedinput.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/opencounter.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace wavro::test {
namespace {

std::string Title(const AVFormatContext& format) {
  const AVDictionaryEntry* e = av_dict_get(format.metadata, "title", nullptr, 0);
  return e != nullptr ? e->value : "";
}

// In a scope the probe's open is handed to the decoding and what it found to the readers after
// it; the file is opened once. What was found stays readable after the demuxer is gone.
TEST(OpenedInput, OneInputIsOpenedOnceWithinAScopeAndAgainOutsideIt) {
  const std::string path =
      MakeAudio("song.mp3", kStereoTone, "-c:a libmp3lame -b:a 128k -metadata title=Song");
  OpenCounter opens(path);
  std::shared_ptr<const ffmpeg::InputFindings> found;
  {
    const ffmpeg::SharedOpenScope scope;
    found = ffmpeg::FindingsOf(path);
    ASSERT_NE(nullptr, found);
    ffmpeg::OpenResult result;
    std::unique_ptr<ffmpeg::OpenedInput> in = ffmpeg::OpenInput(path, 3000, &result);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(found, in->Findings());
    ffmpeg::ParkInput(std::move(in));
    in = ffmpeg::OpenInput(path, 3000, &result);  // a second probe's source, then the graph's
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(found, in->Findings());
    in.reset();  // decoded and closed: what it found is still there for the tags
    EXPECT_EQ(found, ffmpeg::FindingsOf(path));
    EXPECT_EQ(1, opens.Opens());
  }
  EXPECT_EQ("Song", Title(*found->format));
  EXPECT_EQ(AVMEDIA_TYPE_AUDIO, found->format->streams[0]->codecpar->codec_type);

  // Without a scope every reader opens the file itself.
  const auto again = ffmpeg::FindingsOf(path);
  ASSERT_NE(nullptr, again);
  EXPECT_NE(found, again);
  ffmpeg::OpenResult result;
  EXPECT_NE(nullptr, ffmpeg::OpenInput(path, 3000, &result));
  EXPECT_EQ(3, opens.Opens());
}

TEST(OpenedInput, AFileChangedMeanwhileIsOpenedAgain) {
  const std::string path = MakeAudio("tone.wav", kStereoTone, "-c:a pcm_s16le");
  const std::string other = MakeAudio("other.wav", kMonoTone, "-c:a pcm_s16le");
  const ffmpeg::SharedOpenScope scope;
  const auto first = ffmpeg::FindingsOf(path);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(44100, first->format->streams[0]->codecpar->sample_rate);
  std::filesystem::rename(other, path);
  const auto second = ffmpeg::FindingsOf(path);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(22050, second->format->streams[0]->codecpar->sample_rate);
  ffmpeg::OpenResult result;
  const auto in = ffmpeg::OpenInput(path, 3000, &result);
  ASSERT_NE(nullptr, in);
  EXPECT_EQ(22050, in->Format()->streams[0]->codecpar->sample_rate);
  // Gone: no reader is handed what it was.
  std::filesystem::remove(path);
  EXPECT_EQ(nullptr, ffmpeg::FindingsOf(path));
  EXPECT_EQ(nullptr, ffmpeg::OpenInput(path, 3000, &result));
  EXPECT_EQ(ffmpeg::OpenFailure::NotFound, result.failure);
}

// A PCM WAV's streams are found from its header and its first packet, not from seconds of
// samples searched for another codec; a compressed stream is still searched as FFmpeg does.
TEST(OpenedInput, APcmWavIsProbedFromItsHeader) {
  const std::string wav = MakeAudio("long.wav", "sine=frequency=440:duration=30", "-c:a pcm_s16le");
  ffmpeg::OpenResult result;
  const auto in = ffmpeg::OpenedInput::Open(wav, 3000, &result);
  ASSERT_NE(nullptr, in);
  EXPECT_EQ(AV_CODEC_ID_PCM_S16LE, in->Format()->streams[0]->codecpar->codec_id);
  EXPECT_LT(avio_tell(in->Format()->pb), 16 * 1024);
  EXPECT_NEAR(30.0, static_cast<double>(in->Format()->duration) / AV_TIME_BASE, 0.01);

  const std::string mp3 =
      MakeAudio("long.mp3", "sine=frequency=440:duration=30", "-c:a libmp3lame");
  const auto compressed = ffmpeg::OpenedInput::Open(mp3, 3000, &result);
  ASSERT_NE(nullptr, compressed);
  EXPECT_EQ(AV_SAMPLE_FMT_FLTP, compressed->Format()->streams[0]->codecpar->format);
}

}  // namespace
}  // namespace wavro::test
