// The "wma" output at 128 kbit/s stereo (version 7 profile 24) against the ffmpeg command with the
// same encoder and bit rate, on 10 minutes of 44.1 kHz stereo 16-bit PCM.
// The encoder side gets its PCM block by block from a generator, so its peak memory is its own.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "converter/encoding/cencwmvwma.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;
constexpr int kBlockFrames = 4410;  // the decoder's blocks are of this order

// Two tones and a little noise; the same bytes for both contenders.
void FillBlock(std::vector<std::int16_t>& block, std::int64_t firstFrame, std::uint32_t& seed) {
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

std::filesystem::path WorkDir() {
  static const std::filesystem::path dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("wavro-bench-wma-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

const std::string& RawInput() {
  static const std::string path = [] {
    const std::string p = (WorkDir() / "input.s16").string();
    std::ofstream out(p, std::ios::binary);
    std::vector<std::int16_t> block(2 * kBlockFrames);
    std::uint32_t seed = 1;
    for (std::int64_t f = 0; f < std::int64_t{kRate} * kSeconds; f += kBlockFrames) {
      FillBlock(block, f, seed);
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size() * 2));
    }
    return p;
  }();
  return path;
}

void BM_CEncWMVWMA_V7_128k(benchmark::State& state) {
  const std::string out = (WorkDir() / "wavro.wma").string();
  std::vector<std::int16_t> block(2 * kBlockFrames);
  for (auto _ : state) {
    state.PauseTiming();
    CEncWMVWMA enc;
    state.ResumeTiming();
    if (enc.LoadSystemProfile(1, 11, 24, 1) != 0 || enc.Open(out, nullptr, 0, kRate, 2, 16) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    std::uint32_t seed = 1;
    for (std::int64_t f = 0; f < std::int64_t{kRate} * kSeconds; f += kBlockFrames) {
      state.PauseTiming();
      FillBlock(block, f, seed);
      state.ResumeTiming();
      if (enc.WriteAudio(reinterpret_cast<const BYTE*>(block.data()),
                         static_cast<int>(block.size() * 2)) != 0) {
        state.SkipWithError("write failed");
        break;
      }
    }
    enc.Close();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Ffmpeg_wmav2_128k(benchmark::State& state) {
  const std::string& in = RawInput();
  const std::string out = (WorkDir() / "ffmpeg.wma").string();
  const std::string cmd = "ffmpeg -v error -nostdin -y -f s16le -ar 44100 -ac 2 -i '" + in +
                          "' -c:a wmav2 -b:a 128k '" + out + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_CEncWMVWMA_V7_128k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ffmpeg_wmav2_128k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RawInput();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(WorkDir());
  return 0;
}
