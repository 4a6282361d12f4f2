// The "WAV(ACM)" output as plain PCM and as IMA ADPCM against the ffmpeg command with the same
// encoder, on 10 minutes of 44.1 kHz stereo 16-bit PCM handed over block by block.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchpcm.h"
#include "converter/encoding/cwavefileacm.h"
#include "platform/acm/acmformats.h"

namespace {

using namespace benchpcm;

// Both sides encode the same ten minutes of sound: this function feeds generated blocks to
// CWaveFileACM, while RunFfmpeg runs the command on a raw file with the same bytes. An empty
// target means that the source format is also the output format, which gives plain PCM. The seed
// restarts at 1 in every iteration to repeat the signal, and the clock stops while a block is
// generated. The 26,460,000 frames divide into exactly 6,000 blocks, so there is no short last
// one.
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
    for (std::int64_t f = 0; f < kFrames; f += kBlockFrames) {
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
  // The peak covers the whole process so far, including benchmarks that ran earlier.
  CountPeakMemory(state, RUSAGE_SELF);
}

void BM_CWaveFileACM_Pcm(benchmark::State& state) {
  RunWavro(state, std::nullopt);
}
void BM_Ffmpeg_pcm_s16le(benchmark::State& state) {
  RunFfmpeg(state, "-c:a pcm_s16le", "ffmpeg.wav");
}
void BM_CWaveFileACM_ImaAdpcm(benchmark::State& state) {
  RunWavro(state, wavro::acm::FindFormat(WAVE_FORMAT_IMA_ADPCM, kRate, 4, 2));
}
void BM_Ffmpeg_adpcm_ima_wav(benchmark::State& state) {
  RunFfmpeg(state, "-c:a adpcm_ima_wav", "ffmpeg.wav");
}

}  // namespace

// Real time puts both sides on the same clock, as ffmpeg's CPU time belongs to a child process.
BENCHMARK(BM_CWaveFileACM_Pcm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ffmpeg_pcm_s16le)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CWaveFileACM_ImaAdpcm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ffmpeg_adpcm_ima_wav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Writes the raw file before any benchmark starts; later calls just return its path.
  RawInput();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(WorkDir());
  return 0;
}
