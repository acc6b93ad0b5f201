/*
 * A fixed set of threads drains one shared FIFO of tasks under a single mutex: submit pushes and
 * wakes one worker, and each worker pops, runs the task outside the lock, then signals idle_.
 * stop() only requests the stop token and waits. The destructor also sets stopping_, and workers
 * then empty the queue before they exit.
 */
#include "src/worker_pool.h"

#include <algorithm>

namespace tallyvane {

WorkerPool::WorkerPool(unsigned threads) {
  // hardware_concurrency may report 0, so at least one thread is started.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  stop_source_.request_stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return tasks_.empty() && running_ == 0; });
}

bool WorkerPool::stop(std::chrono::milliseconds grace) {
  stop_source_.request_stop();
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, grace, [&] { return tasks_.empty() && running_ == 0; });
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      // A worker exits only when stopping_ is set and the queue is empty, so tasks queued before
      // destruction still run.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      // Counted in the same locked step as the pop, so the idle predicate never sees an empty
      // queue while a task is running but not yet counted.
      ++running_;
    }
    task();
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

}  // namespace tallyvane
