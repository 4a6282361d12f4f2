#pragma once
// Measures a conversion's blocks on a thread of its own, so that the loudness is found beside the
// encoder instead of after it: the conversion hands over a copy of each block and goes on. At
// most a few blocks wait; beyond that the conversion waits for the measure.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/loudness/loudnessmeter.h"

class CMeasuringThread {
 public:
  CMeasuringThread() = default;
  ~CMeasuringThread();
  CMeasuringThread(const CMeasuringThread&) = delete;
  CMeasuringThread& operator=(const CMeasuringThread&) = delete;

  // Measures the blocks from now on with this meter (after those handed over before are done);
  // the thread starts with the first open meter.
  void Start(wavro::loudness::LoudnessMeter meter);
  // A copy of the block is measured.
  void Add(const unsigned char* data, int bytes);
  // Waits until every block handed over has been measured; the meter then.
  const wavro::loudness::LoudnessMeter& Finish();

 private:
  static constexpr std::size_t kMaxWaiting = 32;

  void Run();
  void WaitIdle(std::unique_lock<std::mutex>& lock);

  std::mutex m_lock;
  std::condition_variable m_wake;  // a block waits, or the thread is to end
  std::condition_variable m_done;  // a block was measured
  std::deque<std::vector<unsigned char>> m_waiting;
  std::vector<std::vector<unsigned char>> m_spare;  // buffers of measured blocks, for reuse
  bool m_bBusy = false;                             // the thread holds a block
  bool m_bEnd = false;
  wavro::loudness::LoudnessMeter m_meter;
  std::thread m_thread;
};
