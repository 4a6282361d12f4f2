// The "WAV(ACM)" output as plain PCM and as IMA ADPCM against the ffmpeg command with the same
// encoder, on 10 minutes of 44.1 kHz stereo 16-bit PCM handed over block by block.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "converter/encoding/cwavefileacm.h"
#include "platform/acm/acmformats.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;
constexpr int kBlockFrames = 4410;  // the decoder's blocks are of this order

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
        std::filesystem::temp_directory_path() / ("wavro-bench-wavacm-" + std::to_string(getpid()));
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

void RunWavro(benchmark::State& state, const std::optional<wavro::acm::FormatRecord>& target) {
  const WAVEFORMATEX source{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
  const std::string out = (WorkDir() / "wavro.wav").string();
  std::vector<std::int16_t> block(2 * kBlockFrames);
  for (auto _ : state) {
    CWaveFileACM w;
    w.SetSourceFormat(&source);
    w.SetTargetFormat(target ? &target->wfx() : &source);
    if (!w.OpenWrite(out)) {
      state.SkipWithError("open failed");
      break;
    }
    std::uint32_t seed = 1;
    for (std::int64_t f = 0; f < std::int64_t{kRate} * kSeconds; f += kBlockFrames) {
      state.PauseTiming();
      FillBlock(block, f, seed);
      state.ResumeTiming();
      const LONG n = static_cast<LONG>(block.size() * 2);
      if (w.Write(block.data(), n) != n) {
        state.SkipWithError("write failed");
        break;
      }
    }
    w.Close();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void RunFfmpeg(benchmark::State& state, const char* codec) {
  const std::string cmd = "ffmpeg -v error -nostdin -y -f s16le -ar 44100 -ac 2 -i '" + RawInput() +
                          "' -c:a " + codec + " '" + (WorkDir() / "ffmpeg.wav").string() + "'";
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

void BM_CWaveFileACM_Pcm(benchmark::State& state) {
  RunWavro(state, std::nullopt);
}
void BM_Ffmpeg_pcm_s16le(benchmark::State& state) {
  RunFfmpeg(state, "pcm_s16le");
}
void BM_CWaveFileACM_ImaAdpcm(benchmark::State& state) {
  RunWavro(state, wavro::acm::FindFormat(WAVE_FORMAT_IMA_ADPCM, kRate, 4, 2));
}
void BM_Ffmpeg_adpcm_ima_wav(benchmark::State& state) {
  RunFfmpeg(state, "adpcm_ima_wav");
}

}  // namespace

BENCHMARK(BM_CWaveFileACM_Pcm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ffmpeg_pcm_s16le)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CWaveFileACM_ImaAdpcm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ffmpeg_adpcm_ima_wav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RawInput();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(WorkDir());
  return 0;
}
