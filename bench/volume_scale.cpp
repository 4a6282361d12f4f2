// Throughput of the volume step on decoder-sized and large blocks.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "converter/encoding/scalevolume.h"

namespace {

// The benchmarks scale a block of pseudo-random bytes in place, over and over, and report bytes
// per second for 16-bit and 8-bit samples. This function makes the block from a fixed seed, so
// every run starts from the same data. Each iteration works on the result of the one before, which
// is why the volume alternates.
std::vector<unsigned char> Noise(std::size_t bytes) {
  std::mt19937 rng(7);
  std::vector<unsigned char> b(bytes);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

void BM_ScaleVolume16(benchmark::State& state) {
  std::vector<unsigned char> block = Noise(static_cast<std::size_t>(state.range(0)));
  // Alternate the gain so repeated scaling neither saturates nor settles at zero.
  int volume = 150;
  for (auto _ : state) {
    ScaleVolume(block.data(), static_cast<int>(block.size()), volume, 16);
    volume = volume == 150 ? 66 : 150;
    benchmark::DoNotOptimize(block.data());
    // Makes the compiler treat the scaled bytes as read, so it cannot drop the writes.
    benchmark::ClobberMemory();
  }
  // The argument is the block size in bytes, so this is the total scaled over all iterations.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ScaleVolume16)->Arg(4608)->Arg(64 * 1024)->Arg(1 << 20);

void BM_ScaleVolume8(benchmark::State& state) {
  std::vector<unsigned char> block = Noise(static_cast<std::size_t>(state.range(0)));
  int volume = 150;
  for (auto _ : state) {
    ScaleVolume(block.data(), static_cast<int>(block.size()), volume, 8);
    volume = volume == 150 ? 66 : 150;
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ScaleVolume8)->Arg(64 * 1024);

}  // namespace

BENCHMARK_MAIN();
