#pragma once
// Test audio for the WMA writer: tones as PCM, and decoding a written file back with FFmpeg.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace wmatest {

inline constexpr double kToneHz = 1000.0;
inline constexpr double kAmplitude = 0.5;

inline double Tone(double t, int channel) {
  // The right channel has its own frequency, so a swapped or dropped channel shows.
  const double f = channel == 0 ? kToneHz : kToneHz * 1.5;
  return kAmplitude * std::sin(2 * std::numbers::pi * f * t);
}

// Interleaved little-endian PCM of the tone; every channel beyond the second repeats the first two.
// With `same`, every channel carries the first channel's tone (for a downmix to mono).
inline std::vector<std::uint8_t> TonePcm(int rate, int channels, int bits, double seconds,
                                         bool same = false) {
  const auto frames = static_cast<std::int64_t>(seconds * rate);
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<size_t>(frames * channels * bits / 8));
  for (std::int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double v = Tone(static_cast<double>(i) / rate, same ? 0 : c % 2);
      if (bits == 8) {
        out.push_back(static_cast<std::uint8_t>(std::lround(v * 127) + 128));
      } else {
        const auto s = static_cast<std::int64_t>(std::llround(v * ((1ll << (bits - 1)) - 1)));
        for (int b = 0; b < bits / 8; ++b) out.push_back(static_cast<std::uint8_t>(s >> (8 * b)));
      }
    }
  }
  return out;
}

struct Decoded {
  bool ok = false;
  std::string codec;
  int channels = 0;
  int rate = 0;
  std::vector<std::vector<float>> samples;  // one per channel
  std::int64_t Frames() const { return samples.empty() ? 0 : std::ssize(samples[0]); }
};

inline Decoded DecodeFile(const std::string& path) {
  Decoded d;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return d;
  struct Closer {
    AVFormatContext** f;
    AVCodecContext* c = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    ~Closer() {
      av_packet_free(&pkt);
      av_frame_free(&frame);
      avcodec_free_context(&c);
      avformat_close_input(f);
    }
  } closer{&fmt};
  if (avformat_find_stream_info(fmt, nullptr) < 0) return d;
  const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (si < 0) return d;
  const AVCodecParameters* par = fmt->streams[si]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return d;
  closer.c = avcodec_alloc_context3(codec);
  if (avcodec_parameters_to_context(closer.c, par) < 0 ||
      avcodec_open2(closer.c, codec, nullptr) < 0)
    return d;
  d.codec = codec->name;
  d.channels = par->ch_layout.nb_channels;
  d.rate = par->sample_rate;
  d.samples.resize(static_cast<size_t>(d.channels));
  auto drain = [&]() {
    while (avcodec_receive_frame(closer.c, closer.frame) == 0) {
      for (int c = 0; c < d.channels; ++c) {
        const auto* p = reinterpret_cast<const float*>(closer.frame->extended_data[c]);
        d.samples[static_cast<size_t>(c)].insert(d.samples[static_cast<size_t>(c)].end(), p,
                                                 p + closer.frame->nb_samples);
      }
    }
  };
  if (closer.c->sample_fmt != AV_SAMPLE_FMT_FLTP) return d;
  while (av_read_frame(fmt, closer.pkt) >= 0) {
    if (closer.pkt->stream_index == si) {
      avcodec_send_packet(closer.c, closer.pkt);
      drain();
    }
    av_packet_unref(closer.pkt);
  }
  avcodec_send_packet(closer.c, nullptr);
  drain();
  d.ok = true;
  return d;
}

// Signal-to-noise ratio in dB of a decoded channel against the tone scaled to fit it best (a
// downmix may change the level), over the first `frames` frames, skipping the codec's first frame
// and the last 10 ms. `gain` receives the fitted scale.
inline double ToneSnr(const Decoded& d, int channel, int toneChannel, std::int64_t frames,
                      double* gain = nullptr) {
  const auto& s = d.samples[static_cast<size_t>(channel)];
  const std::int64_t end = std::min<std::int64_t>(frames - 2048, std::ssize(s));
  double rr = 0, sr = 0;
  for (std::int64_t i = 2048; i < end; ++i) {
    const double ref = Tone(static_cast<double>(i) / d.rate, toneChannel);
    rr += ref * ref;
    sr += s[static_cast<size_t>(i)] * ref;
  }
  const double g = rr > 0 ? sr / rr : 0;
  if (gain) *gain = g;
  double signal = 0, noise = 0;
  for (std::int64_t i = 2048; i < end; ++i) {
    const double ref = g * Tone(static_cast<double>(i) / d.rate, toneChannel);
    signal += ref * ref;
    const double e = s[static_cast<size_t>(i)] - ref;
    noise += e * e;
  }
  const double snr = noise > 0 ? 10 * std::log10(signal / noise) : 200;
  if (std::getenv("WAVRO_PRINT_SNR")) std::printf("SNR %.1f dB (channel %d)\n", snr, channel);
  return snr;
}

}  // namespace wmatest
