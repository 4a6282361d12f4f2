// The "wma" output at 128 kbit/s stereo (version 7 profile 24) against the ffmpeg command with the
// same encoder and bit rate, on 10 minutes of 44.1 kHz stereo 16-bit PCM.
// The encoder side gets its PCM block by block from a generator, so its peak memory is its own.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/benchpcm.h"
#include "converter/encoding/cencwmvwma.h"

namespace {

using namespace benchpcm;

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
    for (std::int64_t f = 0; f < kFrames; f += kBlockFrames) {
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
  CountPeakMemory(state, RUSAGE_SELF);
}

void BM_Ffmpeg_wmav2_128k(benchmark::State& state) {
  RunFfmpeg(state, "-c:a wmav2 -b:a 128k", "ffmpeg.wma");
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
