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

  /// Requested once the pool stops: a task given it ends its waits (a file's lock) and
  /// gives up work it has not begun. Any thread.
  std::stop_token stop_token() const { return stop_source_.get_token(); }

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
