#pragma once
// A fixed pool of worker threads for the asynchronous commands.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tallyvane {

class WorkerPool {
 public:
  /// `threads` = 0: one per available processor.
  explicit WorkerPool(unsigned threads = 0);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  /// Runs every task already queued, then joins the threads.
  ~WorkerPool();

  /// Queues a task; it runs on one of the worker threads. Any thread.
  void submit(std::function<void()> task);

  /// Blocks until no task is queued or running (tests and fuzzing). Any thread but a worker.
  void wait_idle();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tallyvane
