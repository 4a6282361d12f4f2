#pragma once
// Test audio: generated tones, RIFF WAVE files around any format record, decoding by the ffmpeg
// program and a signal-to-noise measure that finds the codec's delay.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/wintypes.h"

namespace wavro::test {

// Interleaved 16-bit PCM: a tone of two partials, each channel at its own pitch.
inline std::vector<int16_t> Tone(int rate, int channels, int frames, double amplitude = 0.5) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / rate;
      const double f = 440.0 * (c + 1);
      const double v = 0.7 * std::sin(2 * M_PI * f * t) + 0.3 * std::sin(2 * M_PI * 2.5 * f * t);
      pcm[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(std::lround(v * amplitude * 32767));
    }
  return pcm;
}

inline std::vector<BYTE> Bytes(const std::vector<int16_t>& pcm) {
  std::vector<BYTE> b(pcm.size() * 2);
  std::memcpy(b.data(), pcm.data(), b.size());
  return b;
}

inline std::vector<int16_t> Samples(const std::vector<BYTE>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

inline std::vector<BYTE> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline DWORD Le32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD{p[3]} << 24);
}
inline WORD Le16(const BYTE* p) {
  return static_cast<WORD>(p[0] | (p[1] << 8));
}

// A RIFF WAVE file: "fmt " with the record's formatSize bytes, "fact", "data".
inline std::vector<BYTE> MakeWave(const void* format, DWORD formatSize, DWORD fact,
                                  const std::vector<BYTE>& data) {
  std::vector<BYTE> f;
  auto put4 = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) { f.insert(f.end(), t, t + 4); };
  tag("RIFF");
  put4(0);
  tag("WAVE");
  tag("fmt ");
  put4(formatSize);
  const auto* fp = static_cast<const BYTE*>(format);
  f.insert(f.end(), fp, fp + formatSize);
  if (formatSize & 1) f.push_back(0);
  tag("fact");
  put4(4);
  put4(fact);
  tag("data");
  put4(static_cast<DWORD>(data.size()));
  f.insert(f.end(), data.begin(), data.end());
  if (data.size() & 1) f.push_back(0);
  const DWORD riff = static_cast<DWORD>(f.size() - 8);
  std::memcpy(f.data() + 4, &riff, 4);
  return f;
}

// Decodes any file with the ffmpeg program to interleaved 16-bit PCM at its own rate and
// channels; empty when ffmpeg fails.
inline std::vector<int16_t> DecodeWithFfmpeg(const std::string& path) {
  const std::string raw = path + ".decoded.raw";
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -i '" + path + "' -f s16le -c:a pcm_s16le '" + raw + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return Samples(ReadAll(raw));
}

// Signal-to-noise ratio in dB of decoded against source (interleaved, same channels) at the
// delay in frames (0 to maxDelay) that fits best over a window; that delay goes to *delay.
inline double Snr(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                  int channels, int maxDelay = 0, int* delay = nullptr) {
  const size_t frames = source.size() / channels;
  const size_t skip = frames / 20;  // codecs settle in at the start and fade at the end
  auto measure = [&](int d, size_t from, size_t to, double& sig, double& err) {
    sig = err = 0;
    for (size_t i = from; i < to; ++i) {
      const size_t j = i + static_cast<size_t>(d);
      if ((j + 1) * channels > decoded.size()) return false;
      for (int c = 0; c < channels; ++c) {
        const double s = source[i * channels + c];
        const double e = s - decoded[j * channels + c];
        sig += s * s;
        err += e * e;
      }
    }
    return true;
  };
  const size_t window = std::min<size_t>(4096, frames / 4);
  int bestDelay = 0;
  double bestErr = 1e300;
  for (int d = 0; d <= maxDelay; ++d) {
    double sig, err;
    if (measure(d, skip, skip + window, sig, err) && err < bestErr) {
      bestErr = err;
      bestDelay = d;
    }
  }
  if (delay) *delay = bestDelay;
  double sig, err;
  if (!measure(bestDelay, skip, frames - skip, sig, err)) return -1e9;
  return 10 * std::log10(sig / std::max(err, 1e-9));
}

}  // namespace wavro::test
