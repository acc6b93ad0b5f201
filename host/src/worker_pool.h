#pragma once
// A fixed pool of worker threads for the asynchronous commands.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace tallyvane {

class WorkerPool {
 public:
  /// `threads` = 0: one per available processor.
  explicit WorkerPool(unsigned threads = 0);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  /// Asks the tasks to stop waiting (as `stop` does), runs every task already queued,
  /// then joins the threads.
  ~WorkerPool();

  /// Queues a task; it runs on one of the worker threads. Any thread.
  void submit(std::function<void()> task);

  /// Blocks until no task is queued or running (tests and fuzzing). Any thread but a worker.
  void wait_idle();

  /// Requests the pool's stop token, so that waits inside tasks end early, and waits up
  /// to `grace` for the queued and running tasks to finish. False when one still runs
  /// then (stuck in a system call): destroying the pool would wait for it. Any thread
  /// but a worker.
  bool stop(std::chrono::milliseconds grace);

  /// On a worker thread: the token of its pool, requested once the pool stops, for a
  /// task to end a long wait (a file's lock). Elsewhere a token that never stops.
  static std::stop_token current_stop_token();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::stop_source stop_source_;
  std::vector<std::thread> threads_;
};

}  // namespace tallyvane
