#include <gtest/gtest.h>

#include <cerrno>

#include "platform/ffmpeg/avholders.h"

namespace {

// A custom order carries an allocated map: copies must own theirs, moves must hand it over, and
// each is freed once (the sanitizer run sees a leak or a double free).
TEST(ChannelLayout, CopiesAndMovesOwnTheirMap) {
  AVChannelLayout custom{};
  custom.order = AV_CHANNEL_ORDER_CUSTOM;
  custom.nb_channels = 3;
  custom.u.map = static_cast<AVChannelCustom*>(av_calloc(3, sizeof(AVChannelCustom)));
  ASSERT_NE(nullptr, custom.u.map);
  custom.u.map[0].id = AV_CHAN_FRONT_LEFT;
  custom.u.map[1].id = AV_CHAN_FRONT_RIGHT;
  custom.u.map[2].id = AV_CHAN_LOW_FREQUENCY;
  ffmpeg::ChannelLayout a(custom);
  av_channel_layout_uninit(&custom);
  ASSERT_EQ(AV_CHANNEL_ORDER_CUSTOM, a.get()->order);
  ASSERT_EQ(3, a.Channels());

  ffmpeg::ChannelLayout b = a;
  EXPECT_NE(a.get()->u.map, b.get()->u.map);
  EXPECT_EQ(0, av_channel_layout_compare(a.get(), b.get()));
  b = b;  // NOLINT: assigning itself keeps the map
  EXPECT_EQ(3, b.Channels());

  ffmpeg::ChannelLayout c = std::move(a);
  EXPECT_EQ(0, a.Channels());  // NOLINT: moved from, empty
  EXPECT_EQ(3, c.Channels());
  c = ffmpeg::ChannelLayout(2);
  EXPECT_EQ(AV_CHANNEL_ORDER_NATIVE, c.get()->order);
  EXPECT_EQ(2, c.Channels());
  b.Reset();
  EXPECT_EQ(0, b.Channels());
}

TEST(ErrorText, IsFfmpegsOwnMessage) {
  EXPECT_EQ("No such file or directory", ffmpeg::ErrorText(AVERROR(ENOENT)));
  EXPECT_EQ("Invalid data found when processing input", ffmpeg::ErrorText(AVERROR_INVALIDDATA));
  EXPECT_FALSE(ffmpeg::ErrorText(-123456).empty());
}

}  // namespace
