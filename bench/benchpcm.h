#pragma once
// What the encoder benchmarks share: 10 minutes of 44.1 kHz stereo 16-bit PCM (two tones and a
// little noise, the same bytes for every contender), made block by block or written once to a
// raw file for the ffmpeg command, and the peak memory counter.

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace benchpcm {

inline constexpr int kRate = 44100;
inline constexpr int kSeconds = 600;
inline constexpr int kBlockFrames = 4410;  // the decoder's blocks are of this order
inline constexpr std::int64_t kFrames = std::int64_t{kRate} * kSeconds;

inline void FillBlock(std::vector<std::int16_t>& block, std::int64_t firstFrame,
                      std::uint32_t& seed) {
  for (int i = 0; i < kBlockFrames; ++i) {
    const double t = static_cast<double>(firstFrame + i) / kRate;
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.05;
    block[2 * i] =
        static_cast<std::int16_t>((0.4 * std::sin(2 * std::numbers::pi * 440 * t) + noise) * 32767);
    block[2 * i + 1] =
        static_cast<std::int16_t>((0.4 * std::sin(2 * std::numbers::pi * 660 * t) - noise) * 32767);
  }
}

// A folder of this benchmark process, removed by the caller at the end.
inline const std::filesystem::path& WorkDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("wavro-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The whole signal as a raw s16le file, made on first use.
inline const std::string& RawInput() {
  static const std::string path = [] {
    const std::string p = (WorkDir() / "input.s16").string();
    std::ofstream out(p, std::ios::binary);
    std::vector<std::int16_t> block(2 * kBlockFrames);
    std::uint32_t seed = 1;
    for (std::int64_t f = 0; f < kFrames; f += kBlockFrames) {
      FillBlock(block, f, seed);
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size() * 2));
    }
    return p;
  }();
  return path;
}

// Peak resident memory of this process (RUSAGE_SELF) or of the commands it ran
// (RUSAGE_CHILDREN), as the counter peak_rss_MB.
inline void CountPeakMemory(benchmark::State& state, int who) {
  rusage usage{};
  getrusage(who, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Times ffmpeg encoding the raw signal with the given output options into WorkDir()/outName.
inline void RunFfmpeg(benchmark::State& state, const std::string& options,
                      const std::string& outName) {
  const std::string cmd = "ffmpeg -v error -nostdin -y -f s16le -ar 44100 -ac 2 -i '" + RawInput() +
                          "' " + options + " '" + (WorkDir() / outName).string() + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
  CountPeakMemory(state, RUSAGE_CHILDREN);
}

}  // namespace benchpcm
