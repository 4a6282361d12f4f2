#include "platform/ffmpeg/resampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

AVChannelLayout Unordered(int channels) {
  AVChannelLayout l{};
  l.order = AV_CHANNEL_ORDER_UNSPEC;
  l.nb_channels = channels;
  return l;
}

// One frame of 16-bit input, channel i holding values[i], through the resampler: what each output
// gets (the resampler keeps no frames back at one rate).
std::vector<int> MixOne(const AVChannelLayout& in, const std::vector<int16_t>& values,
                        int outputs) {
  const ffmpeg::ChannelLayout out(outputs);
  ffmpeg::SwrPtr swr =
      ffmpeg::MakeResampler(in, AV_SAMPLE_FMT_S16, 8000, *out.get(), AV_SAMPLE_FMT_S16, 8000);
  if (!swr) return {};
  std::vector<int16_t> got(static_cast<std::size_t>(outputs) * 4);
  // A few frames of the same values: one would do, four leave no doubt about rounding.
  std::vector<int16_t> frames;
  for (int f = 0; f < 4; ++f) frames.insert(frames.end(), values.begin(), values.end());
  const auto* src = reinterpret_cast<const uint8_t*>(frames.data());
  auto* dst = reinterpret_cast<uint8_t*>(got.data());
  if (swr_convert(swr.get(), &dst, 4, &src, 4) != 4) return {};
  return std::vector<int>(got.begin(), got.begin() + outputs);
}

// Layouts without positions (every count FFmpeg names none for) and those the library refuses
// are mixed by our own matrix: left and right by turns, the odd one out to both, each output the
// mean of its channels.
TEST(MakeResampler, MixesLayoutsTheLibraryCannot) {
  EXPECT_EQ(MixOne(Unordered(3), {300, 600, 900}, 2), (std::vector<int>{600, 750}));
  std::vector<int16_t> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(static_cast<int16_t>(i % 2 == 0 ? 1200 : -600));
  EXPECT_EQ(MixOne(Unordered(12), twelve, 2), (std::vector<int>{1200, -600}));
  EXPECT_EQ(MixOne(Unordered(12), twelve, 1), (std::vector<int>{300}));
  const std::vector<int16_t> many(64, 1000);
  EXPECT_EQ(MixOne(Unordered(64), many, 2), (std::vector<int>{1000, 1000}));

  // Two channels, both on the left, which the library's own mixing refuses: the right output
  // gets the left one's mix rather than silence.
  AVChannelLayout lefts{};
  ASSERT_EQ(0, av_channel_layout_from_mask(&lefts, AV_CH_FRONT_LEFT | AV_CH_BACK_LEFT));
  EXPECT_EQ(MixOne(lefts, {1000, 3000}, 2), (std::vector<int>{2000, 2000}));
}

TEST(MakeResampler, KnownLayoutsKeepTheLibrarysMixAndImpossibleOnesGiveNone) {
  const ffmpeg::ChannelLayout stereo(2);
  EXPECT_EQ(MixOne(*stereo.get(), {1000, -1000}, 2), (std::vector<int>{1000, -1000}));
  const ffmpeg::ChannelLayout surround(6);  // 5.1: the centre goes to both sides, the rest apart
  const std::vector<int> mixed = MixOne(*surround.get(), {0, 0, 3000, 0, 0, 0}, 2);
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_GT(mixed[0], 0);
  EXPECT_EQ(mixed[0], mixed[1]);

  const ffmpeg::ChannelLayout out(2);
  const AVChannelLayout tooMany = Unordered(65);
  EXPECT_EQ(nullptr, ffmpeg::MakeResampler(tooMany, AV_SAMPLE_FMT_S16, 8000, *out.get(),
                                           AV_SAMPLE_FMT_S16, 8000));
  const ffmpeg::ChannelLayout three(3);
  EXPECT_EQ(nullptr, ffmpeg::MakeResampler(*stereo.get(), AV_SAMPLE_FMT_S16, 8000, *three.get(),
                                           AV_SAMPLE_FMT_S16, 8000));
}

}  // namespace
