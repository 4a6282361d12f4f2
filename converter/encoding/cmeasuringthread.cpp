/*
 * Measures loudness on a thread of its own, so that the caller only copies each block into a
 * queue. Start installs a meter, Add queues blocks, and Finish waits until the queue is empty and
 * gives the result. One mutex guards the queue, the spare buffers and the flags.
 */
#include "converter/encoding/cmeasuringthread.h"

#include <utility>

CMeasuringThread::~CMeasuringThread() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnd = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void CMeasuringThread::WaitIdle(std::unique_lock<std::mutex>& lock) {
  m_done.wait(lock, [this] { return m_waiting.empty() && !m_bBusy; });
}

void CMeasuringThread::Start(wavro::loudness::LoudnessMeter meter) {
  std::unique_lock<std::mutex> lock(m_lock);
  WaitIdle(lock);
  m_meter = std::move(meter);
  // Only a conversion that measures has the thread.
  if (!m_thread.joinable() && m_meter.IsOpen())
    m_thread = std::thread(&CMeasuringThread::Run, this);
}

void CMeasuringThread::Add(const unsigned char* data, int bytes) {
  if (data == nullptr || bytes <= 0) return;
  std::unique_lock<std::mutex> lock(m_lock);
  // A full queue holds the caller back, which bounds the memory used.
  m_done.wait(lock, [this] { return m_waiting.size() < kMaxWaiting; });
  std::vector<unsigned char> block;
  if (!m_spare.empty()) {
    block = std::move(m_spare.back());
    m_spare.pop_back();
  }
  // A spare buffer keeps its capacity, so blocks of similar size need no new allocation.
  block.assign(data, data + bytes);
  m_waiting.push_back(std::move(block));
  lock.unlock();
  m_wake.notify_one();
}

const wavro::loudness::LoudnessMeter& CMeasuringThread::Finish() {
  std::unique_lock<std::mutex> lock(m_lock);
  WaitIdle(lock);
  return m_meter;
}

void CMeasuringThread::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_bEnd || !m_waiting.empty(); });
    // The queue is checked rather than m_bEnd, so blocks still waiting are measured before the
    // thread ends.
    if (m_waiting.empty()) return;  // ending, with nothing left to measure
    std::vector<unsigned char> block = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_bBusy = true;
    lock.unlock();
    // The meter is the thread's alone while it is busy: Start and Finish wait for it.
    m_meter.Add(block.data(), block.size());
    lock.lock();
    m_bBusy = false;
    m_spare.push_back(std::move(block));
    // Both Add and WaitIdle may be waiting on this condition.
    m_done.notify_all();
  }
}
