/*
 * Runs a numbered list of tasks, either one by one in the calling process or spread over forked
 * workers. Each worker has two pipes: the parent writes a task index into one, and the worker
 * sends progress, warnings and its outcome back through the other as framed messages. A single
 * poll loop in the parent cuts the byte streams into frames, turns them into PoolEvents callbacks
 * and gives idle workers the next task. End of file on a worker's event pipe is how its death is
 * noticed, so both sides must close the pipe ends they do not use.
 */
#include "cli/workerpool.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "cli/clisignals.h"
#include "cli/tempoutput.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- framing between a worker and the parent ---------------------------------------------------

enum : char { kProgress = 'P', kWarning = 'W', kWriting = 'T', kDone = 'D' };

// Loops because a write to a pipe may take only part of the data. False can mean that some bytes
// have already gone out.
bool WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// False also on end of file, even after part of the data has arrived.
bool ReadAll(int fd, void* data, size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// One message: a kind byte, a four-byte body length, then the body. Values go in as raw memory,
// which works because both ends are forks of one program. A progress body is 8 + 4 + 1 = 13 bytes,
// so its frame is 18.
class Frame {
 public:
  explicit Frame(char kind) {
    buf_.push_back(kind);
    // Leaves room for the length, which is known only when Send fills it in.
    buf_.resize(5);
  }
  template <class T>
  Frame& Put(const T& v) {
    const char* p = reinterpret_cast<const char*>(&v);
    buf_.insert(buf_.end(), p, p + sizeof v);
    return *this;
  }
  Frame& PutString(const std::string& s) {
    Put(static_cast<std::uint32_t>(s.size()));
    buf_.insert(buf_.end(), s.begin(), s.end());
    return *this;
  }
  bool Send(int fd) {
    const auto len = static_cast<std::uint32_t>(buf_.size() - 5);
    std::memcpy(buf_.data() + 1, &len, 4);
    return WriteAll(fd, buf_.data(), buf_.size());
  }

 private:
  std::vector<char> buf_;
};

// Takes values out of a frame's body; the calls must follow the order and types of the Put calls
// that built it.
class FrameReader {
 public:
  explicit FrameReader(std::vector<char> body) : body_(std::move(body)) {}
  template <class T>
  T Get() {
    T v{};
    if (pos_ + sizeof v <= body_.size()) std::memcpy(&v, body_.data() + pos_, sizeof v);
    // Moves on even when the value did not fit. The position is then past the end, so every later
    // Get gives zero too.
    pos_ += sizeof v;
    return v;
  }
  std::string GetString() {
    const auto n = Get<std::uint32_t>();
    if (pos_ + n > body_.size()) return {};
    std::string s(body_.data() + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::vector<char> body_;
  size_t pos_ = 0;
};

// The sink inside a worker: progress at most every 100 ms, warnings at once.
class PipeSink : public ProgressSink {
 public:
  explicit PipeSink(int fd) : fd_(fd) {}
  void Progress(const TaskProgress& p) override {
    const auto now = Clock::now();
    // A report that comes too early is dropped, not kept for later, so the last percentage before
    // the end may never be sent.
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    Frame(kProgress)
        .Put(p.percent)
        .Put(p.totalMs)
        .Put(static_cast<char>(p.firstOfTwoPasses))
        .Send(fd_);
  }
  void Warning(const std::string& text) override { Frame(kWarning).PutString(text).Send(fd_); }
  void Writing(const std::string& folder) override { Frame(kWriting).PutString(folder).Send(fd_); }

 private:
  int fd_;
  Clock::time_point last_{};
};

// The whole life of a worker: wait for an index, run it, send the outcome, repeat. It must not
// return, or the child would carry on in the parent's code.
[[noreturn]] void WorkerMain(int cmdFd, int eventFd, const TaskRunner& run, const PoolEvents& ev) {
  for (;;) {
    std::int64_t index = -1;
    // A negative index is the quit message of StopWorker; a failed read means that the parent has
    // closed its end.
    if (!ReadAll(cmdFd, &index, sizeof index) || index < 0) break;
    PipeSink sink(eventFd);
    const TaskOutcome out = run(static_cast<size_t>(index), sink);
    // The order and types here are the protocol: the kDone branch in RunInWorkers reads the same
    // fields in the same sequence, so both must change together.
    Frame(kDone)
        .Put(static_cast<std::int32_t>(out.error))
        .Put(static_cast<char>(out.skipped))
        .Put(static_cast<char>(out.interrupted))
        .Put(static_cast<char>(out.notAudio))
        .Put(out.audioSeconds)
        .Put(out.declaredSeconds)
        .Put(static_cast<char>(out.kept))
        .PutString(out.shortNote)
        .PutString(out.output)
        .PutString(out.detail)
        .PutString(out.failure)
        .PutString(out.log)
        .Put(static_cast<char>(out.loudness.measured))
        .Put(out.loudness.integrated)
        .Put(out.loudness.range)
        .Put(out.loudness.samplePeak)
        .Put(out.loudness.truePeak)
        .Put(static_cast<char>(out.loudness.gainApplied))
        .Put(out.loudness.gainDb)
        .Put(static_cast<char>(out.loudness.limited))
        .PutString(std::string(reinterpret_cast<const char*>(out.loudness.blocks.data()),
                               out.loudness.blocks.size() * sizeof(float)))
        .Send(eventFd);
    // Asked in the worker's own copy of the process, after the outcome has been sent, so the
    // parent still learns how the task ended.
    if (ev.stopping && ev.stopping()) break;
  }
  // _exit skips the exit handlers and static destructors copied from the parent. It does not flush
  // stdio either, so that is done by hand.
  std::fflush(nullptr);
  ::_exit(0);
}

// ---- in this process ----------------------------------------------------------------------------

class DirectSink : public ProgressSink {
 public:
  DirectSink(size_t index, const PoolEvents& ev) : index_(index), ev_(ev) {}
  void Progress(const TaskProgress& p) override {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    if (ev_.progress) ev_.progress(index_, p);
    // No poll loop runs in this mode, so the display is redrawn only when the task reports
    // progress.
    if (ev_.tick) ev_.tick();
  }
  void Warning(const std::string& text) override {
    if (ev_.warning) ev_.warning(index_, text);
  }

 private:
  size_t index_;
  // A reference: the events must outlive the sink.
  const PoolEvents& ev_;
  Clock::time_point last_{};
};

// Runs the tasks in index order. Conflicts need no check, as two tasks never overlap. A stop
// request is looked at between tasks, and those not yet started get no event.
void RunHere(size_t count, const TaskRunner& run, const PoolEvents& ev) {
  for (size_t i = 0; i < count; ++i) {
    if (ev.stopping && ev.stopping()) break;
    if (ev.started) ev.started(i);
    DirectSink sink(i, ev);
    const TaskOutcome out = run(i, sink);
    if (ev.finished) ev.finished(i, out);
  }
}

// ---- worker processes -----------------------------------------------------------------------

struct Worker {
  // -1 while the slot has no process; dispatch starts one when it has a task for the slot.
  pid_t pid = -1;
  int cmdFd = -1;             // parent writes task indexes
  int eventFd = -1;           // parent reads frames
  long task = -1;             // running task, -1 idle
  std::vector<char> pending;  // bytes of an incomplete frame
  std::string writing;        // the folder the running task writes its output in, if any
};

// Fills the slot with a new process. On failure it closes what it opened, leaves the slot as it
// was and returns false, so the caller can run the task itself.
bool StartWorker(Worker& w, const TaskRunner& run, const PoolEvents& ev,
                 const std::vector<Worker>& others) {
  int cmd[2], evt[2];
  if (::pipe(cmd) != 0) return false;
  if (::pipe(evt) != 0) {
    ::close(cmd[0]);
    ::close(cmd[1]);
    return false;
  }
  // Text still buffered at the fork would exist in both processes and be written twice.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {cmd[0], cmd[1], evt[0], evt[1]}) ::close(fd);
    return false;
  }
  if (pid == 0) {
    // A worker whose parent was killed must not go on converting: it is told as its parent
    // goes, and stops as on any SIGTERM. The parent may already be gone before the request.
    HandleStopRequests();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before the prctl call triggers no signal, but the child then has another
    // parent id. Raising SIGTERM gives the same effect.
    if (::getppid() != parent) ::raise(SIGTERM);
    ::close(cmd[1]);
    ::close(evt[0]);
    // The fork also copied the parent's pipe ends for the other workers. A command end left open
    // here would keep such a worker from seeing end of file when the parent goes.
    for (const auto& o : others) {
      if (o.cmdFd >= 0) ::close(o.cmdFd);
      if (o.eventFd >= 0) ::close(o.eventFd);
    }
    // Does not return, so what follows runs in the parent alone.
    WorkerMain(cmd[0], evt[1], run, ev);
  }
  ::close(cmd[0]);
  ::close(evt[1]);
  // The child's ends are closed here by now. If the parent kept the write end of the event pipe,
  // it would never read end of file from a dead worker.
  w.pid = pid;
  w.cmdFd = cmd[1];
  w.eventFd = evt[0];
  w.task = -1;
  // Bytes left by an earlier process in this slot would otherwise be taken for the start of the
  // new one's first frame.
  w.pending.clear();
  w.writing.clear();
  return true;
}

// Asks the worker to quit, then blocks until it has ended, which also reaps it. The slot comes
// back empty and can take a new process.
void StopWorker(Worker& w) {
  if (w.cmdFd >= 0) {
    const std::int64_t quit = -1;
    // The result does not matter: a worker that is already gone needs no message, and closing the
    // pipe ends the wait as well.
    WriteAll(w.cmdFd, &quit, sizeof quit);
    ::close(w.cmdFd);
  }
  if (w.eventFd >= 0) ::close(w.eventFd);
  int status = 0;
  if (w.pid > 0) ::waitpid(w.pid, &status, 0);
  w = Worker{};
}

// Waits for the process and reaps it, so it can be called once for each pid, and callers clear the
// pid afterwards. A process killed by signal 9 gives "ended by signal 9 (Killed)".
std::string DescribeExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid) {
    if (WIFSIGNALED(status))
      return std::string("the conversion process was ended by signal ") +
             std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
      return "the conversion process ended with status " + std::to_string(WEXITSTATUS(status));
  }
  return "the conversion process ended unexpectedly";
}

