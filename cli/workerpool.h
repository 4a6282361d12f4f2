#pragma once
// Runs conversions one after another, or several at once in worker processes. The MP3 bridge
// reaches its encoder through one process-wide pointer, so parallel conversions must not share
// a process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TaskProgress {
  double percent = 0;         // of the input decoded, 0 to 100
  std::uint32_t totalMs = 0;  // processing time of the current pass
  bool firstOfTwoPasses = false;
};

// The loudness of what a task converted or measured (EBU R128), when the run asked for it.
struct TaskLoudness {
  bool measured = false;
  double integrated = 0;  // LUFS; -inf for silence
  double range = 0;       // LU
  double samplePeak = 0;  // linear, 1 is full scale
  double truePeak = 0;
  bool gainApplied = false;  // normalised by gainDb (lowered to keep the true peak: limited)
  double gainDb = 0;
  bool limited = false;
  std::vector<float> blocks;  // the gating blocks, from which an album's loudness is found
};

struct TaskOutcome {
  int error = 0;  // 0 converted, -2 cancelled, else the error number
  bool skipped = false;
  bool interrupted = false;     // stopped by a signal; nothing was written
  bool notAudio = false;        // a listed file that is not audio: skipped, not failed
  std::string detail;           // the system's reason beside the error number
  std::string failure;          // a failure without an error number
  std::string log;              // what the layers below logged for a failure, one a line
  double audioSeconds = 0;      // length of the input's audio that was converted
  std::string output;           // the file written
  double declaredSeconds = -1;  // the length the input declares; below 0 none
  std::string shortNote;        // converted, but the input's audio is short of what it declares
  bool kept = false;            // already of the output type: copied, not encoded
  TaskLoudness loudness;
};

// What a running conversion reports; called on the conversion's own thread.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Progress(const TaskProgress& p) = 0;
  virtual void Warning(const std::string& text) = 0;
  // The folder the output is about to be written in: when the conversion's process dies, its
  // parent removes the temporary outputs there that no living process writes.
  virtual void Writing(const std::string& /*folder*/) {}
};

using TaskRunner = std::function<TaskOutcome(std::size_t index, ProgressSink& sink)>;

struct PoolEvents {
  std::function<void(std::size_t)> started;
  std::function<void(std::size_t, const TaskProgress&)> progress;
  std::function<void(std::size_t, const std::string&)> warning;
  std::function<void(std::size_t, const TaskOutcome&)> finished;
  // A worker ended without finishing its task (crash); the task counts as failed.
  std::function<void(std::size_t, const std::string& why)> lost;
  // Called about every 100 ms while tasks run, to redraw a live display.
  std::function<void()> tick;
  // True once the run is to end: no further task starts, the running ones finish or stop.
  std::function<bool()> stopping;
};

// The default number of jobs: the processors this process may run on (its affinity, which
// taskset and container limits narrow), at least 1.
int DefaultJobs();

// Runs tasks 0..count-1. jobs <= 1 runs them in this process; more forks up to `jobs` workers.
// Workers end with their parent. Once events.stopping answers true, no task starts any more, and
// running workers are sent SIGTERM, which their conversion answers by stopping.
// `conflicts(a, b)` tells two tasks that must not run at the same time (same output file).
void RunTasks(std::size_t count, int jobs, const TaskRunner& run, const PoolEvents& events,
              const std::function<bool(std::size_t, std::size_t)>& conflicts);
