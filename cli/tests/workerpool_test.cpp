/*
 * Runs small tasks through RunTasks and checks, from the callbacks it makes, where they ran, which
 * ones were lost and whether they overlapped. A Recorder supplies those callbacks and stores what
 * they deliver, and the expectations read it once RunTasks has returned. The last test instead
 * compares DefaultJobs with the CPU affinity mask.
 */
#include "cli/workerpool.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace {

struct Recorder {
  std::map<size_t, TaskOutcome> finished;
  std::map<size_t, std::string> lost;
  std::map<size_t, int> progress;
  std::vector<std::string> warnings;
  // The lambdas capture this, so the Recorder must stay alive and in place while RunTasks uses
  // them. Keying by task index lets results arrive in any order.
  PoolEvents Events() {
    PoolEvents ev;
    ev.finished = [this](size_t t, const TaskOutcome& o) { finished[t] = o; };
    ev.lost = [this](size_t t, const std::string& why) { lost[t] = why; };
    ev.progress = [this](size_t t, const TaskProgress&) { ++progress[t]; };
    ev.warning = [this](size_t, const std::string& w) { warnings.push_back(w); };
    return ev;
  }
};

bool NoConflicts(size_t, size_t) {
  return false;
}

TEST(WorkerPool, EveryTaskRunsOnceInSeparateProcessesAndResultsComeBack) {
  Recorder rec;
  const pid_t parent = ::getpid();
  auto run = [parent](size_t i, ProgressSink& sink) {
    sink.Progress({50.0, 10, false});
    if (i == 3) sink.Warning("careful");
    TaskOutcome o;
    o.error = i == 5 ? 901 : 0;
    o.audioSeconds = static_cast<double>(i);
    o.output = (::getpid() == parent ? "parent:" : "child:") + std::to_string(i);
    return o;
  };
  RunTasks(12, 4, run, rec.Events(), NoConflicts);
  // Must stop here on a wrong count, because operator[] below would insert a default outcome for a
  // missing task.
  ASSERT_EQ(rec.finished.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(rec.finished[i].output, "child:" + std::to_string(i));
    EXPECT_EQ(rec.finished[i].audioSeconds, static_cast<double>(i));
    EXPECT_EQ(rec.finished[i].error, i == 5 ? 901 : 0);
  }
  EXPECT_EQ(rec.warnings, std::vector<std::string>{"careful"});
  EXPECT_TRUE(rec.lost.empty());
}

TEST(WorkerPool, OneJobRunsInThisProcess) {
  Recorder rec;
  const pid_t parent = ::getpid();
  RunTasks(
      3, 1,
      [parent](size_t, ProgressSink&) {
        TaskOutcome o;
        o.output = ::getpid() == parent ? "here" : "elsewhere";
        return o;
      },
      rec.Events(), NoConflicts);
  ASSERT_EQ(rec.finished.size(), 3u);
  for (auto& [i, o] : rec.finished) EXPECT_EQ(o.output, "here");
}

TEST(WorkerPool, ACrashedWorkerLosesOnlyItsTask) {
  Recorder rec;
  auto run = [](size_t i, ProgressSink&) {
    // SIGKILL can't be caught, so the process dies before task 2 returns an outcome. That leaves 5
    // of 6 finished.
    if (i == 2) ::raise(SIGKILL);
    return TaskOutcome{};
  };
  RunTasks(6, 2, run, rec.Events(), NoConflicts);
  EXPECT_EQ(rec.finished.size(), 5u);
  ASSERT_EQ(rec.lost.size(), 1u);
  EXPECT_NE(rec.lost[2].find("signal 9"), std::string::npos) << rec.lost[2];
}

TEST(WorkerPool, TasksWritingTheSameFileNeverOverlap) {
  // Each task appends begin/end marks to one log; tasks 0..5 all "write the same output".
  const std::string log = wavro::test::TestPath("log");
  // Each temporary stream closes at the end of its statement, so the begin mark is in the file
  // before the 20 ms sleep, which gives an overlapping task time to write between the marks.
  auto run = [&log](size_t i, ProgressSink&) {
    { std::ofstream(log, std::ios::app) << "b" << i << "\n"; }
    ::usleep(20000);
    { std::ofstream(log, std::ios::app) << "e" << i << "\n"; }
    return TaskOutcome{};
  };
  Recorder rec;
  // Every pair conflicts, so tasks must run one at a time despite the 4 jobs.
  RunTasks(6, 4, run, rec.Events(), [](size_t, size_t) { return true; });
  ASSERT_EQ(rec.finished.size(), 6u);
  std::ifstream in(log);
  std::string a, b;
  int pairs = 0;
  // Reads marks in twos: "b2 e2" passes, while an overlap such as "b0 b1" fails because "e0" was
  // expected.
  while (in >> a >> b) {
    EXPECT_EQ(a[0], 'b');
    EXPECT_EQ(b, "e" + a.substr(1)) << "a task started while another wrote the same file";
    ++pairs;
  }
  EXPECT_EQ(pairs, 6);
}

TEST(WorkerPool, DefaultJobsFollowTheProcessorsThisProcessMayUse) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(DefaultJobs(), CPU_COUNT(&all));
  // CPU 0 may be outside the allowed set, so pick the lowest CPU that is in it.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(DefaultJobs(), 1);
  // Restores the mask for later tests in this process; the EXPECT above doesn't return early, so a
  // mismatch still gets here.
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
