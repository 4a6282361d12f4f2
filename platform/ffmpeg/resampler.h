#pragma once
// A resampler for decoded audio of any channel layout to one or two channels.

#include "platform/ffmpeg/avholders.h"

namespace ffmpeg {

// Converts frames of the input's layout, format and rate to the output's. A layout that the
// library has no mix for (one without channel positions, as FFmpeg gives every count past those
// it names, or one it refuses) is mixed by a matrix of our own: a channel on the left goes to the
// left output, one on the right to the right, any other to both; channels without positions go
// left and right by turns. Each output is the mean of its channels, so nothing clips. Null when
// no resampler can be made (more than 64 channels, an output of more than two).
SwrPtr MakeResampler(const AVChannelLayout& in, AVSampleFormat inFormat, int inRate,
                     const AVChannelLayout& out, AVSampleFormat outFormat, int outRate);

}  // namespace ffmpeg
