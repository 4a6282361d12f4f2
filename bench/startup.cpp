// Start-up of the two window programs: from starting the program to its first window painted on
// the screen, Wavro against Jotter on the same machine in the same run. Each round starts both,
// one after the other in alternating order; the medians and their ratio are reported.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/filefunctions.h"
#include "foundation/pathfunctions.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 15;
constexpr int kShownTimeoutMs = 30000;

// Milliseconds from the start of program to its first painted window; negative on failure.
double TimeToShown(const std::string& program) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // The child gets the writing end under a fixed number, without close-on-exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  constexpr int kChildFd = 9;
  posix_spawn_file_actions_adddup2(&actions, fds[1], kChildFd);
  ::setenv("WAVRO_SHOWN_FD", std::to_string(kChildFd).c_str(), 1);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::unsetenv("WAVRO_SHOWN_FD");
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return -1;
  }
  pollfd p{fds[0], POLLIN, 0};
  char byte = 0;
  const bool shown = ::poll(&p, 1, kShownTimeoutMs) == 1 && ::read(fds[0], &byte, 1) == 1;
  const auto end = std::chrono::steady_clock::now();
  ::close(fds[0]);

  ::kill(pid, SIGTERM);
  // A program that does not end on its own within a few seconds is ended hard.
  for (int i = 0; i < 500 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(pid, nullptr, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (!shown) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartUntilWindowShown(benchmark::State& state) {
  const std::string folder = GetModuleFolder();
  const std::string jotter = folder + "Jotter";
  const std::string wavro = folder + "Wavro";
  for (const std::string& program : {jotter, wavro}) {
    if (!fs::exists(program)) {
      state.SkipWithError((program + " is not built").c_str());
      return;
    }
  }
  // One round of each first, so both meet warm file caches.
  TimeToShown(jotter);
  TimeToShown(wavro);

  std::vector<double> jotterMs;
  std::vector<double> wavroMs;
  int round = 0;
  for (auto _ : state) {
    double j = 0;
    double w = 0;
    if (round++ % 2 == 0) {
      j = TimeToShown(jotter);
      w = TimeToShown(wavro);
    } else {
      w = TimeToShown(wavro);
      j = TimeToShown(jotter);
    }
    if (j < 0 || w < 0) {
      state.SkipWithError("a program did not show its window");
      return;
    }
    jotterMs.push_back(j);
    wavroMs.push_back(w);
    state.SetIterationTime(w / 1000.0);
  }
  const double jotterMedian = Median(jotterMs);
  const double wavroMedian = Median(wavroMs);
  state.counters["jotter_ms"] = jotterMedian;
  state.counters["wavro_ms"] = wavroMedian;
  state.counters["wavro_per_jotter"] = jotterMedian > 0 ? wavroMedian / jotterMedian : 0;
}
BENCHMARK(BM_StartUntilWindowShown)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Private settings and window folders, so the programs meet nothing of the user's. The
  // platform plug-in is the caller's: a display when there is one, else none.
  char folder[] = "/tmp/startup-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  ::setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
