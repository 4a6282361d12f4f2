// Reads every block of a 10-minute FLAC and MP3 through the decoder the job uses and, in the same
// run, times `ffmpeg -i FILE -f null -` on the same files. Target: the decoder within 1.1× of
// ffmpeg's time, and the process's peak memory at most 40 MB.

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "converter/decoding/cdecdshowaudiofast.h"

namespace {

// main has ffmpeg make the two input files, registers one decoder and one ffmpeg benchmark for
// each, runs them and prints how their times compare. The state they share is global: MakeFiles
// fills g_files, which both benchmark functions look up by kind, and each function leaves its mean
// time in a map that main reads after the run. So the files must exist before the benchmarks run,
// and the folder is removed only after the last figure is printed.
std::string g_folder;
std::map<std::string, std::string> g_files;
std::map<std::string, double> g_decoderMs;
std::map<std::string, double> g_ffmpegMs;
double g_lastBlockToEndMs = 0;

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Ten minutes of 44.1 kHz stereo: moving tones over a little noise, so that neither codec has an
// easy time of it.
const char* kSource =
    "aevalsrc=0.35*sin(2*PI*(440+60*sin(0.5*t))*t)+0.04*(random(0)-0.5)|"
    "0.3*sin(2*PI*(550+80*sin(0.3*t))*t)+0.04*(random(1)-0.5):s=44100:d=600";

bool MakeFiles() {
  char folder[] = "/tmp/wavro-bench-XXXXXX";
  // mkdtemp writes the final name over the X's, so the template has to be a writable array and not
  // a string literal.
  if (mkdtemp(folder) == nullptr) {
    return false;
  }
  g_folder = folder;
  g_files["flac"] = g_folder + "/ten-minutes.flac";
  g_files["mp3"] = g_folder + "/ten-minutes.mp3";
  const std::string make =
      std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"") + kSource + "\" ";
  // The second command runs only if the first succeeded, so true means that both files were made.
  return Run(make + "-c:a flac -sample_fmt s16 " + g_files["flac"]) &&
         Run(make + "-c:a libmp3lame -b:a 192k " + g_files["mp3"]);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes. It is a high-water mark that does not fall when memory is
  // freed.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Decoder(benchmark::State& state, const std::string& kind) {
  const std::string& path = g_files[kind];
  long long bytes = 0;
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CDecDShowAudioFast dec;
    if (dec.Open(path.c_str()) != 0) {
      state.SkipWithError("Open failed");
      return;
    }
    bytes = 0;
    int n = 0;
    std::chrono::steady_clock::time_point lastBlock;
    unsigned char* block = nullptr;
    // A return of 0 keeps the loop going; only a negative value ends it, be it the end of the
    // input or an error.
    while ((n = dec.Read(&block, 2048)) >= 0) {
      bytes += n;
      benchmark::DoNotOptimize(block);
      lastBlock = std::chrono::steady_clock::now();
    }
    const auto end = std::chrono::steady_clock::now();
    // Any negative code but READ_END means the file was read only in part, and its time would look
    // too good.
    if (n != CDecAudio::READ_END) {
      state.SkipWithError("the input did not end cleanly");
      return;
    }
    dec.Close();
    g_lastBlockToEndMs = std::chrono::duration<double, std::milli>(end - lastBlock).count();
    totalMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // A failed run returns before this line, so its kind gets no new time here.
  g_decoderMs[kind] = totalMs / static_cast<double>(state.iterations());
  // bytes is reset in every iteration, so this is one pass: 600 s of 44.1 kHz stereo at 16 bits is
  // 105,840,000 bytes, about 100.9 MB.
  state.counters["pcm_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = PeakMegabytes();
  state.counters["end_after_last_block_ms"] = g_lastBlockToEndMs;
}

void Ffmpeg(benchmark::State& state, const std::string& kind) {
  const std::string command = "ffmpeg -nostdin -v error -i " + g_files[kind] + " -f null -";
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!Run(command)) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    totalMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  g_ffmpegMs[kind] = totalMs / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  if (!MakeFiles()) {
    std::fprintf(stderr, "could not make the input files\n");
    return 1;
  }
  for (const char* kind : {"flac", "mp3"}) {
    benchmark::RegisterBenchmark((std::string("Decoder/") + kind).c_str(), Decoder, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("FfmpegNull/") + kind).c_str(), Ffmpeg, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
  }
  const double baseline = PeakMegabytes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  for (const auto& [kind, ms] : g_decoderMs) {
    // The count is checked first because operator[] would insert a zero for a missing kind and the
    // ratio would divide by it.
    if (g_ffmpegMs.count(kind) != 0) {
      std::printf("%s: decoder %.0f ms, ffmpeg -f null %.0f ms, ratio %.2f (target <= 1.10)\n",
                  kind.c_str(), ms, g_ffmpegMs[kind], ms / g_ffmpegMs[kind]);
    }
  }
  std::printf("peak memory of this process: %.1f MB (target <= 40); %.1f MB before decoding\n",
              PeakMegabytes(), baseline);
  std::filesystem::remove_all(g_folder);
  return 0;
}