// Keeps one slot for each job, but no more than there are tasks: 8 jobs and 3 tasks make 3 slots.
// A task leaves the waiting list when it is handed out and counts as done when it finishes, is
// lost or has run in this process.
void RunInWorkers(size_t count, int jobs, const TaskRunner& run, const PoolEvents& ev,
                  const std::function<bool(size_t, size_t)>& conflicts) {
  // A worker that dies mid-write must not kill the parent.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // Keeps the caller's handling of SIGPIPE, which is put back at the end.
  struct sigaction oldPipe {};
  ::sigaction(SIGPIPE, &ignore, &oldPipe);

  std::deque<size_t> waiting;
  for (size_t i = 0; i < count; ++i) waiting.push_back(i);
  std::vector<Worker> workers(
      static_cast<size_t>(std::min<size_t>(static_cast<size_t>(jobs), count)));
  size_t done = 0;

  // True when the task conflicts with one that a worker is running now.
  auto running = [&](size_t task) {
    for (const auto& w : workers)
      if (w.task >= 0 && conflicts(static_cast<size_t>(w.task), task)) return true;
    return false;
  };
  // Frees the slot and counts the task before reporting it; report decides whether that is as
  // finished or as lost.
  auto finishTask = [&](Worker& w, const std::function<void(size_t)>& report) {
    const auto t = static_cast<size_t>(w.task);
    w.task = -1;
    // What a worker that died had begun to write is removed here; one that finished has
    // removed or renamed it itself.
    if (!w.writing.empty()) RemoveStaleTemporaryOutputs(w.writing);
    w.writing.clear();
    ++done;
    report(t);
  };
  bool stopSent = false;
  // Gives each idle slot a task. If tasks 0 and 1 conflict and there are two slots, the first gets
  // 0 and the second passes over 1 and takes 2; 1 starts once 0 has ended.
  auto dispatch = [&]() {
    if (ev.stopping && ev.stopping()) {
      // Nothing more starts; what runs is asked to stop once.
      waiting.clear();
      if (!stopSent)
        for (auto& w : workers)
          if (w.pid > 0) ::kill(w.pid, SIGTERM);
      // Also read when an outcome arrives: an interruption after this point is the run's own
      // doing.
      stopSent = true;
      return;
    }
    for (auto& w : workers) {
      if (w.pid > 0 && w.task >= 0) continue;
      // the first waiting task that writes no file a running task writes
      auto it = waiting.begin();
      while (it != waiting.end() && running(*it)) ++it;
      // Either nothing waits or every waiting task conflicts with a running one, so the remaining
      // slots could not take any either.
      if (it == waiting.end()) return;
      if (w.pid <= 0 && !StartWorker(w, run, ev, workers)) {
        // no process could be made: run it here rather than lose it
        const size_t t = *it;
        waiting.erase(it);
        if (ev.started) ev.started(t);
        DirectSink sink(t, ev);
        // The parent hands out nothing until this returns, so no conflicting task can start beside
        // it. Frames from other workers wait in their pipes.
        const TaskOutcome out = run(t, sink);
        ++done;
        if (ev.finished) ev.finished(t, out);
        continue;
      }
      const std::int64_t t = static_cast<std::int64_t>(*it);
      waiting.erase(it);
      // Set before the write, because finishTask takes the task's number from here if the write
      // fails.
      w.task = static_cast<long>(t);
      if (ev.started) ev.started(static_cast<size_t>(t));
      // A failed write means that the worker has gone. The task is reported as lost, not tried
      // again, and the slot is left without a process.
      if (!WriteAll(w.cmdFd, &t, sizeof t)) {
        ::close(w.cmdFd);
        ::close(w.eventFd);
        const std::string why = DescribeExit(w.pid);
        w.pid = -1;
        w.cmdFd = w.eventFd = -1;
        finishTask(w, [&](size_t task) {
          if (ev.lost) ev.lost(task, why);
        });
      }
    }
  };

  dispatch();
  auto lastTick = Clock::now();
  auto busy = [&]() {
    for (const auto& w : workers)
      if (w.pid > 0 && w.task >= 0) return true;
    return false;
  };
  // After a stop request the waiting list is empty, so the loop ends when the last running task
  // does, even with done below count.
  while (done < count && (busy() || !waiting.empty())) {
    std::vector<pollfd> fds;
    std::vector<Worker*> owners;
    for (auto& w : workers)
      if (w.pid > 0 && w.eventFd >= 0) {
        fds.push_back({w.eventFd, POLLIN, 0});
        owners.push_back(&w);
      }
    if (fds.empty()) {
      dispatch();
      if (done < count && waiting.empty()) break;  // nothing left that can run
      continue;
    }
    // The timeout lets the loop see a stop request and redraw the display while no frames arrive.
    int n = ::poll(fds.data(), fds.size(), 100);
    if (n < 0 && errno != EINTR) break;
    if (n < 0) n = 0;  // a signal: look at the stop request below
    for (size_t k = 0; n > 0 && k < fds.size(); ++k) {
      // A hang-up is read like data: the pipe first gives what the worker sent before it ended,
      // and only then end of file.
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Worker& w = *owners[k];
      char buf[65536];
      const ssize_t r = ::read(w.eventFd, buf, sizeof buf);
      if (r <= 0) {
        if (r < 0 && errno == EINTR) continue;
        // the worker is gone
        ::close(w.eventFd);
        ::close(w.cmdFd);
        // The process is reaped before finishTask, whose cleanup is for temporary outputs that no
        // living process writes.
        const std::string why = DescribeExit(w.pid);
        w.pid = -1;
        w.cmdFd = w.eventFd = -1;
        // A worker that ends while idle takes no task with it, so nothing is reported.
        if (w.task >= 0)
          finishTask(w, [&](size_t task) {
            if (ev.lost) ev.lost(task, why);
          });
        continue;
      }
      w.pending.insert(w.pending.end(), buf, buf + r);
      // One read may hold several frames or part of one. If 10 bytes of an 18-byte progress frame
      // arrive, the length 13 is already readable, but 10 is less than 5 + 13, so the bytes stay
      // until the rest comes.
      for (;;) {
        if (w.pending.size() < 5) break;
        std::uint32_t len = 0;
        std::memcpy(&len, w.pending.data() + 1, 4);
        if (w.pending.size() < 5 + static_cast<size_t>(len)) break;
        const char kind = w.pending[0];
        FrameReader in(std::vector<char>(w.pending.begin() + 5, w.pending.begin() + 5 + len));
        w.pending.erase(w.pending.begin(), w.pending.begin() + 5 + len);
        // Nothing to assign the frame to; it has already been taken off the buffer, so the loop
        // moves on.
        if (w.task < 0) continue;
        const auto task = static_cast<size_t>(w.task);
        if (kind == kProgress) {
          TaskProgress p;
          p.percent = in.Get<double>();
          p.totalMs = in.Get<std::uint32_t>();
          p.firstOfTwoPasses = in.Get<char>() != 0;
          if (ev.progress) ev.progress(task, p);
        } else if (kind == kWarning) {
          if (ev.warning) ev.warning(task, in.GetString());
        } else if (kind == kWriting) {
          // Remembered so that finishTask can clean up there if the worker dies.
          w.writing = in.GetString();
        } else if (kind == kDone) {
          TaskOutcome out;
          out.error = in.Get<std::int32_t>();
          out.skipped = in.Get<char>() != 0;
          out.interrupted = in.Get<char>() != 0;
          out.notAudio = in.Get<char>() != 0;
          out.audioSeconds = in.Get<double>();
          out.declaredSeconds = in.Get<double>();
          out.kept = in.Get<char>() != 0;
          out.shortNote = in.GetString();
          out.output = in.GetString();
          out.detail = in.GetString();
          out.failure = in.GetString();
          out.log = in.GetString();
          TaskLoudness& l = out.loudness;
          l.measured = in.Get<char>() != 0;
          l.integrated = in.Get<double>();
          l.range = in.Get<double>();
          l.samplePeak = in.Get<double>();
          l.truePeak = in.Get<double>();
          l.gainApplied = in.Get<char>() != 0;
          l.gainDb = in.Get<double>();
          l.limited = in.Get<char>() != 0;
          const std::string blocks = in.GetString();
          // The blocks travel as raw bytes: 12 bytes become 3 floats.
          l.blocks.resize(blocks.size() / sizeof(float));
          // An empty vector may have a null data pointer, which memcpy must not be given.
          if (!l.blocks.empty())
            std::memcpy(l.blocks.data(), blocks.data(), l.blocks.size() * sizeof(float));
          // With no folder set, finishTask skips its cleanup.
          w.writing.clear();
          // stopSent alone is not enough: a signal such as Ctrl-C can reach the workers and this
          // process together, and a worker's answer may arrive before dispatch has acted on it.
          // Asking stopping() covers that case.
          const bool stoppedByOther =
              out.interrupted && !stopSent && !(ev.stopping && ev.stopping());
          if (stoppedByOther) {
            // Stopped by a signal that the run did not send: someone ended this conversion,
            // and its file is missing from the run.
            out.interrupted = false;
            // With the flag cleared and a failure text set, the task is reported as failed, not as
            // cancelled by the run.
            out.failure = "the conversion process was stopped by a signal; not written";
          }
          finishTask(w, [&](size_t t) {
            if (ev.finished) ev.finished(t, out);
          });
          // That process ends now; the next task goes to a new one.
          if (stoppedByOther) StopWorker(w);
        }
      }
    }
    // Refills the slots freed above, and acts on a stop request.
    dispatch();
    if (ev.tick && Clock::now() - lastTick >= std::chrono::milliseconds(100)) {
      lastTick = Clock::now();
      ev.tick();
    }
  }
  // SIGPIPE is still ignored here, since the quit message may go to a worker that has already
  // ended.
  for (auto& w : workers)
    if (w.pid > 0) StopWorker(w);
  ::sigaction(SIGPIPE, &oldPipe, nullptr);
}

}  // namespace

// A process bound to 4 of 16 processors gets 4. If the affinity cannot be read, the hardware count
// is used; the library may give 0 for that, hence the lower bound.
int DefaultJobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// A single task is run here whatever jobs says, as a fork would gain nothing. With workers,
// conflicts must be callable; the members of events may be empty, as each is tested before its
// call.
void RunTasks(size_t count, int jobs, const TaskRunner& run, const PoolEvents& events,
              const std::function<bool(size_t, size_t)>& conflicts) {
  if (count == 0) return;
  if (jobs <= 1 || count == 1)
    RunHere(count, run, events);
  else
    RunInWorkers(count, jobs, run, events, conflicts);
}
