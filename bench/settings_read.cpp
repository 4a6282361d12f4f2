// Reading a large settings file: 20,000 values in one section, through the registry's profile
// store and through the private-profile functions. "First value" changes the file before every
// read, so each read parses it; "values/N" reads N values of an unchanged file.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/win/profileapi.h"
#include "platform/win/registry.h"

namespace {

// main points the configuration folder at a temporary one and WriteFiles puts the same 20,000
// values into two files, one for each interface under test. For each interface, one benchmark
// touches the file before every read and another reads many values without touching it, so the two
// show the cost of parsing apart from the cost of a lookup. The benchmarks find the files through
// g_folder, which main must set first.
constexpr int kLines = 20000;
std::string g_folder;

std::string RegistryFile() {
  // The path has to agree with XDG_CONFIG_HOME as main sets it and with the names Bench and App
  // given to ProfileStore.
  return g_folder + "/config/Bench/App.ini";
}
std::string IniFile() {
  return g_folder + "/Setting.ini";
}

void WriteFiles() {
  std::filesystem::create_directories(g_folder + "/config/Bench");
  // Both streams are flushed and closed when the function returns, so the files are complete
  // before any benchmark reads them.
  std::ofstream reg(RegistryFile(), std::ios::binary);
  std::ofstream ini(IniFile(), std::ios::binary);
  reg << "[DATA]\n";
  ini << "[DATA]\n";
  for (int i = 0; i < kLines; ++i) {
    reg << "Value" << i << "=dword:" << i << "\n";
    ini << "Value" << i << "=" << i << "\n";
  }
}

// A new modification time, so the next read sees a changed file.
void Touch(const std::string& path) {
  static long tick = 0;
  struct timespec times[2];
  // The counter lives across calls and is shared by both files, giving 1000001, 1000002 and so on.
  // No time repeats, even for touches too close together for the clock to tell apart.
  times[0].tv_sec = times[1].tv_sec = 1000000 + ++tick;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void BM_RegistryFirstValue(benchmark::State& state) {
  const ProfileStore store("Bench", "App");
  for (auto _ : state) {
    state.PauseTiming();
    Touch(RegistryFile());
    state.ResumeTiming();
    // Value19999 is the last line of the file, and -1 is a default that no stored value equals.
    benchmark::DoNotOptimize(store.GetInt("DATA", "Value19999", -1));
  }
}
BENCHMARK(BM_RegistryFirstValue)->Unit(benchmark::kMillisecond);

void BM_RegistryValues(benchmark::State& state) {
  // The store is built once, outside the timing; making each value's name is inside it.
  const ProfileStore store("Bench", "App");
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (int i = 0; i < count; ++i)
      benchmark::DoNotOptimize(store.GetInt("DATA", "Value" + std::to_string(i), -1));
  // Counts single reads, so the rates for 10 and for 20,000 values can be compared directly.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RegistryValues)->Arg(10)->Arg(kLines)->Unit(benchmark::kMillisecond);

void BM_PrivateProfileFirstValue(benchmark::State& state) {
  const std::string path = IniFile();
  for (auto _ : state) {
    state.PauseTiming();
    Touch(path);
    state.ResumeTiming();
    benchmark::DoNotOptimize(GetPrivateProfileIntA("DATA", "Value19999", -1, path.c_str()));
  }
}
BENCHMARK(BM_PrivateProfileFirstValue)->Unit(benchmark::kMillisecond);

void BM_PrivateProfileValues(benchmark::State& state) {
  const std::string path = IniFile();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (int i = 0; i < count; ++i)
      benchmark::DoNotOptimize(
          GetPrivateProfileIntA("DATA", ("Value" + std::to_string(i)).c_str(), -1, path.c_str()));
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PrivateProfileValues)->Arg(10)->Arg(kLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/settings-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  g_folder = folder;
  ::setenv("XDG_CONFIG_HOME", (g_folder + "/config").c_str(), 1);
  // Needs g_folder, from which both file paths are built.
  WriteFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
