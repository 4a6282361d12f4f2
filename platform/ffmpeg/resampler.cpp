/*
 * Builds an initialised swresample context that takes decoded audio to one or two channels. The
 * library's own mixing is tried first when the input layout has a specified order. If that fails,
 * or the order is unspecified, the input is opened again as plain numbered channels with a weight
 * matrix worked out from the original layout. The caller owns the result or gets null, and nothing
 * is kept between calls.
 */
#include "platform/ffmpeg/resampler.h"

#include <vector>

namespace ffmpeg {

namespace {

// The library's own limit for a mixing matrix.
constexpr int kMaxChannels = 64;

enum class Side { Left, Right, Both };

Side SideOf(AVChannel channel) {
  switch (channel) {
    case AV_CHAN_FRONT_LEFT:
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_FRONT_LEFT_OF_CENTER:
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_TOP_FRONT_LEFT:
    case AV_CHAN_TOP_BACK_LEFT:
    case AV_CHAN_STEREO_LEFT:
    case AV_CHAN_WIDE_LEFT:
    case AV_CHAN_SURROUND_DIRECT_LEFT:
    case AV_CHAN_TOP_SIDE_LEFT:
    case AV_CHAN_BOTTOM_FRONT_LEFT:
      return Side::Left;
    case AV_CHAN_FRONT_RIGHT:
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_FRONT_RIGHT_OF_CENTER:
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_TOP_FRONT_RIGHT:
    case AV_CHAN_TOP_BACK_RIGHT:
    case AV_CHAN_STEREO_RIGHT:
    case AV_CHAN_WIDE_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT:
    case AV_CHAN_TOP_SIDE_RIGHT:
    case AV_CHAN_BOTTOM_FRONT_RIGHT:
      return Side::Right;
    default:
      return Side::Both;
  }
}

// Weights of the input channels for each output, row by row (outputs × inputs).
std::vector<double> OwnMatrix(const AVChannelLayout& in, int outputs) {
  const int n = in.nb_channels;
  std::vector<double> m(static_cast<size_t>(outputs) * n, 0.0);
  if (outputs == 1) {
    for (int i = 0; i < n; ++i) m[i] = 1.0;
  } else {
    // An ambisonic order counts as unpositioned too, so its channels are dealt out by turns like
    // those of an unspecified one.
    const bool positioned =
        in.order == AV_CHANNEL_ORDER_NATIVE || in.order == AV_CHANNEL_ORDER_CUSTOM;
    for (int i = 0; i < n; ++i) {
      Side side;
      if (positioned) {
        side = SideOf(av_channel_layout_channel_from_index(&in, static_cast<unsigned>(i)));
      } else if (n % 2 == 1 && i == n - 1) {
        side = Side::Both;  // the odd one out
      } else {
        side = i % 2 == 0 ? Side::Left : Side::Right;
      }
      // Row 0 is the left output and row 1 starts at index n. Three unpositioned channels give the
      // rows 1 0 1 and 0 1 1 before scaling.
      if (side != Side::Right) m[i] = 1.0;
      if (side != Side::Left) m[n + i] = 1.0;
    }
  }
  for (int o = 0; o < outputs; ++o) {
    double* row = m.data() + static_cast<size_t>(o) * n;
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += row[i];
    // A single output has only weights of 1, so its sum is n and the second row read here is
    // needed only with two outputs.
    if (sum == 0) {
      // Nothing on this side: it gets what the other one has.
      const double* other = m.data() + static_cast<size_t>(1 - o) * n;
      for (int i = 0; i < n; ++i) row[i] = other[i];
      for (int i = 0; i < n; ++i) sum += row[i];
    }
    // The weights of a row now add up to 1: inputs 300, 600, 900 give (300 + 900) / 2 = 600 left
    // and 750 right. A copied row may already be scaled, which does no harm.
    for (int i = 0; i < n; ++i) row[i] /= sum;
  }
  return m;
}

SwrPtr Open(const AVChannelLayout& in, AVSampleFormat inFormat, int inRate,
            const AVChannelLayout& out, AVSampleFormat outFormat, int outRate,
            const std::vector<double>* matrix) {
  SwrContext* raw = nullptr;
  // The library takes the layouts by non-const pointer but only reads them.
  if (swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&out), outFormat, outRate,
                          const_cast<AVChannelLayout*>(&in), inFormat, inRate, 0, nullptr) < 0) {
    return nullptr;
  }
  SwrPtr swr(raw);
  // The matrix has to be set before swr_init, and its stride is the input count, the row length
  // OwnMatrix uses. From here on swr owns the context, so the early returns free it.
  if (matrix != nullptr && swr_set_matrix(raw, matrix->data(), in.nb_channels) < 0) {
    return nullptr;
  }
  if (swr_init(raw) < 0) {
    return nullptr;
  }
  return swr;
}

}  // namespace

SwrPtr MakeResampler(const AVChannelLayout& in, AVSampleFormat inFormat, int inRate,
                     const AVChannelLayout& out, AVSampleFormat outFormat, int outRate) {
  const int n = in.nb_channels;
  if (n < 1 || n > kMaxChannels || out.nb_channels < 1 || out.nb_channels > 2) {
    return nullptr;
  }
  if (in.order != AV_CHANNEL_ORDER_UNSPEC) {
    if (SwrPtr swr = Open(in, inFormat, inRate, out, outFormat, outRate, nullptr)) {
      return swr;
    }
  }
  // Our own mix needs no positions from the library: the input is just n channels.
  AVChannelLayout unordered{};
  unordered.order = AV_CHANNEL_ORDER_UNSPEC;
  unordered.nb_channels = n;
  // The sides are read from the original layout, because the unordered one no longer carries
  // positions.
  const std::vector<double> matrix = OwnMatrix(in, out.nb_channels);
  return Open(unordered, inFormat, inRate, out, outFormat, outRate, &matrix);
}

}  // namespace ffmpeg
